#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from published vectors (NIST SP 800-38A,
FIPS-197, ...). The files are committed; run this again only to change them. It needs the
Python `cryptography` package for the ciphertexts it derives from those vectors."""
import os
import struct
import warnings

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

warnings.filterwarnings("ignore", message=".*has been moved to.*")  # CFB and OFB are still needed

HERE = os.path.dirname(os.path.abspath(__file__))

SP_KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
SP_IV = bytes.fromhex("000102030405060708090a0b0c0d0e0f")  # also the dev preset's IV
SP_PLAIN = bytes.fromhex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710")

# Selector bytes of the targets' parameter readers (FuzzSupport.h).
PADDING_INDEX = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 7: 6, -1: 7, "INT_MIN": 8, "INT_MAX": 9}
FILLER = {"zero": 0, "one": 1, "block": 2, "block+1": 3, "length": 4, "length+1": 5, "UINT_MAX": 6}
MODES = ["ecb", "cbc", "cfb", "ofb"]


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def aes(mode, key, data, encrypt=True):
    m = {"ecb": modes.ECB(), "cbc": modes.CBC(SP_IV), "cfb": modes.CFB(SP_IV), "ofb": modes.OFB(SP_IV)}[mode]
    c = Cipher(algorithms.AES(key), m)
    x = c.encryptor() if encrypt else c.decryptor()
    return x.update(data) + x.finalize()


def pad(scheme, data):
    tail = len(data) % 16
    if scheme == "pkcs":
        p = 16 - tail
        return data + bytes([p]) * p
    if scheme == "zeros":
        return data + bytes(16 - tail) if tail else data
    if scheme == "one-and-zeros":
        return data + b"\x80" + bytes(15 - tail)
    return data


def filler_raw(value):
    return bytes([9]) + struct.pack(">I", value)


def filler_named(name):
    return bytes([FILLER[name]]) + bytes(4)


def aes_decrypt_seed(mode, padding, filler, cipher_text, null=0, keyless=False, key=SP_KEY):
    selector = MODES.index(mode) | (0 if keyless else 4)
    return bytes([selector, PADDING_INDEX[padding], null]) + filler + key + cipher_text


def aes_seeds():
    sp = {m: aes(m, SP_KEY, SP_PLAIN) for m in MODES}
    t = "aes_decrypt_fuzzer"
    for m in MODES:
        write(t, f"sp800-38a-{m}", aes_decrypt_seed(m, 0, filler_named("zero"), sp[m]))
    msg = SP_PLAIN[:20]
    for m in ("ecb", "cbc"):
        for scheme, value in (("pkcs", 2), ("zeros", 1), ("one-and-zeros", 3)):
            ct = aes(m, SP_KEY, pad(scheme, msg))
            write(t, f"{m}-{scheme}-20", aes_decrypt_seed(m, value, filler_raw(len(ct) - 20), ct))
            # A flipped bit in the last block: padding checks meet a garbled ending.
            bad = bytearray(ct)
            bad[-1] ^= 0x01
            write(t, f"{m}-{scheme}-20-flipped", aes_decrypt_seed(m, value, filler_raw(len(ct) - 20), bytes(bad)))
        for value in (0, 4):  # the flipped last block under the other two values
            ct = aes(m, SP_KEY, pad("pkcs" if value == 4 else "none", SP_PLAIN[:32]))
            bad = bytearray(ct)
            bad[-3] ^= 0x10
            write(t, f"{m}-padding{value}-flipped", aes_decrypt_seed(m, value, filler_raw(16 if value else 0),
                                                                     bytes(bad)))
        write(t, f"{m}-pkcs-whole-block", aes_decrypt_seed(m, 2, filler_named("block"),
                                                           aes(m, SP_KEY, pad("pkcs", SP_PLAIN[:16]))))
        write(t, f"{m}-default-keyless", aes_decrypt_seed(m, 4, filler_raw(12), aes(m, SP_KEY, pad("pkcs", msg)),
                                                          keyless=True))
    for m in ("cfb", "ofb"):
        ct = aes(m, SP_KEY, SP_PLAIN[:5]) + bytes(11)
        write(t, f"{m}-default-5", aes_decrypt_seed(m, 4, filler_raw(11), ct))
        write(t, f"{m}-none-5", aes_decrypt_seed(m, 0, filler_named("zero"), aes(m, SP_KEY, SP_PLAIN[:5])))
        write(t, f"{m}-pkcs-refused", aes_decrypt_seed(m, 2, filler_raw(11), ct))
        bad = bytearray(ct)
        bad[4] ^= 0x01
        write(t, f"{m}-default-5-flipped", aes_decrypt_seed(m, 4, filler_raw(11), bytes(bad)))
    # The named bad inputs: lengths 0, 1 and 17, out-of-range padding values, filler counts
    # at every boundary, null arguments.
    write(t, "empty-ecb-none", aes_decrypt_seed("ecb", 0, filler_named("zero"), b""))
    write(t, "empty-cbc-pkcs", aes_decrypt_seed("cbc", 2, filler_named("zero"), b""))
    write(t, "one-byte-ecb", aes_decrypt_seed("ecb", 2, filler_named("zero"), b"\x01"))
    write(t, "one-byte-ofb", aes_decrypt_seed("ofb", 0, filler_named("one"), b"\x01"))
    write(t, "unaligned-17-cbc", aes_decrypt_seed("cbc", 2, filler_named("zero"), sp["cbc"][:17]))
    for name in FILLER:
        write(t, f"filler-{name}-ecb", aes_decrypt_seed("ecb", 1, filler_named(name), sp["ecb"][:32]))
    # The exact operations: a lone CBC block chains to the IV; a block of padding alone
    # decrypts to nothing; a padding block behind data under one-and-zeros.
    write(t, "exact-cbc-one-block", aes_decrypt_seed("cbc", 2, filler_raw(11),
                                                     aes("cbc", SP_KEY, pad("pkcs", msg[:5]))))
    write(t, "exact-ecb-padding-only", aes_decrypt_seed("ecb", 4, filler_named("block"),
                                                        aes("ecb", SP_KEY, pad("pkcs", b""))))
    write(t, "exact-cbc-one-and-zeros-32", aes_decrypt_seed("cbc", 3, filler_named("block"),
                                                            aes("cbc", SP_KEY, pad("one-and-zeros", SP_PLAIN[:32]))))
    for value in (5, 7, -1, "INT_MIN"):
        write(t, f"padding-{value}-cbc", aes_decrypt_seed("cbc", value, filler_raw(12),
                                                          aes("cbc", SP_KEY, pad("pkcs", msg))))
    for null, what in ((1, "data"), (2, "output"), (3, "key")):
        write(t, f"null-{what}", aes_decrypt_seed("ecb", 0, filler_named("zero"), sp["ecb"][:16], null=null))

    t = "aes_openssl_diff_fuzzer"
    for m in MODES:
        for value, n in ((0, 16), (0, 17), (0, 64), (2, 17), (1, 16), (3, 15), (-1, 1)):
            write(t, f"{m}-padding{value}-{n}", bytes([MODES.index(m) | 4, PADDING_INDEX[value]]) + SP_KEY +
                  SP_PLAIN[:n])
        write(t, f"{m}-keyless", bytes([MODES.index(m)]) + SP_PLAIN[:20])


# FIPS 46-3 / SP 800-67 known answers: (variant index, key, ciphertext).
DES_VECTORS = [
    (0, "133457799bbcdff1", "85e813540f0ab405"),
    (0, "0123456789abcdef", "3fa40e8a984d4815"),
    (1, "0123456789abcdef23456789abcdef01", "b7835779ee26acb7"),
    (2, "0123456789abcdef23456789abcdef01456789abcdef0123", "314f8327fa7a09a8"),
]


def des_seeds():
    t = "des_decrypt_fuzzer"
    names = ["des", "des2", "des3"]

    def seed(variant, key, ct, filler, null=0, keyless=False):
        selector = variant + (0 if keyless else 3)
        return bytes([selector, null]) + filler + key + ct

    for i, (v, key, ct) in enumerate(DES_VECTORS):
        write(t, f"fips-{names[v]}-{i}", seed(v, bytes.fromhex(key), bytes.fromhex(ct), filler_named("zero")))
    k3 = bytes.fromhex(DES_VECTORS[3][1])
    two = bytes.fromhex(DES_VECTORS[3][2]) * 2
    for f in (7, 8, 9, 16):
        write(t, f"des3-filler{f}", seed(2, k3, two, filler_raw(f)))
    for name in ("length", "length+1", "UINT_MAX"):
        write(t, f"des3-filler-{name}", seed(2, k3, two, filler_named(name)))
    write(t, "empty", seed(0, k3[:8], b"", filler_named("zero")))
    write(t, "empty-filler1", seed(0, k3[:8], b"", filler_named("one")))
    write(t, "one-byte", seed(1, k3[:16], b"\x01", filler_named("zero")))
    write(t, "nine-bytes", seed(2, k3, two + b"\x01", filler_raw(7)))
    write(t, "keyless-des2", seed(1, b"", two, filler_named("zero"), keyless=True))
    for null, what in ((1, "data"), (2, "output"), (3, "key")):
        write(t, f"null-{what}", seed(0, k3[:8], two, filler_named("zero"), null=null))


def digest_seeds():
    t = "digest_openssl_diff_fuzzer"
    # RFC 1321 test suite, FIPS 180 examples, and the lengths where the padding changes.
    for i, m in enumerate([b"", b"a", b"abc", b"message digest", b"abcdefghijklmnopqrstuvwxyz",
                           b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                           b"1234567890" * 8, b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"]):
        write(t, f"published-{i}", m)
    for n in (55, 56, 63, 64, 119, 120):
        write(t, f"length-{n}", b"a" * n)


def crc_seeds():
    t = "crc16_diff_fuzzer"

    def seed(start, end, data):
        return struct.pack(">II", start, end) + data

    write(t, "check-value", seed(0, 9, b"123456789"))
    write(t, "inner-range", seed(2, 9, b"123456789"))
    write(t, "start-after-end", seed(9, 2, b"123456789"))
    write(t, "one-zero-byte", seed(0, 1, b"\x00"))
    write(t, "high-bytes", seed(0, 64, bytes(range(0x80, 0xC0))))
    write(t, "long", seed(3, 1000, bytes((i * 7) & 0xFF for i in range(1024))))


def aes128_seeds():
    # FIPS-197 Appendix B and C.1.
    vectors = [("2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                "3925841d02dc09fbdc118597196a0b32"),
               ("000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
                "69c4e0d86a7b0430d8cdb78070b4c55a")]

    def seed(key_length, key, data, selector=3):
        return bytes([selector, key_length + 1]) + key + data

    for target, inverse in (("aes128_invcipher_fuzzer", True), ("aes128_engine_diff_fuzzer", False)):
        for i, (key, plain, cipher) in enumerate(vectors):
            k = bytes.fromhex(key)
            data = bytes.fromhex(cipher if inverse else plain)
            name = "appendix-b" if i == 0 else "appendix-c1"
            write(target, f"fips197-{name}", seed(16, k, data))
        k = bytes.fromhex(vectors[1][0])
        write(target, "key-5-bytes", seed(5, k[:5], SP_PLAIN[:16]))
        write(target, "key-20-bytes", seed(20, k + b"\xaa\xbb\xcc\xdd", SP_PLAIN[:16]))
        write(target, "key-length-0", seed(0, b"", SP_PLAIN[:16]))
        write(target, "key-length-negative", bytes([3, 0]) + SP_PLAIN[:16])
        write(target, "key-length-wild", bytes([2, 0]) + struct.pack(">I", 0x7FFFFFFF) + k + k + SP_PLAIN[:16])
        write(target, "negative-length", seed(16, k, SP_PLAIN[:16], selector=1))
        write(target, "keyless", bytes([0, 0]) + SP_PLAIN)
        for n in (0, 1, 15, 17, 16 * 9 + 3):  # partial blocks and every group of the bitsliced path
            write(target, f"length-{n}", seed(16, k, (SP_PLAIN * 3)[:n]))


def base64_seeds():
    # RFC 4648 section 10, then the bad texts: "=" inside, a lone "=", four of them, bytes
    # above 0x7F, a zero byte inside, line breaks, missing padding.
    rfc = [b"", b"Zg==", b"Zm8=", b"Zm9v", b"Zm9vYg==", b"Zm9vYmE=", b"Zm9vYmFy"]
    bad = {"equals-inside": b"Zm=v", "equals-then-data": b"Zg=A", "lone-equals": b"=", "four-equals": b"====",
           "three-equals": b"Z===", "non-ascii": b"Zm\xc3\xa9v", "zero-byte-inside": b"Zm\x00v",
           "line-breaks": b"QUJDRA==\r\n", "unpadded": b"QUJDREVGQQ", "one-char": b"Q", "url-alphabet": b"-_-_"}
    t = "base64_decode_fuzzer"
    for i, text in enumerate(rfc):
        write(t, f"rfc4648-{i}", bytes([1, 0]) + text)
    for name, text in bad.items():
        write(t, name, bytes([1, 0]) + text)
    write(t, "capacity-short", bytes([1, 1]) + rfc[-1])
    write(t, "capacity-zero", bytes([1, 2]) + rfc[-1])
    write(t, "capacity-large", bytes([1, 3 + 5 * 20]) + rfc[-1])
    write(t, "length-above-int-max", bytes([0xFF, 0]) + rfc[-1])
    t = "base64_openssl_diff_fuzzer"
    for i, raw in enumerate([b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar"]):
        write(t, f"rfc4648-bytes-{i}", raw)
    for i, text in enumerate(rfc[1:]):
        write(t, f"rfc4648-text-{i}", text)
    write(t, "all-bytes", bytes(range(256)))


def rsa_seeds():
    import json
    # The tests' copy of Wycheproof's OAEP file; the fuzz target's key is its key.
    path = os.path.join(HERE, "..", "tests", "data", "wycheproof", "rsa_oaep_2048_sha1_mgf1sha1_test.json")
    group = json.load(open(path))["testGroups"][0]
    key = group["privateKey"]
    n = int(key["modulus"], 16)
    e = int(key["publicExponent"], 16)
    m = 256

    def pkcs1(message):
        # EME-PKCS1-v1_5 with a fixed nonzero filler, so the seeds do not change between runs.
        filler = bytes((i * 37) % 255 + 1 for i in range(m - 3 - len(message)))
        block = int.from_bytes(b"\x00\x02" + filler + b"\x00" + message, "big")
        return pow(block, e, n).to_bytes(m, "big")
    t = "rsa_decrypt_fuzzer"

    def seed(oaep, filler, ct, null=0):
        return bytes([0 if oaep else 1, null]) + filler + ct

    valid = [x for x in group["tests"] if x["result"] == "valid" and x["label"] == ""]
    for x in valid[:4]:
        msg = bytes.fromhex(x["msg"])
        write(t, f"wycheproof-oaep-{x['tcId']}", seed(True, filler_raw(214 - len(msg)), bytes.fromhex(x["ct"])))
    invalid = [x for x in group["tests"] if x["result"] == "invalid" and x["label"] == ""]
    for x in invalid[:3]:
        write(t, f"wycheproof-oaep-invalid-{x['tcId']}", seed(True, filler_named("zero"), bytes.fromhex(x["ct"])))
    # PKCS #1 v1.5 blocks under the same key, one and two chunks.
    one = pkcs1(b"abc")
    write(t, "pkcs1-one-block", seed(False, filler_raw(245 - 3), one))
    two = pkcs1(bytes(range(245)))
    write(t, "pkcs1-two-blocks", seed(False, filler_raw(245 - 3), two + one))
    oaep = bytes.fromhex(valid[1]["ct"])
    write(t, "one-byte-short", seed(True, filler_named("zero"), oaep[:-1]))
    write(t, "one-byte-long", seed(True, filler_named("zero"), oaep + b"\x00"))
    write(t, "all-zeros", seed(True, filler_named("zero"), bytes(m)))
    write(t, "equal-to-modulus", seed(False, filler_named("zero"), n.to_bytes(m, "big")))
    write(t, "above-modulus", seed(True, filler_named("zero"), b"\xff" * m))
    write(t, "filler-above-capacity", seed(True, filler_raw(215), oaep))
    write(t, "filler-uint-max", seed(False, filler_named("UINT_MAX"), one))
    write(t, "filler-above-chunk", seed(False, filler_raw(300), two + one))
    write(t, "empty", seed(True, filler_named("zero"), b""))
    write(t, "null-data", seed(True, filler_named("zero"), oaep, null=1))

    t = "rsa_text_fuzzer"

    def text_seed(component, order, text, value=0):
        # component 0..2 (n, e, d) read from text; selector 0..2 (+15) reads the int instead.
        return bytes([component + 3, 0 if order == "big" else 1]) + struct.pack(">i", value) + text

    write(t, "decimal", text_seed(0, "big", str(n).encode()))
    write(t, "hex-suffix", text_seed(0, "big", b"ffh"))
    write(t, "hex-prefix", text_seed(1, "big", b"0x0102"))
    write(t, "no-radix-mark", text_seed(0, "big", b"ff"))
    write(t, "little-endian-decimal", text_seed(2, "little", b"123"))
    write(t, "little-endian-hex", text_seed(2, "little", b"0x123"))
    write(t, "octal", text_seed(1, "big", b"17o"))
    write(t, "binary", text_seed(1, "big", b"1011b"))
    write(t, "negative", text_seed(0, "big", b"-42"))
    write(t, "negative-hex", text_seed(2, "little", b"-0xffh"))
    write(t, "only-separators", text_seed(0, "big", b" ,\t, ,"))
    write(t, "zero-inside", text_seed(1, "big", b"12\x0034"))
    write(t, "empty", text_seed(2, "big", b""))
    write(t, "int-negative", bytes([0, 0]) + struct.pack(">i", -2147483648))
    write(t, "int-zero", bytes([1, 0]) + struct.pack(">i", 0))


if __name__ == "__main__":
    rsa_seeds()
    base64_seeds()
    aes128_seeds()
    aes_seeds()
    des_seeds()
    digest_seeds()
    crc_seeds()
