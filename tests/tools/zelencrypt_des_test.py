#!/usr/bin/env python3
"""The des family (single, two-key and three-key triple DES, ECB): the FIPS 81 known answers,
round trips in every variant, agreement with openssl enc and the JSON form. The cases that
are an argv and its outcome are in cases/des.toml.

Usage: zelencrypt_des_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import json
import subprocess
import unittest

import tool_cases
import tool_support
from tool_support import ToolCase, has, pattern, vector_case


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("des"), "des family not built")
class Des(ToolCase):
    test_table = tool_cases.table("des")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # FIPS 81's block "Now is t" under single, two-key and three-key triple DES
        # (des-tdes-examples.rsp COUNT 1 to 3): the key and the known answer of each variant.
        cls.KEYS, cls.KNOWN = {}, {}
        for count in ("1", "2", "3"):
            v = vector_case("des/des-tdes-examples.rsp", COUNT=count)
            keys = [v[k] for k in ("KEYs", "KEY1", "KEY2", "KEY3") if k in v]
            variant = "des" if "KEYs" in v else f"des{len(keys)}"
            cls.KEYS[variant] = "".join(keys)
            cls.KNOWN[variant] = (bytes.fromhex(v["PLAINTEXT"]), v["CIPHERTEXT"])

    def test_known_answers(self):
        for variant, key in self.KEYS.items():
            with self.subTest(variant=variant):
                plain, cipher = self.KNOWN[variant]
                r = self.ok("des", "encrypt", "--variant", variant, "--key-file", self.key_file(key), "--out", "hex",
                            stdin=plain)
                self.assertEqual(r.out.decode().strip(), cipher)
                self.assertIn("filler: 0", r.err)

    def test_round_trip_every_variant(self):
        for variant, key in self.KEYS.items():
            f = self.key_file(key)
            for n in (1, 7, 8, 9, 1000):
                with self.subTest(variant=variant, n=n):
                    data = pattern(n, seed=n)
                    r = self.ok("des", "encrypt", "--variant", variant, "--key-file", f, stdin=data)
                    filler = int(r.err.split("filler: ")[1])
                    self.assertEqual(filler, -n % 8)
                    back = self.ok("des", "decrypt", "--variant", variant, "--key-file", f, "--filler", str(filler),
                                   stdin=r.out)
                    self.assertEqual(back.out, data)
            with self.subTest(variant=variant, default_key=True):
                r = self.ok("des", "encrypt", "--default-key", "--variant", variant, stdin=b"default key")
                back = self.ok("des", "decrypt", "--default-key", "--variant", variant, "--filler", "5", stdin=r.out)
                self.assertEqual(back.out, b"default key")

    def test_openssl_des3_interop(self):
        key = self.KEYS["des3"]
        data = pattern(64, seed=9)
        ours = self.ok("des", "encrypt", "--key-file", self.key_file(key), stdin=data).out
        p = subprocess.run(["openssl", "enc", "-des-ede3", "-nopad", "-K", key], input=data, capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(ours, p.stdout)

    @unittest.skipUnless(has("base64"), "JSON carries Base64")
    def test_json_round_trip(self):
        f = self.key_file(self.KEYS["des2"])
        r = self.ok("des", "encrypt", "--json", "--variant", "des2", "--key-file", f, stdin=b"json des")
        obj = json.loads(r.out)
        self.assertEqual((obj["family"], obj["variant"], obj["fillerCount"]), ("des", "des2", 0))
        self.assertEqual(self.ok("des", "decrypt", "--json-in", "--key-file", f, stdin=r.out).out, b"json des")


if __name__ == "__main__":
    tool_support.main()
