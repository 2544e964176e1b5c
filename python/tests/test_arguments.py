"""Bad arguments to every public function and constructor, checked before the library is
called: the wrong type (TypeError, bool included wherever an int is taken), an int the C
parameter cannot hold or an unknown enumeration value, a key of the wrong size (ValueError).
Then the error classes, what a library refusal carries, and where Base64 decoding stops."""
import re

import pytest

import zelencrypt as z

M, P, V, S = z.AesMode, z.AesPadding, z.DesVariant, z.RsaScheme
K16, K24 = bytes(range(16)), bytes(range(24))

_rsa = []


def rsa_key():
    if not _rsa:
        _rsa.append(z.RsaKey.generate(512))
    return _rsa[0]


class Call:
    """A callable with a readable name, for what only exists once the test runs."""

    def __init__(self, name, make):
        self.name, self.make = name, make

    def __call__(self, *args, **kwargs):
        return self.make()(*args, **kwargs)


FUNCTIONS = {
    "aes_encrypt": z.aes_encrypt, "aes_decrypt": z.aes_decrypt, "aes_decrypt_exact": z.aes_decrypt_exact,
    "des_encrypt": z.des_encrypt, "des_decrypt": z.des_decrypt,
    "aes128_encrypt": z.aes128_encrypt, "aes128_decrypt": z.aes128_decrypt,
    "md5": z.md5, "sha1": z.sha1, "crc16": z.crc16, "crc16_update": z.crc16_update,
    "base64_encode": z.base64_encode, "base64_decode": z.base64_decode, "result_text": z.result_text,
    "MD5": z.MD5, "SHA1": z.SHA1, "new": z.new, "Md5Stream": z.Md5Stream, "Sha1Stream": z.Sha1Stream,
    "MD5.update": Call("MD5.update", lambda: z.MD5().update),
    "SHA1.update": Call("SHA1.update", lambda: z.SHA1().update),
    "Md5Stream.update": Call("Md5Stream.update", lambda: z.Md5Stream().update),
    "Sha1Stream.update": Call("Sha1Stream.update", lambda: z.Sha1Stream().update),
    "AES": z.AES, "DES": z.DES,
    "AES.decryptor": Call("AES.decryptor", lambda: z.AES(M.CBC, P.PKCS, K16).decryptor),
    "DES.decryptor": Call("DES.decryptor", lambda: z.DES(V.DES3, K24).decryptor),
    "aes.update": Call("aes.update", lambda: z.AES(M.CBC, P.PKCS, K16).encryptor().update),
    "aes.update_into": Call("aes.update_into", lambda: z.AES(M.CBC, P.PKCS, K16).encryptor().update_into),
    "des.update": Call("des.update", lambda: z.DES(V.DES, K16[:8]).decryptor().update),
    "des.update_into": Call("des.update_into", lambda: z.DES(V.DES, K16[:8]).encryptor().update_into),
    "RsaKey.generate": z.RsaKey.generate, "RsaKey.import_key": z.RsaKey.import_key,
    "RsaKey.encrypt": Call("RsaKey.encrypt", lambda: rsa_key().encrypt),
    "RsaKey.decrypt": Call("RsaKey.decrypt", lambda: rsa_key().decrypt),
    "RsaKey.decrypt_exact": Call("RsaKey.decrypt_exact", lambda: rsa_key().decrypt_exact),
}

