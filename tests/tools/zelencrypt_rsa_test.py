#!/usr/bin/env python3
"""The rsa family: key generation and key files, round trips in both schemes, decryption
failures that all say the same, size bounds of the components, PEM export and import, and
agreement with openssl pkey and pkeyutl. The cases that are an argv and its outcome are in
cases/rsa.toml.

Usage: zelencrypt_rsa_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import tool_cases
import tool_support
from tool_support import ARGS, BAD_KEY, REFUSED, USAGE, ToolCase, has, pattern


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("rsa"), "rsa family not built")
class Rsa(ToolCase):
    """One 1024-bit key pair, generated once for the class (k = 86 for OAEP, 117 for PKCS #1 v1.5)."""
    test_table = tool_cases.table("rsa")

    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix="zelencrypt-rsa-")
        cls.key = os.path.join(cls.keys, "alice.key")
        cls.pub = os.path.join(cls.keys, "alice.pub")
        subprocess.run([ARGS.tool, "rsa", "keygen", "--bits", "1024", "-o", cls.key], check=True)
        subprocess.run([ARGS.tool, "rsa", "pubkey", "--key", cls.key, "-o", cls.pub], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, ignore_errors=True)

    def components(self, path):
        with open(path) as f:
            return dict(line.strip().replace(" ", "").split("=") for line in f if "=" in line and not line.startswith("#"))

    def test_key_files(self):
        self.assertEqual(os.stat(self.key).st_mode & 0o777, 0o600)
        k = self.components(self.key)
        self.assertEqual(sorted(k), ["d", "e", "n"])
        self.assertEqual(k["e"], "17")
        self.assertEqual(int(k["n"]).bit_length(), 1024)
        self.assertEqual(self.components(self.pub), {"n": k["n"], "e": "17"})

    def test_keygen_progress_on_a_terminal(self):
        code, shown, _ = self.run_on_tty("rsa", "keygen", "--bits", "2048", "-o", self.path("big.key"), stream="stderr")
        self.assertEqual(code, 0)
        self.assertIn("generating a 2048-bit RSA key", shown)
        self.assertIn("done", shown)
        quiet = self.ok("rsa", "keygen", "--bits", "2048", "-o", self.path("big2.key"))
        self.assertEqual(quiet.err, "")

    def test_round_trips(self):
        for scheme, k in (("oaep", 86), ("pkcs1v15", 117)):
            for n in (1, k, k + 1, 1000):
                with self.subTest(scheme=scheme, n=n):
                    data = pattern(n, seed=n)
                    r = self.ok("rsa", "encrypt", "--scheme", scheme, "--key", self.pub, stdin=data)
                    blocks = -(-n // k)
                    self.assertEqual(len(r.out), 128 * blocks)
                    self.assertNotIn("filler:", r.err)
                    again = self.ok("rsa", "encrypt", "--scheme", scheme, "--key", self.pub, stdin=data)
                    self.assertNotEqual(r.out, again.out)
                    for ct in (r.out, again.out):
                        back = self.ok("rsa", "decrypt", "--scheme", scheme, "--key", self.key,
                                       "--filler", str(blocks * k - n), stdin=ct)
                        self.assertEqual(back.out, data)

    @unittest.skipUnless(has("base64"), "JSON carries Base64")
    def test_json_round_trip(self):
        r = self.ok("rsa", "encrypt", "--json", "--scheme", "pkcs1v15", "--key", self.key, stdin=b"json rsa")
        obj = json.loads(r.out)
        self.assertEqual((obj["family"], obj["scheme"], obj["fillerCount"]), ("rsa", "pkcs1v15", 109))
        self.assertEqual(self.ok("rsa", "decrypt", "--json-in", "--key", self.key, stdin=r.out).out, b"json rsa")

    def test_every_decryption_failure_says_the_same(self):
        data = pattern(100)
        ct = self.ok("rsa", "encrypt", "--key", self.pub, stdin=data).out
        other = self.path("other.key")
        self.ok("rsa", "keygen", "--bits", "1024", "-o", other)
        flipped = bytearray(ct)
        flipped[5] ^= 1
        cases = [
            (["--key", other, "--filler", "72"], ct),                  # wrong key
            (["--key", self.key, "--filler", "72"], ct[:-1]),          # one byte short
            (["--key", self.key, "--filler", "72"], bytes(flipped)),   # damaged block
            (["--key", self.key, "--filler", "72", "--scheme", "pkcs1v15"], ct),  # other scheme
            (["--key", self.key, "--filler", "0"], b"\xff" * 128),     # not below the modulus
        ]
        messages = set()
        for args, text in cases:
            with self.subTest(args=args):
                r = self.fails(REFUSED, "rsa", "decrypt", *args, "-o", self.path("pt"), stdin=text)
                messages.add(r.err)
                self.assertFalse(os.path.exists(self.path("pt")))
        self.assertEqual(messages, {"zelencrypt: rsa decrypt: decryption failed\n"})
        # A filler count is not needed, and one that contradicts the blocks is an error.
        self.assertEqual(self.ok("rsa", "decrypt", "--key", self.key, stdin=ct).out, data)
        self.fails(REFUSED, "rsa", "decrypt", "--key", self.key, "--filler", "1000", "-o", self.path("pt"), stdin=ct,
                   message="--filler 1000 contradicts the padding, which says 72")
        self.assertFalse(os.path.exists(self.path("pt")))

    def test_public_key_cannot_decrypt(self):
        self.fails(BAD_KEY, "rsa", "decrypt", "--key", self.pub, stdin=b"x" * 128, message="no d")

    def key_text(self, name, n, e=3, d=None, mode=0o600):
        text = f"n = {n}\ne = {e}\n" + (f"d = {d}\n" if d is not None else "")
        return self.write(name, text.encode(), mode)

    def test_modulus_size_errors_are_named(self):
        # n = 2^(b-1) + 1 has b bits; k = m - 42 (OAEP) or m - 11 (PKCS #1 v1.5) must be positive.
        for bits, scheme, least in ((336, "oaep", 337), (337, "oaep", 337), (88, "pkcs1v15", 89), (89, "pkcs1v15", 89)):
            with self.subTest(bits=bits, scheme=scheme):
                key = self.key_text("k", 2 ** (bits - 1) + 1)
                args = ["rsa", "encrypt", "--scheme", scheme, "--key", key]
                if bits < least:
                    self.fails(BAD_KEY, *args, stdin=b"x", message=f"rsa encrypt: the key's modulus ({bits} bits) is "
                               f"too short for {scheme}: it needs at least {least} bits")
                else:
                    self.assertEqual(len(self.ok(*args, stdin=b"x").out), (bits + 7) // 8)
        tiny = self.key_text("tiny", 3233, 17, 2753)
        self.fails(BAD_KEY, "rsa", "decrypt", "--key", tiny, "--scheme", "pkcs1v15", stdin=b"xx",
                   message="rsa decrypt: the key's modulus (12 bits) is too short for pkcs1v15")

    def test_components_above_16384_bits_refused_on_reading(self):
        import sys
        if hasattr(sys, "set_int_max_str_digits"):
            sys.set_int_max_str_digits(0)
        top = 2 ** 16384
        ok_n = self.components(self.key)["n"]
        # Exactly 16,384 bits passes (as many digits as 2^16384, so the number is converted to tell).
        for n in (top - 1, "000" + str(top - 1)):
            with self.subTest(n=str(n)[:8]):
                self.ok("rsa", "pubkey", "--key", self.key_text("edge", n))
        cases = [
            ("n", self.key_text("n1", top + 1), "n (16385 bits)"),
            ("n digits", self.key_text("n2", "1" + "0" * 4933 + "1"), "n (4935 decimal digits)"),
            ("n 65,000 digits", self.key_text("n3", "1" + "0" * 65000 + "1", 3, 3), "n (65002 decimal digits)"),
            ("e", self.key_text("e", ok_n, top + 1), "e (16385 bits)"),
            ("d", self.key_text("d", ok_n, 17, top + 3), "d (16385 bits)"),
        ]
        for name, key, size in cases:
            for action in (["pubkey", "--key", key], ["export", "--pem", "--key", key, "-o", self.path("p.pem")],
                           ["encrypt", "--key", key], ["decrypt", "--key", key]):
                with self.subTest(name, action=action[0]):
                    # Before any number theory: the timeout is a guard against a hang, not a measure.
                    self.fails(BAD_KEY, "rsa", *action, stdin=b"x" * 16, timeout=30,
                               message=f"{size} is above the 16,384 bits the library supports")
        self.assertFalse(os.path.exists(self.path("p.pem")))

    def test_random_16384_bit_private_keys(self):
        import random
        import sys
        if hasattr(sys, "set_int_max_str_digits"):
            sys.set_int_max_str_digits(0)
        # A random odd n with a random d: no RSA key, but within every size bound. One n as
        # drawn (most have a small prime factor), one with none below 2^15, which takes a
        # modular exponentiation to refuse. The timeouts guard against a hang (the derivation
        # of p and q once took seconds here), they measure nothing.
        rng = random.Random(16384)
        small = [q for q in range(3, 1 << 15, 2) if all(q % f for f in range(3, int(q ** 0.5) + 1, 2))]
        keys = {}
        for name, rough in (("drawn", False), ("no small factor", True)):
            while True:
                n = rng.getrandbits(16384) | 1 << 16383 | 1
                if not rough or all(n % q for q in small):
                    break
            keys[name] = self.key_text(name.replace(" ", "-"), n, 65537, rng.getrandbits(16380) | 1)
        for name, key in keys.items():
            with self.subTest(name):
                # The private key's actions refuse it as they refuse any triple that is no key.
                self.fails(BAD_KEY, "rsa", "export", "--pem", "--key", key, "-o", self.path("p.pem"), timeout=30,
                           message="not a valid RSA private key")
                self.assertFalse(os.path.exists(self.path("p.pem")))
                ct = self.ok("rsa", "encrypt", "--key", key, stdin=b"x", timeout=30).out
                self.assertEqual(len(ct), 2048)
                self.fails(REFUSED, "rsa", "decrypt", "--key", key, stdin=ct, timeout=30,
                           message="rsa decrypt: decryption failed")
                # The public half is all that the others use, and nothing tells it from a real one.
                self.assertIn(b"n = ", self.ok("rsa", "pubkey", "--key", key, timeout=30).out)
                if has("base64"):
                    pub = self.write("pub.pem", self.ok("rsa", "export", "--pem", "--public", "--key", key,
                                                        timeout=30).out)
                    self.ok("rsa", "import", "--pem", pub, "--force", "-o", self.path("pub.key"), timeout=30)

    @unittest.skipUnless(has("base64"), "PEM carries Base64")
    def test_pem_components_above_16384_bits_refused(self):
        import base64

        def der(tag, body):
            n = len(body)
            length = bytes([n]) if n < 128 else bytes([0x80 | (n.bit_length() + 7) // 8]) + n.to_bytes(
                (n.bit_length() + 7) // 8, "big")
            return bytes([tag]) + length + body

        def integer(v):
            return der(0x02, v.to_bytes(v.bit_length() // 8 + 1, "big"))
        body = base64.encodebytes(der(0x30, integer(2 ** 16384 + 1) + integer(3))).decode()
        pem = self.write("big.pem", f"-----BEGIN RSA PUBLIC KEY-----\n{body}-----END RSA PUBLIC KEY-----\n".encode())
        self.fails(BAD_KEY, "rsa", "import", "--pem", pem, "-o", self.path("big.key"), message="n (16385 bits)")
        self.fails(BAD_KEY, "rsa", "encrypt", "--key", pem, stdin=b"x", message="n (16385 bits)")
        self.assertFalse(os.path.exists(self.path("big.key")))

    @unittest.skipUnless(has("base64"), "PEM carries Base64")
    def test_pem_negative_component_refused(self):
        # DER integers are signed: a negative n or e was once imported as "e = -3", a key file
        # the tool then refused to read.
        import base64

        def tlv(tag, body):  # lengths below 65,536
            return bytes([tag, 0x82]) + len(body).to_bytes(2, "big") + body

        def integer(v):
            return tlv(0x02, v.to_bytes((v + (v < 0)).bit_length() // 8 + 1, "big", signed=True))
        n = int(self.components(self.pub)["n"])
        for name, key in (("e", integer(n) + integer(-3)), ("n", integer(-n) + integer(17))):
            with self.subTest(negative=name):
                body = base64.encodebytes(tlv(0x30, key)).decode()
                pem = self.write("neg.pem", f"-----BEGIN RSA PUBLIC KEY-----\n{body}-----END RSA PUBLIC KEY-----\n"
                                 .encode())
                message = f"{name} is negative: not an RSA key"
                self.fails(BAD_KEY, "rsa", "import", "--pem", pem, "-o", self.path("neg.key"), message=message)
                self.assertFalse(os.path.exists(self.path("neg.key")))
                self.fails(BAD_KEY, "rsa", "encrypt", "--key", pem, stdin=b"x", message=message)

    def test_key_files_are_replaced_only_with_force(self):
        pem = self.path("alice.pem")
        if has("base64"):
            self.ok("rsa", "export", "--pem", "--key", self.key, "-o", pem)
        actions = [["keygen", "--bits", "512"], ["pubkey", "--key", self.key]]
        if has("base64"):
            actions += [["import", "--pem", pem], ["export", "--pem", "--key", self.key]]
        for action in actions:
            with self.subTest(action=action[0]):
                target = self.write("target", b"keep me", 0o600)
                self.fails(USAGE, "rsa", *action, "-o", target, message=f"{target} exists; give --force to replace it")
                self.assertEqual(self.read("target"), b"keep me")
                self.ok("rsa", *action, "-o", target, "--force")
                self.assertNotEqual(self.read("target"), b"keep me")
                self.no_leftovers()
        # Refused before any work: before the key is even read.
        self.write("target", b"keep me")
        self.fails(USAGE, "rsa", "pubkey", "--key", self.path("absent"), "-o", self.path("target"), message="exists")
        # Standard output and a new file need no --force.
        self.ok("rsa", "pubkey", "--key", self.key, "-o", self.path("new.pub"))
        self.assertEqual(self.ok("rsa", "pubkey", "--key", self.key).out, self.slurp(self.pub))

    @staticmethod
    def slurp(path):
        with open(path, "rb") as f:
            return f.read()

    def test_private_key_readable_by_others_warns(self):
        exposed = self.write("exposed.key", self.slurp(self.key), 0o640)
        warning = f"zelencrypt: WARNING: key file {exposed} is readable by others (mode 0640); chmod 600 {exposed}"
        ct = self.ok("rsa", "encrypt", "--key", exposed, stdin=b"warned")
        self.assertIn(warning, ct.err.splitlines())
        r = self.ok("rsa", "decrypt", "--key", exposed, stdin=ct.out)
        self.assertEqual(r.out, b"warned")  # a warning, not a refusal
        self.assertIn(warning, r.err.splitlines())
        # A public key is for others to read.
        public = self.write("open.pub", self.slurp(self.pub), 0o644)
        self.assertNotIn("WARNING", self.ok("rsa", "encrypt", "--key", public, stdin=b"x").err)
        if has("base64"):
            pem = self.path("alice.pem")
            self.ok("rsa", "export", "--pem", "--key", self.key, "-o", pem)
            os.chmod(pem, 0o604)
            message = f"zelencrypt: WARNING: key file {pem} is readable by others (mode 0604); chmod 600 {pem}"
            imported = self.ok("rsa", "import", "--pem", pem, "-o", self.path("back.key"))
            self.assertIn(message, imported.err.splitlines())
            self.assertIn(message, self.ok("rsa", "decrypt", "--key", pem, stdin=ct.out).err.splitlines())
            public_pem = self.ok("rsa", "export", "--pem", "--public", "--key", self.key).out
            pub_pem = self.write("pub.pem", public_pem, 0o644)
            self.assertNotIn("WARNING", self.ok("rsa", "import", "--pem", pub_pem).err)

    def openssl(self, *args, stdin=b""):
        p = subprocess.run(["openssl", *args], input=stdin, capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    @unittest.skipUnless(has("base64"), "PEM carries Base64")
    def test_pem_export_and_import(self):
        pem = self.path("alice.pem")
        self.ok("rsa", "export", "--pem", "--key", self.key, "-o", pem)
        self.assertEqual(os.stat(pem).st_mode & 0o777, 0o600)
        with open(pem) as f:
            self.assertTrue(f.read().startswith("-----BEGIN PRIVATE KEY-----\n"))
        self.assertIn(b"Key is valid", self.openssl("pkey", "-in", pem, "-check", "-noout"))
        text = self.openssl("pkey", "-in", pem, "-text", "-noout").decode()
        self.assertIn("publicExponent: 17", text)
        pub_pem = self.ok("rsa", "export", "--pem", "--public", "--key", self.key).out
        self.assertTrue(pub_pem.startswith(b"-----BEGIN PUBLIC KEY-----\n"))
        self.assertEqual(pub_pem, self.openssl("pkey", "-in", pem, "-pubout"))
        self.fails(USAGE, "rsa", "export", "--pem", "--key", self.key, message="never printed")
        # And back: the text form of the import equals the original key.
        self.ok("rsa", "import", "--pem", pem, "-o", self.path("back.key"))
        self.assertEqual(self.components(self.path("back.key")), self.components(self.key))
        self.assertEqual(os.stat(self.path("back.key")).st_mode & 0o777, 0o600)
        self.write("pub.pem", pub_pem)
        self.assertEqual(self.ok("rsa", "import", "--pem", self.path("pub.pem")).out,
                         open(self.pub, "rb").read())

    @unittest.skipUnless(has("base64"), "PEM carries Base64")
    def test_openssl_pkeyutl_both_ways(self):
        pem = self.path("alice.pem")
        self.ok("rsa", "export", "--pem", "--key", self.key, "-o", pem)
        pub_pem = self.write("alice.pub.pem", self.ok("rsa", "export", "--pem", "--key", self.pub).out)
        for scheme, k, padding in (("oaep", 86, "oaep"), ("pkcs1v15", 117, "pkcs1")):
            for n in (1, 40, k):
                with self.subTest(scheme=scheme, n=n):
                    data = pattern(n, seed=n)
                    ours = self.ok("rsa", "encrypt", "--scheme", scheme, "--key", self.pub, stdin=data).out
                    self.assertEqual(len(ours), 128)
                    self.write("ct", ours)
                    got = self.openssl("pkeyutl", "-decrypt", "-inkey", pem, "-pkeyopt",
                                       f"rsa_padding_mode:{padding}", "-in", self.path("ct"))
                    self.assertEqual(got, data)
                    self.write("msg", data)
                    theirs = self.openssl("pkeyutl", "-encrypt", "-pubin", "-inkey", pub_pem, "-pkeyopt",
                                          f"rsa_padding_mode:{padding}", "-in", self.path("msg"))
                    back = self.ok("rsa", "decrypt", "--scheme", scheme, "--key", self.key, "--filler", str(k - n),
                                   stdin=theirs)
                    self.assertEqual(back.out, data)
                    # The PEM key serves directly as well.
                    self.assertEqual(self.ok("rsa", "decrypt", "--scheme", scheme, "--key", pem,
                                             "--filler", str(k - n), stdin=theirs).out, data)

    @unittest.skipUnless(has("base64"), "PEM carries Base64")
    def test_openssl_generated_key(self):
        pem = self.path("bob.pem")
        self.openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", pem)
        self.ok("rsa", "import", "--pem", pem, "-o", self.path("bob.key"))
        pub = self.write("bob.pub.pem", self.openssl("pkey", "-in", pem, "-pubout"))
        self.write("msg", b"from openssl")
        theirs = self.openssl("pkeyutl", "-encrypt", "-pubin", "-inkey", pub, "-pkeyopt", "rsa_padding_mode:oaep",
                              "-in", self.path("msg"))
        back = self.ok("rsa", "decrypt", "--key", self.path("bob.key"), "--filler", str(86 - 12), stdin=theirs)
        self.assertEqual(back.out, b"from openssl")
        # PKCS #1 (traditional) PEM reads too.
        trad = self.write("bob.rsa.pem", self.openssl("pkey", "-in", pem, "-traditional"))
        self.ok("rsa", "import", "--pem", trad, "-o", self.path("bob2.key"))
        self.assertEqual(self.components(self.path("bob2.key")), self.components(self.path("bob.key")))
        ec = self.path("ec.pem")
        self.openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec)
        self.fails(BAD_KEY, "rsa", "import", "--pem", ec, "-o", self.path("ec.key"), message="not a valid RSA key")


if __name__ == "__main__":
    tool_support.main()
