#!/usr/bin/env python3
"""The flow every encrypt and decrypt action shares, across the families: decryption gives
back exactly the plaintext, over inputs cut into pieces or not, with openssl's ciphertexts
and its own; the filler count printed and asked for exactly where nothing records it; and
truncated or empty inputs refused. The cases that are an argv and its outcome are in
cases/cipher.toml.

Usage: zelencrypt_cipher_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import base64
import json
import os
import subprocess
import unittest

import tool_cases
import tool_support
from tool_support import ARGS, REFUSED, USAGE, ToolCase, has, pattern


# ---------------------------------------------------------------------------------------
PIECE = 4 << 20  # bytes per library call in the families that stream


class Exactness(ToolCase):
    """Decryption gives back exactly the plaintext: never a byte appended or dropped silently,
    whatever the input's length, and whether it was cut into pieces or not."""
    KEY = "000102030405060708090a0b0c0d0e0f"
    test_table = tool_cases.table("cipher")

    def openssl_enc(self, cipher, data, key=None, *extra):
        iv = [] if cipher.endswith("ecb") else ["-iv", ARGS.aes_iv]
        p = subprocess.run(["openssl", "enc", f"-{cipher}", "-K", key or self.KEY, *iv, *extra], input=data,
                           capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_openssl_ciphertexts_decrypt_exactly(self):
        key = self.key_file(self.KEY)
        for mode in ("ecb", "cbc"):
            for n in [*range(0, 40), 255, 256, 257]:
                with self.subTest(mode=mode, n=n):
                    data = pattern(n, seed=n)
                    ct = self.openssl_enc(f"aes-128-{mode}", data)
                    r = self.ok("aes", "decrypt", "--mode", mode, "--padding", "pkcs", "--key-file", key, stdin=ct)
                    self.assertEqual(r.out, data)
                    # The empty message too: one block of padding, as openssl makes it.
                    r = self.ok("aes", "encrypt", "--mode", mode, "--padding", "pkcs", "--key-file", key, stdin=data)
                    self.assertEqual(r.out, ct)
                    self.assertNotIn("filler:", r.err)

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_default_key_decrypts_exactly(self):
        for mode in ("ecb", "cbc"):
            for n in (0, 1, 16, 38):
                with self.subTest(mode=mode, n=n):
                    data = pattern(n, seed=n)
                    ct = self.openssl_enc(f"aes-128-{mode}", data, ARGS.aes_key)
                    self.assertEqual(self.ok("aes", "encrypt", "--default-key", "--mode", mode, stdin=data).out, ct)
                    self.assertEqual(self.ok("aes", "decrypt", "--default-key", "--mode", mode, stdin=ct).out, data)

    def pieces_cases(self):
        """(name, encrypt args, decrypt args, reference ciphertext or None) over inputs that
        cross several library calls."""
        aes, des3 = self.key_file(self.KEY), self.key_file("0123456789abcdef23456789abcdef01456789abcdef0123", "d")
        cases = []
        if has("aes"):
            for padding in ("pkcs", "one-and-zeros", "zeros", "none"):
                cases.append((f"aes ecb {padding}", ["aes", "encrypt", "--mode", "ecb", "--padding", padding,
                                                     "--key-file", aes],
                              ["aes", "decrypt", "--mode", "ecb", "--padding", padding, "--key-file", aes]))
            cases.append(("aes ecb default key", ["aes", "encrypt", "--default-key", "--mode", "ecb"],
                          ["aes", "decrypt", "--default-key", "--mode", "ecb"]))
        if has("aes128"):
            cases.append(("aes128", ["aes128", "encrypt", "--key-file", aes], ["aes128", "decrypt", "--key-file", aes]))
        if has("des"):
            cases.append(("des3", ["des", "encrypt", "--key-file", des3], ["des", "decrypt", "--key-file", des3]))
        return cases

    def reference(self, name, data):
        """What one call over the whole input gives, from openssl."""
        if name == "aes ecb pkcs":
            return self.openssl_enc("aes-128-ecb", data)
        if name == "aes ecb default key":
            return self.openssl_enc("aes-128-ecb", data, ARGS.aes_key)
        if name == "aes128":
            return self.openssl_enc("aes-128-ecb", data + bytes(-len(data) % 16), None, "-nopad")
        if name == "aes ecb zeros":  # an aligned input gets a whole block of zeros, not enciphered
            filled = self.openssl_enc("aes-128-ecb", data + bytes(-len(data) % 16), None, "-nopad")
            return filled + (bytes(16) if len(data) % 16 == 0 else b"")
        if name == "aes ecb none":
            return self.openssl_enc("aes-128-ecb", data, None, "-nopad")
        if name == "aes ecb one-and-zeros":
            return self.openssl_enc("aes-128-ecb", data + b"\x80" + bytes(15 - len(data) % 16), None, "-nopad")
        if name == "des3":
            return self.openssl_enc("des-ede3-ecb", data + bytes(-len(data) % 8),
                                    "0123456789abcdef23456789abcdef01456789abcdef0123", "-nopad")
        raise KeyError(name)

    def test_pieces_give_the_output_of_one_call(self):
        for name, enc, dec in self.pieces_cases():
            for n in (PIECE - 16, PIECE, PIECE + 5, 2 * PIECE + 17):
                if name == "aes ecb none":
                    n -= n % 16
                with self.subTest(name, n=n):
                    data = pattern(n, seed=n % 251)
                    src = self.write("plain", data)
                    r = self.ok(*enc, src, "-o", self.path("ct"))
                    ct = self.read("ct")
                    self.assertEqual(ct, self.reference(name, data))
                    filler = self.printed_filler(r)
                    if filler is not None:
                        self.assertEqual(filler, len(ct) - n)
                    # Piped, so that the length is not known in advance.
                    self.assertEqual(self.ok(*dec, "--filler", str(len(ct) - n), stdin=ct).out, data)

    @unittest.skipUnless(has("base64"), "JSON carries Base64")
    def test_json_in_over_several_pieces(self):
        """A --json-in object's bytes are handed over in pieces where they lie: every piece
        decrypts to its own plaintext, whatever the family does around it."""
        aes, des3 = self.key_file(self.KEY), self.key_file("0123456789abcdef23456789abcdef01456789abcdef0123", "d")
        cases = []
        if has("aes"):
            for mode in ("ecb", "cbc"):
                cases.append((["aes", "--mode", mode, "--default-key"], PIECE))
                cases += [(["aes", "--mode", mode, "--padding", p, "--key-file", aes], PIECE)
                          for p in ("pkcs", "zeros")]
        if has("aes128"):
            cases.append((["aes128", "--key-file", aes], PIECE))
        if has("des"):
            cases.append((["des", "--key-file", des3], PIECE))
        if has("rsa"):
            key = self.path("rsa.key")
            self.ok("rsa", "keygen", "--bits", "512", "-o", key)
            cases.append((["rsa", "--key", key], 256 * (64 - 42)))  # 256 chunks of OAEP under 512 bits a call
        for args, piece in cases:
            with self.subTest(args=args):
                data = pattern(2 * piece + 21, seed=piece % 251)
                src = self.write("plain", data)
                r = self.ok(args[0], "encrypt", *args[1:], "--json", src, "-o", self.path("ct.json"))
                obj = json.loads(self.read("ct.json"))
                if args[0] != "rsa":  # RSA's padding is random: no two ciphertexts are alike
                    self.ok(args[0], "encrypt", *args[1:], src, "-o", self.path("ct"))
                    self.assertEqual(base64.b64decode(obj["output"]), self.read("ct"))
                self.assertIn(self.printed_filler(r), (None, obj["fillerCount"]))
                back = self.ok(args[0], "decrypt", *args[1:], "--json-in", self.path("ct.json"))
                self.assertEqual(back.out, data)

    @unittest.skipUnless(has("rsa"), "rsa family not built")
    def test_rsa_pieces(self):
        key = self.path("rsa.key")
        self.ok("rsa", "keygen", "--bits", "1024", "-o", key)
        k = 128 - 42
        n = 2 * 256 * k + 7  # just past two calls of 256 whole chunks
        data = pattern(n, seed=3)
        ct = self.ok("rsa", "encrypt", "--key", key, stdin=data).out
        self.assertEqual(len(ct), -(-n // k) * 128)
        self.assertEqual(self.ok("rsa", "decrypt", "--key", key, stdin=ct).out, data)

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_filler_that_contradicts_the_padding(self):
        key = self.key_file(self.KEY)
        data = pattern(38)
        for mode in ("ecb", "cbc"):
            for padding in ("pkcs", "one-and-zeros"):
                with self.subTest(mode=mode, padding=padding):
                    args = ["--mode", mode, "--padding", padding, "--key-file", key]
                    ct = self.ok("aes", "encrypt", *args, stdin=data).out
                    self.assertEqual(self.ok("aes", "decrypt", *args, "--filler", "10", stdin=ct).out, data)
                    for wrong in ("0", "9", "15", "26"):
                        self.fails(REFUSED, "aes", "decrypt", *args, "--filler", wrong, "-o", self.path("pt"),
                                   stdin=ct, message=f"--filler {wrong} contradicts the padding, which says 10")
                        self.assertFalse(os.path.exists(self.path("pt")))
        # No padding adds nothing: no count is needed, and another than 0 is refused.
        ct = self.ok("aes", "encrypt", "--mode", "cfb", "--padding", "none", "--key-file", key, stdin=data).out
        args = ["--mode", "cfb", "--padding", "none", "--key-file", key]
        self.assertEqual(self.ok("aes", "decrypt", *args, stdin=ct).out, data)
        self.fails(REFUSED, "aes", "decrypt", *args, "--filler", "3", stdin=ct, message="adds no filler")

    def test_filler_printed_only_where_decrypt_needs_it(self):
        """encrypt prints "filler: N" exactly where decrypt asks for the count: zeros that nothing
        records. Elsewhere decrypt needs none; --json keeps fillerCount everywhere."""
        aes = self.key_file(self.KEY)
        cases = []  # (family and its options, input length, printed)
        if has("aes"):
            for mode in ("ecb", "cbc", "cfb", "ofb"):
                block = mode in ("ecb", "cbc")
                for padding in ("none", "zeros", "pkcs", "one-and-zeros", "default"):
                    if not block and padding in ("pkcs", "one-and-zeros"):
                        continue  # the cipher refuses them
                    printed = padding == "zeros" or (padding == "default" and not block)
                    n = 32 if block and padding == "none" else 37
                    cases.append((["aes", "--mode", mode, "--padding", padding, "--key-file", aes], n, printed))
            cases += [(["aes", "--default-key", "--mode", m], 37, m in ("cfb", "ofb")) for m in ("cbc", "ofb")]
        if has("aes128"):
            cases.append((["aes128", "--key-file", aes], 37, True))
        if has("des"):
            des3 = self.key_file("0123456789abcdef23456789abcdef01456789abcdef0123", "d")
            cases.append((["des", "--key-file", des3], 37, True))
        if has("rsa"):
            key = self.path("rsa.key")
            self.ok("rsa", "keygen", "--bits", "512", "-o", key)
            cases.append((["rsa", "--key", key], 37, False))
        for args, n, printed in cases:
            with self.subTest(args=args):
                data = pattern(n, seed=n)
                family, options = args[0], args[1:]
                r = self.ok(family, "encrypt", *options, stdin=data)
                filler = self.printed_filler(r)
                self.assertEqual(filler is not None, printed, r)
                if printed:
                    self.assertEqual(filler, len(r.out) - n)
                    self.fails(USAGE, family, "decrypt", *options, stdin=r.out, message="--filler N")
                    self.assertEqual(self.ok(family, "decrypt", *options, "--filler", str(filler), stdin=r.out).out,
                                     data)
                else:
                    self.assertEqual(self.ok(family, "decrypt", *options, stdin=r.out).out, data)
                if has("base64"):
                    j = self.ok(family, "encrypt", "--json", *options, stdin=data)
                    self.assertEqual(self.printed_filler(j) is not None, printed, j)
                    obj = json.loads(j.out)
                    self.assertIn("fillerCount", obj)
                    if family != "rsa":  # RSA's count is the room left in its chunks
                        self.assertEqual(obj["fillerCount"], len(base64.b64decode(obj["output"])) - n)
                    self.assertEqual(self.ok(family, "decrypt", "--json-in", *options, stdin=j.out).out, data)

    @unittest.skipUnless(has("aes"), "aes family not built")
    def test_padding_none_needs_no_filler(self):
        """--padding none adds nothing in every mode: the count is 0 and never asked for, as
        openssl enc -d -nopad asks for none; --filler 0 is still accepted."""
        key = self.key_file(self.KEY)
        for mode in ("ecb", "cbc", "cfb", "ofb"):
            for n in ((16, 48) if mode in ("ecb", "cbc") else (1, 15, 17, 37)):
                with self.subTest(mode=mode, n=n):
                    data = pattern(n, seed=n)
                    args = ["--mode", mode, "--padding", "none", "--key-file", key]
                    r = self.ok("aes", "encrypt", *args, stdin=data)
                    self.assertEqual(r.out, self.openssl_enc(f"aes-128-{mode}", data, None, "-nopad"))
                    self.assertNotIn("filler:", r.err)
                    self.assertEqual(self.openssl_enc(f"aes-128-{mode}", r.out, None, "-nopad", "-d"), data)
                    self.assertEqual(self.ok("aes", "decrypt", *args, stdin=r.out).out, data)
                    self.assertEqual(self.ok("aes", "decrypt", *args, "--filler", "0", stdin=r.out).out, data)
                    if has("base64"):
                        obj = json.loads(self.ok("aes", "encrypt", "--json", *args, stdin=data).out)
                        self.assertEqual((obj["fillerCount"], obj["outputLength"]), (0, n))

    def test_truncated_ciphertexts_refused(self):
        aes = self.key_file(self.KEY)
        cases = []
        if has("des"):
            cases.append((["des", "--variant", "des", "--key-file", self.key_file("0123456789abcdef", "d")], 8))
        if has("aes128"):
            cases.append((["aes128", "--key-file", aes], 16))
        if has("aes"):
            cases += [(["aes", "--mode", m, "--padding", p, "--key-file", aes], 16)
                      for m in ("ecb", "cbc") for p in ("pkcs", "zeros")]
        for args, block in cases:
            ct = self.ok(args[0], "encrypt", *args[1:], stdin=pattern(1000)).out
            for cut in (1, block - 1, block + 1):
                for piped in (False, True):
                    with self.subTest(args=args, cut=cut, piped=piped):
                        short = ct[:-cut]
                        src = [] if piped else [self.write("short", short)]
                        self.fails(REFUSED, args[0], "decrypt", *args[1:], "--filler", "0", *src,
                                   "-o", self.path("pt"), stdin=short if piped else b"",
                                   message=f"not whole {block}-byte blocks")
                        self.assertFalse(os.path.exists(self.path("pt")))
                        self.no_leftovers()

    def test_empty_input_in_every_family(self):
        aes = self.key_file(self.KEY)
        empty = self.write("empty", b"")
        # Padded schemes give one block of padding, which decrypts back to an empty file.
        padded = [["aes", "--mode", m, "--padding", p, "--key-file", aes]
                  for m in ("ecb", "cbc") for p in ("pkcs", "one-and-zeros")] + [["aes", "--default-key"]] \
            if has("aes") else []
        for args in padded:
            with self.subTest(args=args):
                r = self.ok(args[0], "encrypt", *args[1:], empty, "-o", self.path("ct"))
                self.assertEqual(len(self.read("ct")), 16)
                self.assertNotIn("filler:", r.err)
                self.write("pt", b"old")
                self.ok(args[0], "decrypt", *args[1:], self.path("ct"), "-o", self.path("pt"))
                self.assertEqual(self.read("pt"), b"")
        # Every other scheme has no ciphertext for an empty message: refused, both ways.
        none = []
        if has("aes"):
            none += [["aes", "--mode", m, "--padding", "zeros", "--key-file", aes] for m in ("ecb", "cbc", "cfb")]
            none += [["aes", "--mode", m, "--padding", "none", "--key-file", aes] for m in ("ecb", "ofb")]
        if has("des"):
            none.append(["des", "--key-file", self.key_file("00" * 24, "d")])
        if has("aes128"):
            none.append(["aes128", "--key-file", aes])
        if has("rsa"):
            key = self.path("rsa.key")
            self.ok("rsa", "keygen", "--bits", "512", "-o", key)
            none.append(["rsa", "--key", key])
        for args in none + padded:
            with self.subTest(args=args, direction="decrypt"):
                self.fails(REFUSED, args[0], "decrypt", *args[1:], "--filler", "0", empty, "-o", self.path("out"),
                           message="empty input")
        for args in none:
            with self.subTest(args=args, direction="encrypt"):
                self.fails(REFUSED, args[0], "encrypt", *args[1:], empty, "-o", self.path("out"),
                           message="empty input")
                self.fails(REFUSED, args[0], "encrypt", *args[1:], "-o", self.path("out"), message="empty input")
        self.assertFalse(os.path.exists(self.path("out")))


if __name__ == "__main__":
    tool_support.main()