# Each function with valid arguments; "*" marks the one a row replaces.
TEMPLATES = {
    "mode": [("aes_encrypt", ("*", P.PKCS, b"abc")), ("aes_decrypt", ("*", P.PKCS, bytes(16), 0)),
             ("aes_decrypt_exact", ("*", P.PKCS, bytes(16))), ("AES", ("*", P.PKCS))],
    "padding": [("aes_encrypt", (M.CBC, "*", b"abc")), ("aes_decrypt", (M.CBC, "*", bytes(16), 0)),
                ("aes_decrypt_exact", (M.CBC, "*", bytes(16))), ("AES", (M.CBC, "*"))],
    "variant": [("des_encrypt", ("*", b"abc")), ("des_decrypt", ("*", bytes(8), 0)), ("DES", ("*",))],
    "scheme": [("RsaKey.encrypt", ("*", b"abc")), ("RsaKey.decrypt", ("*", bytes(64), 0)),
               ("RsaKey.decrypt_exact", ("*", bytes(64)))],
    "filler_count": [("aes_decrypt", (M.CBC, P.NONE, bytes(16), "*")), ("des_decrypt", (V.DES, bytes(8), "*")),
                     ("RsaKey.decrypt", (S.OAEP, bytes(64), "*")), ("AES.decryptor", ("*",)),
                     ("DES.decryptor", ("*",))],
    "bits": [("RsaKey.generate", ("*",))],
    "crc": [("crc16_update", ("*", b"abc"))],
    "code": [("result_text", ("*",))],
    "data": [("aes_encrypt", (M.CBC, P.PKCS, "*")), ("aes_decrypt", (M.CBC, P.PKCS, "*", 0)),
             ("aes_decrypt_exact", (M.CBC, P.PKCS, "*")), ("des_encrypt", (V.DES3, "*")),
             ("des_decrypt", (V.DES3, "*", 0)), ("aes128_encrypt", ("*",)), ("aes128_decrypt", ("*",)),
             ("md5", ("*",)), ("sha1", ("*",)), ("crc16", ("*",)), ("crc16_update", (0, "*")),
             ("base64_encode", ("*",)), ("MD5", ("*",)), ("SHA1", ("*",)), ("new", ("md5", "*")),
             ("Md5Stream", ("*",)), ("Sha1Stream", ("*",)), ("MD5.update", ("*",)), ("SHA1.update", ("*",)),
             ("Md5Stream.update", ("*",)), ("Sha1Stream.update", ("*",)), ("aes.update", ("*",)),
             ("aes.update_into", ("*", bytearray(64))), ("des.update", ("*",)),
             ("des.update_into", ("*", bytearray(64))), ("RsaKey.encrypt", (S.OAEP, "*")),
             ("RsaKey.decrypt", (S.OAEP, "*", 0)), ("RsaKey.decrypt_exact", (S.OAEP, "*"))],
    "text": [("base64_decode", ("*",))],
    "buffer": [("aes.update_into", (b"abc", "*")), ("des.update_into", (b"abc", "*"))],
    "aes_key": [("aes_encrypt", (M.CBC, P.PKCS, b"abc", "*")), ("aes_decrypt", (M.CBC, P.PKCS, bytes(16), 0, "*")),
                ("aes_decrypt_exact", (M.CBC, P.PKCS, bytes(16), "*")), ("aes128_encrypt", (b"abc", "*")),
                ("aes128_decrypt", (bytes(16), "*")), ("AES", (M.CBC, P.PKCS, "*"))],
    "des_key": [("des_encrypt", (V.DES3, b"abc", "*")), ("des_decrypt", (V.DES3, bytes(8), 0, "*")),
                ("DES", (V.DES3, "*"))],
    "rsa_component": [("RsaKey.import_key", ("*", 17)), ("RsaKey.import_key", (3233, "*")),
                      ("RsaKey.import_key", (3233, 17, "*"))],
}

NOT_INT = ["1", b"\x01", 1.0, None, [1]]
BOOLS = [True, False]
NOT_BYTES = ["abc", 5, None, [1, 2, 3], 1.5, {1: 2}]

