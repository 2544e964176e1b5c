#!/usr/bin/env python3
"""The frame every family shares, through the aes family: options and the words that name
the nearest, exit codes, the input and output layer and the self-test. The cases that are an
argv and its outcome are in cases/frame.toml.

Usage: zelencrypt_frame_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import subprocess

import tool_cases
import tool_support
from tool_support import ARGS, DEV_AES_IV, DEV_AES_KEY, REFUSED, USAGE, ToolCase, current_umask, has, pattern


# ---------------------------------------------------------------------------------------
class Frame(ToolCase):
    """Options, exit codes and the input/output layer, through the aes family."""
    test_table = tool_cases.table("frame")

    def test_version_and_help(self):
        self.assertIn(b"zelencrypt 1.", self.ok("--version").out)
        help_text = self.ok("--help").out.decode()
        for family in ARGS.families:
            self.assertIn(family, help_text)
        self.assertIn("Exit codes", help_text)
        self.ok("aes", "--help")

    def test_version_says_which_settings(self):
        version = self.ok("--version").out.decode().strip()
        if ARGS.aes_key == DEV_AES_KEY or ARGS.aes_iv == DEV_AES_IV:
            self.assertRegex(version, r"^zelencrypt \d+\.\d+\.\d+ \(development settings: the public test keys\)$")
        else:
            self.assertRegex(version, r"^zelencrypt \d+\.\d+\.\d+ \((development settings: the public test keys|"
                                      r"deployment settings)\)$")
        self.assertNotIn(ARGS.aes_key, version)

    def test_failed_decrypt_leaves_no_output(self):
        src = self.write("in", pattern(100))
        self.ok("aes", "encrypt", "--default-key", src, "-o", self.path("ct"))
        # Another key finds no valid PKCS padding in this ciphertext: the library refuses it.
        wrong = self.write("wrong.key", b"\x01" * 16)
        self.fails(REFUSED, "aes", "decrypt", self.path("ct"), "--filler", "12", "--key-file", wrong,
                   "--padding", "pkcs", "-o", self.path("pt"), message="(RESULT_CRYPTO_EXCEPTION)")
        self.assertFalse(os.path.exists(self.path("pt")))
        # An existing target keeps its contents.
        self.write("pt", b"keep me")
        self.fails(REFUSED, "aes", "decrypt", "--default-key", self.path("ct"), "--filler", "300",
                   "-o", self.path("pt"), message="contradicts the padding")
        self.assertEqual(self.read("pt"), b"keep me")
        self.no_leftovers()

    def test_huge_filler(self):
        src = self.write("in", pattern(32))
        self.ok("aes", "encrypt", "--default-key", src, "-o", self.path("ct"))
        self.fails(REFUSED, "aes", "decrypt", "--default-key", self.path("ct"), "--filler", "4294967295",
                   message="contradicts the padding")
        self.fails(REFUSED, "aes", "decrypt", self.path("ct"), "--mode", "ecb", "--padding", "zeros", "--key-file",
                   self.write("k", b"k" * 16), "--filler", "4294967295", message="more than the 16 bytes")

    def test_truncated_ciphertext(self):
        src = self.write("in", pattern(64))
        self.ok("aes", "encrypt", "--default-key", src, "-o", self.path("ct"))
        self.write("short", self.read("ct")[:-5])
        self.fails(REFUSED, "aes", "decrypt", "--default-key", self.path("short"), "-o", self.path("pt"),
                   message="not whole 16-byte blocks")
        self.assertFalse(os.path.exists(self.path("pt")))

    def test_input_beyond_one_library_call(self):
        big = self.path("sparse")
        with open(big, "wb") as f:
            f.truncate(2 ** 32)  # sparse: one byte more than a call takes
        # Every mode streams: its first MiB comes out at once, as openssl makes it from the
        # same zeros (the whole round trip is the Large case).
        first = 1 << 20
        for mode in ("cbc", "cfb", "ofb"):
            for direction in ("encrypt", "decrypt"):
                with self.subTest(mode=mode, direction=direction):
                    filler = "--filler 0" if direction == "decrypt" else ""
                    script = f'"$T" aes {direction} --default-key --mode {mode} {filler} "$F" 2>"$E" | head -c {first}'
                    p = subprocess.run(["bash", "-c", script], capture_output=True, timeout=120,
                                       env={**os.environ, "T": ARGS.tool, "F": big, "E": self.path("err")})
                    self.assertNotIn("more than", self.read("err").decode(errors="replace"))
                    ossl = ["openssl", "enc", f"-aes-128-{mode}", "-K", ARGS.aes_key, "-iv", ARGS.aes_iv, "-nopad"]
                    if direction == "decrypt":
                        ossl.append("-d")
                    expected = subprocess.run(ossl, input=bytes(first), capture_output=True, check=True).stdout
                    self.assertEqual(p.stdout, expected)
        # A --json-in object longer than the Base64 text of one call's input: exit 5 as well.
        with open(big, "r+b") as f:
            f.truncate((2 ** 32 - 1) // 3 * 4 + 4096 + 1)
        self.fails(REFUSED, "aes", "decrypt", "--default-key", "--json-in", big, "-o", self.path("out"),
                   message="more than a JSON object of one library call holds")
        self.assertFalse(os.path.exists(self.path("out")))

    def test_in_place(self):
        data = pattern(300)
        f = self.write("file", data)
        self.ok("aes", "encrypt", "--default-key", f, "-o", f)
        self.assertEqual(len(self.read("file")), 304)
        self.ok("aes", "decrypt", "--default-key", f, "--filler", "4", "-o", f)
        self.assertEqual(self.read("file"), data)
        self.no_leftovers()

    def test_output_mode_follows_umask(self):
        src = self.write("in", b"x" * 20)
        self.ok("aes", "encrypt", "--default-key", src, "-o", self.path("ct"))
        self.assertEqual(os.stat(self.path("ct")).st_mode & 0o777, 0o666 & ~current_umask())

    def test_binary_to_terminal_refused(self):
        src = self.write("in", b"x" * 20)
        code, _, err = self.run_on_tty("aes", "encrypt", "--default-key", src)
        self.assertEqual(code, USAGE)
        self.assertIn(b"refusing to write binary output to a terminal", err)
        self.assertIn(b"--out hex|base64", err)
        code, shown, _ = self.run_on_tty("aes", "encrypt", "--default-key", src, "--out", "hex")
        self.assertEqual(code, 0)
        self.assertRegex(shown.strip(), "^[0-9a-f]{64}$")

    def test_text_plaintext_may_go_to_terminal(self):
        src = self.write("in", b"plain text\n")
        self.ok("aes", "encrypt", "--default-key", src, "-o", self.path("ct"))
        code, shown, _ = self.run_on_tty("aes", "decrypt", "--default-key", self.path("ct"), "--filler", "5")
        self.assertEqual(code, 0)
        self.assertIn("plain text", shown)

    def test_in_out_forms(self):
        data = pattern(77)
        key = self.key_file("000102030405060708090a0b0c0d0e0f")
        raw = self.ok("aes", "encrypt", "--key-file", key, stdin=data).out
        as_hex = self.ok("aes", "encrypt", "--key-file", key, "--out", "hex", stdin=data).out
        self.assertEqual(as_hex, raw.hex().encode() + b"\n")
        forms = [("hex", as_hex)]
        if has("base64"):
            as_b64 = self.ok("aes", "encrypt", "--key-file", key, "--out", "base64", stdin=data).out
            self.assertEqual(as_b64, subprocess.run(["base64", "-w0"], input=raw, capture_output=True).stdout + b"\n")
            forms.append(("base64", as_b64))
        for form, text in forms:
            r = self.ok("aes", "decrypt", "--key-file", key, "--in", form, "--filler", "3", stdin=text)
            self.assertEqual(r.out, data)


# ---------------------------------------------------------------------------------------
class SelfTest(ToolCase):
    def test_every_family_passes(self):
        r = self.ok("selftest")
        lines = r.out.decode().splitlines()
        self.assertEqual([line.split()[0] for line in lines], sorted(ARGS.families, key=ARGS.families.index))
        for line in lines:
            self.assertEqual(line.split()[1], "pass", line)


if __name__ == "__main__":
    tool_support.main()
