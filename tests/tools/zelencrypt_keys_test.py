#!/usr/bin/env python3
"""Keys of the symmetric families: key files in hex and raw, variables, descriptors and
standard input, the warning for key files others may read, and keygen. The cases that are
an argv and its outcome are in cases/keys.toml.

Usage: zelencrypt_keys_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import subprocess

import tool_cases
import tool_support
from tool_support import ARGS, DEV_AES_KEY, USAGE, Result, ToolCase, has, pattern


# ---------------------------------------------------------------------------------------
class Keys(ToolCase):
    KEY = "2b7e151628aed2a6abf7158809cf4f3c"
    test_table = tool_cases.table("keys")

    def test_hex_and_raw_key_files_and_env_agree(self):
        data = pattern(40)
        hex_file = self.key_file(self.KEY)
        raw_file = self.write("key.bin", bytes.fromhex(self.KEY))
        spaced = self.write("key.spaced", ("  " + self.KEY.upper() + "\r\n").encode())
        outs = {self.ok("aes", "encrypt", "--key-file", f, stdin=data).out for f in (hex_file, raw_file, spaced)}
        outs.add(self.ok("aes", "encrypt", "--key-env", "ZK", stdin=data, env={"ZK": self.KEY}).out)
        self.assertEqual(len(outs), 1)


    def test_default_key_only_on_request(self):
        r = self.ok("aes", "encrypt", "--default-key", stdin=b"abc")
        self.assertNotIn("filler:", r.err)  # cbc's default padding records its length
        # The default key is the deployment's: here the dev preset's.
        keyed = self.ok("aes", "encrypt", "--key-env", "ZK", stdin=b"abc", env={"ZK": ARGS.aes_key})
        self.assertEqual(r.out, keyed.out)
        self.assertNotIn("default", keyed.err)
        if ARGS.aes_key == DEV_AES_KEY:
            self.assertIn("public test key", r.err)

    def run_with_descriptor(self, fd, *args, stdin_file=None):
        p = subprocess.run([ARGS.tool, *args], stdin=stdin_file, capture_output=True, pass_fds=(fd,), timeout=60)
        return Result(p.returncode, p.stdout, p.stderr.decode(errors="replace"))

    def test_key_from_standard_input_and_descriptor(self):
        data = pattern(40)
        src = self.write("in", data)
        expected = self.ok("aes", "encrypt", "--key-file", self.key_file(self.KEY), src).out
        for form, key in (("hex", (self.KEY + "\n").encode()), ("raw", bytes.fromhex(self.KEY))):
            with self.subTest(form=form):
                self.assertEqual(self.ok("aes", "encrypt", "--key-file", "-", src, stdin=key).out, expected)
                read, write = os.pipe()
                os.write(write, key)
                os.close(write)
                try:
                    r = self.run_with_descriptor(read, "aes", "encrypt", "--key-fd", str(read), src)
                finally:
                    os.close(read)
                self.assertEqual((r.code, r.out), (0, expected), r)

    def test_key_file_readable_by_others_warns(self):
        data = pattern(40)
        src = self.write("in", data)
        expected = self.ok("aes", "encrypt", "--key-file", self.key_file(self.KEY), src).out
        for mode in (0o644, 0o640, 0o604, 0o660, 0o600, 0o400):
            with self.subTest(mode=oct(mode)):
                f = self.write(f"k{mode:o}", (self.KEY + "\n").encode(), mode)
                r = self.ok("aes", "encrypt", "--key-file", f, src)
                self.assertEqual(r.out, expected)  # a warning, not a refusal
                warning = f"zelencrypt: WARNING: key file {f} is readable by others (mode 0{mode:o}); chmod 600 {f}"
                if mode & 0o077:
                    self.assertIn(warning, r.err.splitlines())
                else:
                    self.assertNotIn("WARNING", r.err)
        # Standard input and descriptors have no file of their own to fix: no warning.
        f = self.write("shared", (self.KEY + "\n").encode(), 0o644)
        with open(f, "rb") as key:
            r = self.run_with_descriptor(key.fileno(), "aes", "encrypt", "--key-fd", str(key.fileno()), src)
            self.assertEqual((r.code, r.out), (0, expected), r)
            self.assertNotIn("WARNING", r.err)
        with open(f, "rb") as key:
            r = self.run_with_descriptor(0, "aes", "encrypt", "--key-file", "-", src, stdin_file=key)
            self.assertEqual((r.code, r.out), (0, expected), r)
            self.assertNotIn("WARNING", r.err)

    # keygen: the family and its options -> the key's bytes.
    KEYGEN = [(["aes"], 16), (["des", "--variant", "des"], 8), (["des", "--variant", "des2"], 16),
              (["des", "--variant", "des3"], 24), (["des"], 24)]

    def generate(self, args, path, umask=None, extra=()):
        old = os.umask(umask) if umask is not None else None
        try:
            return self.run_tool(args[0], "keygen", *args[1:], "-o", path, *extra)
        finally:
            if old is not None:
                os.umask(old)

    def assertKeyText(self, text, size):
        self.assertRegex(text, rb"^[0-9a-f]{%d}\n$" % (2 * size))

    def test_keygen(self):
        data = pattern(37)
        for args, size in [(a, n) for a, n in self.KEYGEN if has(a[0])]:
            family, variant, name = args[0], args[1:], "-".join(args)
            with self.subTest(args=args):
                keys = []
                for umask in (0o000, 0o077):
                    path = self.path(f"{name}.{umask:o}")
                    r = self.generate(args, path, umask)
                    self.assertEqual((r.code, r.out, r.err), (0, b"", ""), r)
                    self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)
                    keys.append(self.read(f"{name}.{umask:o}"))
                    self.assertKeyText(keys[-1], size)
                r = self.ok(family, "keygen", *variant, "-o", "-")
                self.assertKeyText(r.out, size)
                keys.append(r.out)
                self.assertEqual(len(set(keys)), len(keys))  # every key is new
                # An existing file is kept without --force, replaced (owner-only) with it.
                existing = self.write(f"{name}.old", b"keep me", 0o644)
                self.fails(USAGE, family, "keygen", *variant, "-o", existing, message="exists; give --force")
                self.assertEqual(self.read(f"{name}.old"), b"keep me")
                self.assertEqual(self.generate(args, existing, extra=["--force"]).code, 0)
                self.assertKeyText(self.read(f"{name}.old"), size)
                self.assertEqual(os.stat(existing).st_mode & 0o7777, 0o600)
                self.no_leftovers()
                # --key-file reads it back, and it decrypts what it encrypted.
                key = self.path(f"{name}.77")
                enc = self.ok(family, "encrypt", *variant, "--key-file", key, stdin=data)
                self.assertNotIn("WARNING", enc.err)
                filler = self.printed_filler(enc)
                back = self.ok(family, "decrypt", *variant, "--key-file", key,
                               *([] if filler is None else ["--filler", str(filler)]), stdin=enc.out)
                self.assertEqual(back.out, data)
                if family == "aes":  # exactly the bytes of its hex, as openssl takes them
                    ossl = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", keys[1].decode().strip(),
                                           "-iv", ARGS.aes_iv], input=data, capture_output=True)
                    self.assertEqual(enc.out, ossl.stdout)
                    if has("aes128"):
                        self.ok("aes128", "encrypt", "--key-file", key, stdin=data)

    def test_key_never_printed(self):
        f = self.key_file(self.KEY)
        r = self.run_tool("aes", "encrypt", "--key-file", f, "--padding", "none", stdin=b"abc")
        self.assertNotIn(self.KEY, r.err.lower())


if __name__ == "__main__":
    tool_support.main()