# (parameter, bad values, expected exception)
BAD = [
    *[(p, NOT_INT + BOOLS, TypeError) for p in ("mode", "padding", "variant", "scheme", "filler_count", "bits",
                                                "crc", "code")],
    ("mode", [4, 5, 99, -1, 2 ** 31, 2 ** 32 + 1, -(2 ** 31) - 1, 2 ** 64], ValueError),
    ("padding", [5, 99, -1, 2 ** 31, 2 ** 32 + 4, 2 ** 64], ValueError),
    ("variant", [0, 4, -1, 2 ** 31, 2 ** 32 + 1, 2 ** 64], ValueError),
    ("scheme", [2, -1, 2 ** 31, 2 ** 32 + 1, 2 ** 64], ValueError),
    ("filler_count", [-1, 2 ** 64, 2 ** 64 + 1, 2 ** 65], ValueError),
    # Counts the C type holds but the library refuses (above 4 GiB - 1): its refusal is a ValueError too.
    ("filler_count", [2 ** 32, 2 ** 64 - 1], ValueError),
    ("bits", [-1, 2 ** 32, 2 ** 32 + 512, 2 ** 64, 0, 15, 2 ** 32 - 1], ValueError),
    ("crc", [-1, 0x10000, 2 ** 32, 2 ** 32 + 1, 2 ** 64], ValueError),
    ("code", [2 ** 31, -(2 ** 31) - 1, 2 ** 32, 2 ** 64], ValueError),
    ("data", NOT_BYTES, TypeError),
    ("text", [5, None, [65, 65, 65, 65], 1.5], TypeError),
    ("buffer", [None, [0] * 64, "x" * 64, 64], TypeError),
    ("aes_key", ["k" * 16, 16, [0] * 16, True, 1.5], TypeError),
    ("aes_key", [b"", bytes(8), bytes(15), bytes(17), bytes(24), bytes(32)], ValueError),
    ("des_key", ["k" * 24, 24, [0] * 24, True], TypeError),
    ("des_key", [b"", bytes(8), bytes(16), bytes(23), bytes(25), bytes(32)], ValueError),
    ("rsa_component", [True, 1.5, [1]], TypeError),
]


def expand():
    for param, values, exc in BAD:
        for name, args in TEMPLATES[param]:
            for value in values:
                shown = repr(value)
                if len(shown) > 20:
                    shown = hex(value) if isinstance(value, int) else f"{type(value).__name__}({len(value)})"
                yield pytest.param(FUNCTIONS[name], tuple(value if a == "*" else a for a in args), exc,
                                   id=f"{name}-{param}={shown}")


@pytest.mark.parametrize("fn, args, exc", list(expand()))
def test_bad_argument(fn, args, exc):
    with pytest.raises(exc):
        fn(*args)


# The key size follows the variant; a key fit for another variant is the wrong size.
DES_KEY_SIZES = [(v, size) for v, good in ((V.DES, 8), (V.DES2, 16), (V.DES3, 24))
                 for size in (0, 7, 8, 9, 16, 24, 25) if size != good]


@pytest.mark.parametrize("variant, size", DES_KEY_SIZES, ids=[f"{v.name}-{s}" for v, s in DES_KEY_SIZES])
def test_des_key_size_follows_the_variant(variant, size):
    for call in (lambda: z.des_encrypt(variant, b"abc", key=bytes(size)),
                 lambda: z.des_decrypt(variant, bytes(8), 0, key=bytes(size)),
                 lambda: z.DES(variant, bytes(size))):
        with pytest.raises(ValueError):
            call()


def test_enumerations_and_ints_alike_are_accepted():
    # The enums are ints: their plain values do the same.
    assert z.aes_encrypt(1, 2, b"abc", key=K16) == z.aes_encrypt(M.CBC, P.PKCS, b"abc", key=K16)
    assert z.des_encrypt(3, b"abc", key=K24) == z.des_encrypt(V.DES3, b"abc", key=K24)
    assert z.crc16_update(0xFFFF, b"") == 0xFFFF and z.crc16_update(0, b"") == 0


# ---- The error classes ----

def test_error_classes():
    assert z.ZelError is z.Error
    assert issubclass(z.Error, ValueError)
    assert issubclass(z.AlreadyFinalized, z.Error)


def bad_padding_block():
    return z.aes_encrypt(M.ECB, P.NONE, bytes(16), key=K16).data  # decrypts to zeros: no PKCS padding


REFUSALS = [
    ("zel_aes_decrypt_exact", lambda: z.aes_decrypt_exact(M.ECB, P.PKCS, bad_padding_block(), key=K16),
     z.RESULT_CRYPTO_EXCEPTION),
    ("zel_aes_encrypt", lambda: z.aes_encrypt(M.ECB, P.NONE, bytes(17), key=K16), z.RESULT_NOT_BLOCK_ALIGNED),
    ("zel_des_decrypt", lambda: z.des_decrypt(V.DES, bytes(8), 2 ** 32), z.RESULT_INVALID_SIZE),
    ("zel_rsa_generate", lambda: z.RsaKey.generate(15), z.RESULT_INVALID_SIZE),
    ("zel_rsa_decrypt_exact", lambda: rsa_key().decrypt_exact(S.OAEP, b"\xff" * 64), z.RESULT_CRYPTO_EXCEPTION),
]


