#!/usr/bin/env python3
"""The base64 family's encode and decode actions against coreutils' base64, round trips and
decoding to a terminal. The cases that are an argv and its outcome are in cases/base64.toml;
the coreutils form side by side is zelencrypt_coreutils_test.py and
zelencrypt_coreutils_matrix_test.py.

Usage: zelencrypt_base64_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import subprocess
import unittest

import tool_cases
import tool_support
from tool_support import USAGE, ToolCase, has, pattern


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("base64"), "base64 family not built")
class Base64(ToolCase):
    test_table = tool_cases.table("base64")

    def coreutils(self, *args, stdin):
        p = subprocess.run(["base64", *args], input=stdin, capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def test_encode_matches_coreutils(self):
        for n in (0, 1, 2, 3, 56, 57, 58, 1000):
            data = pattern(n, seed=n)
            with self.subTest(n=n):
                self.assertEqual(self.ok("base64", "encode", stdin=data).out, self.coreutils(stdin=data))
                for wrap in ("0", "10", "76"):
                    self.assertEqual(self.ok("base64", "encode", "-w", wrap, stdin=data).out,
                                     self.coreutils("-w", wrap, stdin=data))
        f = self.write("file", pattern(5000))
        self.ok("base64", "encode", f, "-o", self.path("file.b64"))
        self.assertEqual(self.read("file.b64"), self.coreutils(f, stdin=b""))

    def test_decode_round_trip(self):
        for n in (0, 1, 2, 3, 100, 4096):
            data = pattern(n, seed=n)
            with self.subTest(n=n):
                for text in (self.coreutils(stdin=data), self.coreutils("-w", "0", stdin=data),
                             self.coreutils(stdin=data).replace(b"\n", b"\r\n")):
                    r = self.ok("base64", "decode", "-o", self.path("out"), stdin=text)
                    self.assertEqual(self.read("out"), data)
                ours = self.ok("base64", "encode", stdin=data).out
                self.assertEqual(self.coreutils("-d", stdin=ours), data)

    def test_decode_to_terminal(self):
        code, shown, _ = self.run_on_tty("base64", "decode", self.write("t.b64", b"aGVsbG8K\n"))
        self.assertEqual((code, shown.strip()), (0, "hello"))
        code, _, err = self.run_on_tty("base64", "decode", self.write("b.b64", b"AAEC\n"))
        self.assertEqual(code, USAGE)
        self.assertIn(b"terminal", err)


if __name__ == "__main__":
    tool_support.main()
