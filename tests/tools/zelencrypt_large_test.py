#!/usr/bin/env python3
"""Inputs beyond 4 GiB, what one library call takes: md5, sha1, base64 and aes over a sparse
file or a pipe, against values made once by the reference tools. Label `large` in CTest.

Usage: zelencrypt_large_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import shutil
import subprocess
import tempfile
import unittest

import tool_support
from tool_support import ARGS, ToolCase, has


# ---------------------------------------------------------------------------------------
class Large(ToolCase):
    """Inputs beyond what one library call takes (4 GiB), without writing them to disk: a
    sparse file with a few marked bytes, the outputs piped into the comparison. The
    expected values were made once by the reference tools over the same file, so each
    test pays for our side only:
        md5sum F; sha1sum F; base64 F | sha1sum;
        head -c 4294971392 F | openssl enc -aes-128-ecb -nopad -K 000102030405060708090a0b0c0d0e0f | sha1sum
        head -c 5G /dev/zero | md5sum
    Decoding beyond 4 GiB is left to the piece tests: its state has no length in it.
    """
    SIZE = (1 << 32) + 4099
    MD5 = "0d3e1969cc13fdea2e3485adf7dd54b4"
    SHA1 = "4aa4aa7dcaac66eafd690e0b585a071f572ecbac"
    BASE64_SHA1 = "fdf62c6161822e253e4a756e378507d8c608a072"
    AES_ECB_SHA1 = "d8a6d04b8e69ed8a0db6fb5585d2a7cbb9456f81"
    ZEROS_5GIB_MD5 = "ec4bcc8776ea04479b786e063a9ace45"
    KEY = "000102030405060708090a0b0c0d0e0f"

    @classmethod
    def sparse(cls, name, size):
        path = os.path.join(cls.files, name)
        with open(path, "wb") as f:
            for at in (0, (1 << 31) - 3, (1 << 32) - 1, 1 << 32, cls.SIZE - 1):
                if at < size:
                    f.seek(at)
                    f.write(bytes([at % 251 + 1]))
            f.truncate(size)
        return path

    # One file for the whole class: the page cache is filled with its zero pages once.
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="zelencrypt-large-")
        cls.big_path = cls.sparse("sparse", cls.SIZE)
        cls.aligned_path = cls.sparse("aligned", cls.SIZE // 16 * 16)  # --padding none takes whole blocks

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.files, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.big = self.big_path

    def shell(self, script):
        p = subprocess.run(["bash", "-o", "pipefail", "-c", script], capture_output=True, timeout=900,
                           env={**os.environ, "T": ARGS.tool, "F": self.big})
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p.stdout.decode().split()[0] if p.stdout.strip() else ""

    def sha1_of(self, producer):
        """SHA-1 of what `producer` writes, by sha1sum when the sha1 family is not built."""
        return self.shell(producer + (' | "$T" sha1' if has("sha1") else " | sha1sum"))

    @unittest.skipUnless(has("md5"), "md5 family not built")
    def test_md5(self):
        self.assertEqual(self.shell('"$T" md5 "$F"'), self.MD5)

    @unittest.skipUnless(has("sha1"), "sha1 family not built")
    def test_sha1_from_a_pipe(self):
        # Piped, so that nothing knows the size in advance.
        self.assertEqual(self.shell('cat "$F" | "$T" sha1'), self.SHA1)

    @unittest.skipUnless(has("base64"), "base64 family not built")
    def test_base64(self):
        self.assertEqual(self.sha1_of('"$T" base64 encode "$F"'), self.BASE64_SHA1)

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_aes_ecb(self):
        key = self.key_file(self.KEY)
        aligned = self.aligned_path
        self.assertEqual(self.sha1_of(f'"$T" aes encrypt --mode ecb --padding none --key-file {key} {aligned} '
                                      f'2>/dev/null'), self.AES_ECB_SHA1)

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_aes_cbc_round_trip_from_a_pipe(self):
        # Beyond 4 GiB through both directions, nothing on disk and no size known in advance.
        script = ('head -c 5G /dev/zero | "$T" aes encrypt --default-key --mode cbc 2>/dev/null'
                  ' | "$T" aes decrypt --default-key --mode cbc | md5sum')
        self.assertEqual(self.shell(script), self.ZEROS_5GIB_MD5)


if __name__ == "__main__":
    tool_support.main()
