#!/usr/bin/env python3
"""The digest families md5, sha1 and crc16: their lines byte for byte as md5sum and sha1sum
write them, CRC-16/XMODEM against the published values, --check against coreutils, and no
list left behind by a signal. The cases that are an argv and its outcome are in
cases/digest.toml; the coreutils forms side by side are zelencrypt_coreutils_test.py and
zelencrypt_coreutils_matrix_test.py.

Usage: zelencrypt_digest_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import subprocess
import unittest

import tool_cases
import tool_support
from tool_support import ARGS, ToolCase, has, pattern, vector_case, vector_cases


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("md5"), "digest families not built")
class Digests(ToolCase):
    test_table = tool_cases.table("digest")

    def files(self):
        names = ["plain.txt", "with space", "back\\slash", "new\nline", "empty"]
        paths = []
        for i, name in enumerate(names):
            paths.append(self.write(name, b"" if name == "empty" else pattern(1000 * i + 3, seed=i)))
        return paths

    def coreutils(self, tool, *args, stdin=b""):
        return subprocess.run([tool, *args], input=stdin, capture_output=True)

    def test_lines_match_coreutils_byte_for_byte(self):
        paths = self.files()
        for family, tool in (("md5", "md5sum"), ("sha1", "sha1sum")):
            with self.subTest(family=family):
                ours = self.ok(family, *paths)
                self.assertEqual(ours.out, self.coreutils(tool, *paths).stdout)
                data = pattern(5000)
                self.assertEqual(self.ok(family, stdin=data).out, self.coreutils(tool, stdin=data).stdout)
                self.assertEqual(self.ok(family, "-", stdin=data).out, self.coreutils(tool, "-", stdin=data).stdout)
                upper = self.ok(family, "--upper", *paths).out
                self.assertEqual(upper, re_upper_digests(ours.out))

    def test_crc16_lines(self):
        import binascii
        paths = self.files()
        expected = b""
        for p in paths:
            with open(p, "rb") as f:
                crc = binascii.crc_hqx(f.read(), 0)  # CRC-16/XMODEM
            name = p.replace("\\", "\\\\").replace("\n", "\\n")
            expected += (("\\" if name != p else "") + f"{crc:04x}  {name}\n").encode()
        self.assertEqual(self.ok("crc16", *paths).out, expected)
        for v in vector_cases("crc/crc16-xmodem.txt"):
            with self.subTest(count=v["COUNT"]):
                self.assertEqual(self.ok("crc16", stdin=bytes.fromhex(v["MSG"])).out, v["CRC"].encode() + b"  -\n")
        sevens = b"\xff" * 7
        self.assertEqual(self.ok("crc16", "--upper", stdin=sevens).out,
                         f"{binascii.crc_hqx(sevens, 0):04X}  -\n".encode())

    def test_check_matches_coreutils(self):
        paths = self.files()
        for family, tool in (("md5", "md5sum"), ("sha1", "sha1sum"), ("crc16", None)):
            with self.subTest(family=family):
                listing = self.ok(family, *paths).out
                self.write("sums", listing)
                ok = self.ok(family, "--check", self.path("sums"))
                if tool:
                    self.assertEqual(ok.out, self.coreutils(tool, "-c", self.path("sums")).stdout)
                self.assertEqual(ok.out.count(b": OK\n"), len(paths))
                # Upper-case lists verify too.
                self.write("upper", self.ok(family, "--upper", *paths).out)
                self.ok(family, "--check", self.path("upper"))
                # One damaged file, one missing, one malformed line.
                self.write("plain.txt", b"changed")
                os.rename(self.path("empty"), self.path("gone"))
                self.write("sums", listing + b"not a checksum line\n")
                r = self.run_tool(family, "--check", self.path("sums"))
                self.assertEqual(r.code, 1, r)
                self.assertIn(b"plain.txt: FAILED\n", r.out)
                self.assertIn(b"empty: FAILED open or read\n", r.out)
                self.assertIn("1 computed checksum did NOT match", r.err)
                self.assertIn("1 listed file could not be read", r.err)
                self.assertIn("1 line is improperly formatted", r.err)
                if tool:
                    theirs = self.coreutils(tool, "-c", self.path("sums"))
                    self.assertEqual(r.out, theirs.stdout)
                    self.assertEqual(theirs.returncode, 1)
                os.rename(self.path("gone"), self.path("empty"))
                paths = self.files()
                quiet = self.run_tool(family, "--check", self.path("sums"), "--quiet")
                self.assertNotIn(b": OK", quiet.out)

    def test_bad_inputs(self):
        # Unreadable inputs exit 1, as in md5sum (they exited 3 before the coreutils options).
        abc = vector_case("digest/md5-rfc1321.rsp", Msg=b"abc".hex())  # RFC 1321's MD5 ("abc")
        good = self.write("good", b"abc")
        r = self.run_tool("md5", self.path("absent"), good)
        self.assertEqual(r.code, 1, r)
        self.assertIn("absent: No such file", r.err)
        self.assertIn(abc["MD"].encode() + b"  " + good.encode(), r.out)

    def test_signal_leaves_no_temporary_file(self):
        import signal
        import time
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        # The list's temporary file exists while the tool waits for the FIFO's writer.
        p = subprocess.Popen([ARGS.tool, "md5", "-o", self.path("list"), fifo], stderr=subprocess.PIPE)
        for _ in range(200):
            if any(".zelencrypt-" in n for n in os.listdir(self.dir)):
                break
            time.sleep(0.01)
        self.assertTrue(any(".zelencrypt-" in n for n in os.listdir(self.dir)))
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=30), -signal.SIGTERM)
        self.no_leftovers()
        self.assertFalse(os.path.exists(self.path("list")))


def re_upper_digests(listing):
    out = []
    for line in listing.splitlines(keepends=True):
        prefix = line[:1] if line.startswith(b"\\") else b""
        rest = line[len(prefix):]
        digest, name = rest.split(b"  ", 1)
        out.append(prefix + digest.upper() + b"  " + name)
    return b"".join(out)


if __name__ == "__main__":
    tool_support.main()