@pytest.mark.parametrize("function, call, code", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_library_refusal_carries_code_text_and_function(function, call, code):
    with pytest.raises(z.Error) as e:
        call()
    err = e.value
    assert (err.code, err.text, err.function) == (code, z.result_text(code), function)
    assert err.text in str(err)


def test_stream_refusal_carries_code_text_and_function():
    dec = z.AES(M.ECB, P.PKCS, K16).decryptor()
    dec.update(bad_padding_block())
    with pytest.raises(z.Error) as e:
        dec.finalize()
    assert (e.value.code, e.value.text) == (z.RESULT_CRYPTO_EXCEPTION, z.result_text(z.RESULT_CRYPTO_EXCEPTION))
    assert isinstance(e.value.function, str) and e.value.function


# ---- Where Base64 decoding stops ----

ALPHA = "QUJD"  # "ABC"
# Texts and the index of their first fault: a character outside the alphabet, an "=" before
# the last two characters, or the character after an "=" second to last.
OFFSETS = [
    ("abc!", 3), ("!abc", 0), ("QU!D", 2), ("QU D", 2), ("QUJD\nUJD", 4), ("QUJDQUJ-", 7), ("QUJDQUJ_", 7),
    ("QUJ\0", 3), (b"QU\xffD", 2), (b"\x80UJD", 0), ("QUJD.UJD", 4), ("QUJ\xe9", 3),
    ("=QUJ", 0), ("Q=UJ", 1), ("====", 0), ("Q===", 1), ("!===", 0), ("QQ==QUJD", 2),
    ("QUJ=QUJD", 3), ("QUJD=UJD", 4), ("QUJD==QQ", 4), ("QU=J", 3), ("QQ=A", 3), ("QUJDQU=D", 7),
    # A fault of the alphabet after a misplaced "=": the "=" comes first.
    ("Q=!A", 1), ("QQ==QU!D", 2),
    # A fault of the alphabet in a text whose length is no multiple of 4 either.
    ("Q!JDR", 1), ("QUJD!", 4),
    # Deep in long texts, where the bulk of the text goes through the wide code paths.
    (ALPHA * 1000 + "QU!D", 4002), ("A" * 1234 + "!" + "A" * 2861, 1234), ("A" * 100 + "=" + "A" * 99, 100),
    (ALPHA * 600 + "====" + ALPHA, 2400), ("A" * 4095 + "\x7f", 4095),
]


def text_id(case):
    text = case.values[0] if hasattr(case, "values") else case[0]
    return repr(text)[:24]


@pytest.mark.parametrize("text, offset", OFFSETS, ids=[text_id(c) for c in OFFSETS])
def test_base64_error_names_the_offset(text, offset):
    as_bytes = text if isinstance(text, bytes) else text.encode("latin-1")
    forms = [as_bytes, bytearray(as_bytes), memoryview(b"xx" + as_bytes)[2:]]
    if isinstance(text, str):
        forms.append(text)  # "\xe9" is two bytes in UTF-8: the offset still counts characters
    for form in forms:
        with pytest.raises(z.Error) as e:
            z.base64_decode(form)
        message = str(e.value)
        assert "Base64" in message
        assert re.search(rf"\boffset {offset}\b", message), message


LENGTHS = ["A", "QQ", "QQ=", "QUJDR", "QUJDRA=", "QUJDRA==Q", "=", "A" * 4097]


@pytest.mark.parametrize("text", LENGTHS, ids=[repr(t)[:24] for t in LENGTHS])
def test_base64_error_names_a_length_no_multiple_of_4(text):
    # The fault is the last group, cut short.
    with pytest.raises(z.Error) as e:
        z.base64_decode(text)
    message = str(e.value)
    assert "Base64" in message and "multiple of 4" in message, message
    assert re.search(rf"\b{len(text)} characters?\b", message), message
    assert re.search(rf"\boffset {len(text) - len(text) % 4}\b", message), message
