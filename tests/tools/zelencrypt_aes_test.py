#!/usr/bin/env python3
"""The aes family (Crypto++'s AES in four modes and five paddings) and the aes128 family (our
own engine, ECB): round trips, agreement with openssl enc and with each other, the JSON form.
The cases that are an argv and its outcome are in cases/aes.toml and cases/aes128.toml.

Usage: zelencrypt_aes_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import json
import subprocess
import unittest

import tool_cases
import tool_support
from tool_support import ARGS, REFUSED, ToolCase, has, pattern, vector_case


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("aes"), "aes family not built")
class Aes(ToolCase):
    KEY = "000102030405060708090a0b0c0d0e0f"
    MODES = ("ecb", "cbc", "cfb", "ofb")
    PADDINGS = ("none", "zeros", "pkcs", "one-and-zeros", "default")
    test_table = tool_cases.table("aes")

    def test_round_trip_every_mode_and_padding(self):
        key = self.key_file(self.KEY)
        for mode in self.MODES:
            for padding in self.PADDINGS:
                for n in (1, 15, 16, 17, 1000):
                    with self.subTest(mode=mode, padding=padding, n=n):
                        data = pattern(n, seed=n)
                        common = ["--mode", mode, "--padding", padding, "--key-file", key]
                        r = self.run_tool("aes", "encrypt", *common, stdin=data)
                        refused = (mode in ("cfb", "ofb") and padding in ("pkcs", "one-and-zeros")) or \
                                  (mode in ("ecb", "cbc") and padding == "none" and n % 16)
                        if refused:
                            self.assertEqual(r.code, REFUSED, r)
                            continue
                        self.assertEqual(r.code, 0, r)
                        filler = self.printed_filler(r)
                        if filler is None:  # recorded by the padding, or none added: checked, not needed
                            filler = len(r.out) - n
                        self.assertEqual(len(r.out), n + filler)
                        back = self.ok("aes", "decrypt", *common, "--filler", str(filler), stdin=r.out)
                        self.assertEqual(back.out, data)

    def test_round_trip_default_key(self):
        data = pattern(50)
        for mode in self.MODES:
            r = self.ok("aes", "encrypt", "--default-key", "--mode", mode, stdin=data)
            filler = str(len(r.out) - len(data))
            if mode in ("cfb", "ofb"):  # the default padding appends zeros there: the count is printed
                self.assertIn(f"filler: {filler}", r.err)
            back = self.ok("aes", "decrypt", "--default-key", "--mode", mode, "--filler", filler, stdin=r.out)
            self.assertEqual(back.out, data)

    def openssl(self, *args, stdin):
        p = subprocess.run(["openssl", "enc", *args], input=stdin, capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def test_openssl_cbc_interop(self):
        key = self.key_file(self.KEY)
        ossl = ["-aes-128-cbc", "-K", self.KEY, "-iv", ARGS.aes_iv]
        for n in (1, 16, 33, 4096):
            data = pattern(n, seed=3)
            with self.subTest(padding="pkcs", n=n):
                ours = self.ok("aes", "encrypt", "--mode", "cbc", "--padding", "pkcs", "--key-file", key, stdin=data)
                self.assertEqual(ours.out, self.openssl(*ossl, stdin=data))
                theirs = self.openssl(*ossl, stdin=data)
                filler = len(theirs) - n  # openssl keeps no filler count: it follows from the lengths
                back = self.ok("aes", "decrypt", "--mode", "cbc", "--padding", "pkcs", "--key-file", key,
                               "--filler", str(filler), stdin=theirs)
                self.assertEqual(back.out, data)
                self.assertEqual(self.openssl("-d", *ossl, stdin=ours.out), data)
        for n in (16, 64):
            data = pattern(n, seed=4)
            with self.subTest(padding="none", n=n):
                ours = self.ok("aes", "encrypt", "--mode", "cbc", "--padding", "none", "--key-file", key, stdin=data)
                self.assertEqual(ours.out, self.openssl(*ossl, "-nopad", stdin=data))
                self.assertNotIn("filler:", ours.err)
                theirs = self.openssl(*ossl, "-nopad", stdin=data)
                back = self.ok("aes", "decrypt", "--mode", "cbc", "--padding", "none", "--key-file", key, stdin=theirs)
                self.assertEqual(back.out, data)

    def test_openssl_other_modes(self):
        key = self.key_file(self.KEY)
        data = pattern(100, seed=5)
        for mode, cipher, extra in (("ecb", "-aes-128-ecb", []), ("cfb", "-aes-128-cfb", ["-iv", ARGS.aes_iv]),
                                    ("ofb", "-aes-128-ofb", ["-iv", ARGS.aes_iv])):
            with self.subTest(mode=mode):
                padding = "pkcs" if mode == "ecb" else "none"
                ours = self.ok("aes", "encrypt", "--mode", mode, "--padding", padding, "--key-file", key, stdin=data)
                self.assertEqual(ours.out, self.openssl(cipher, "-K", self.KEY, *extra, stdin=data))

    def test_openssl_beyond_one_piece(self):
        """Every chained mode over an input of several pieces, both ways, as openssl does it in one."""
        key = self.key_file(self.KEY)
        data = pattern(9 * (1 << 20) + 5, seed=9)
        src = self.write("plain", data)
        for mode, padding, key_args, hex_key, extra in (
                ("cbc", "pkcs", ["--key-file", key], self.KEY, []),
                ("cbc", "default", ["--default-key"], ARGS.aes_key, []),
                ("cfb", "none", ["--key-file", key], self.KEY, []),
                ("ofb", "none", ["--key-file", key], self.KEY, [])):
            with self.subTest(mode=mode, padding=padding):
                args = ["--mode", mode, "--padding", padding, *key_args]
                ossl = [f"-aes-128-{mode}", "-K", hex_key, "-iv", ARGS.aes_iv, *extra]
                r = self.ok("aes", "encrypt", *args, src, "-o", self.path("ct"))
                ours = self.read("ct")
                theirs = self.openssl(*ossl, stdin=data)
                self.assertEqual(ours, theirs)
                self.assertNotIn("filler:", r.err)
                self.assertEqual(self.openssl("-d", *ossl, stdin=ours), data)
                # Piped, so that the length is not known in advance.
                self.assertEqual(self.ok("aes", "decrypt", *args, stdin=theirs).out, data)

    @unittest.skipUnless(has("base64"), "JSON carries Base64")
    def test_json_round_trip(self):
        key = self.key_file(self.KEY)
        data = pattern(45)
        for mode, padding in (("cbc", "pkcs"), ("ecb", "zeros"), ("ofb", "none"), ("cfb", "default")):
            with self.subTest(mode=mode, padding=padding):
                r = self.ok("aes", "encrypt", "--json", "--mode", mode, "--padding", padding, "--key-file", key,
                            stdin=data)
                obj = json.loads(r.out)
                self.assertEqual(obj["family"], "aes")
                self.assertEqual((obj["mode"], obj["padding"]), (mode, padding))
                self.assertEqual(obj["outputLength"], len(data) + obj["fillerCount"])
                self.assertEqual(r.out.count(b"\n"), 1)
                # The object alone carries mode, padding and filler count back.
                back = self.ok("aes", "decrypt", "--json-in", "--key-file", key, stdin=r.out)
                self.assertEqual(back.out, data)


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("aes128"), "aes128 family not built")
class Aes128(ToolCase):
    test_table = tool_cases.table("aes128")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # FIPS-197 Appendix B, whose key the other cases use too.
        cls.VECTOR = vector_case("aes/fips197.rsp", COUNT="0")
        cls.KEY = cls.VECTOR["KEY"]

    def test_known_answer(self):
        r = self.ok("aes128", "encrypt", "--key-file", self.key_file(self.KEY), "--in", "hex", "--out", "hex",
                    stdin=self.VECTOR["PLAINTEXT"].encode() + b"\n")
        self.assertEqual(r.out, self.VECTOR["CIPHERTEXT"].encode() + b"\n")

    def test_round_trip_and_agreement_with_aes_ecb(self):
        key = self.key_file(self.KEY)
        for n in (1, 15, 16, 17, 1000):
            with self.subTest(n=n):
                data = pattern(n, seed=n)
                r = self.ok("aes128", "encrypt", "--key-file", key, stdin=data)
                filler = -n % 16
                self.assertIn(f"filler: {filler}", r.err)
                self.assertEqual(len(r.out), n + filler)
                if n % 16:  # the same zero completion as CZelAES's zeros padding
                    ecb = self.ok("aes", "encrypt", "--mode", "ecb", "--padding", "zeros", "--key-file", key,
                                  stdin=data)
                    self.assertEqual(r.out, ecb.out)
                p = subprocess.run(["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", self.KEY],
                                   input=data + bytes(filler), capture_output=True)
                self.assertEqual(r.out, p.stdout)
                back = self.ok("aes128", "decrypt", "--key-file", key, "--filler", str(filler), stdin=r.out)
                self.assertEqual(back.out, data)

    def test_default_key_is_the_aes_default(self):
        data = pattern(32)
        ours = self.ok("aes128", "encrypt", "--default-key", stdin=data)
        ecb = self.ok("aes", "encrypt", "--mode", "ecb", "--padding", "none", "--key-env", "ZK", stdin=data,
                      env={"ZK": ARGS.aes_key})
        self.assertEqual(ours.out, ecb.out)

    @unittest.skipUnless(has("base64"), "JSON carries Base64")
    def test_json_round_trip(self):
        key = self.key_file(self.KEY)
        r = self.ok("aes128", "encrypt", "--json", "--key-file", key, stdin=b"engine")
        self.assertEqual(json.loads(r.out)["fillerCount"], 10)
        self.assertEqual(self.ok("aes128", "decrypt", "--json-in", "--key-file", key, stdin=r.out).out, b"engine")


if __name__ == "__main__":
    tool_support.main()
