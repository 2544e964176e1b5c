"""The cipher contexts of AES(...) and DES(...): for every cut of a message, the outputs of
update() / update_into() and finalize() are the one-shot functions' bytes and filler count;
the SP 800-38A examples through them; the refusals at finalize; the empty-input rules, of the
one-shot functions too; and the default key against the cryptography package."""
import random

import pytest

import zelencrypt as z
from common import pattern, setting
from vectors import cases

M, P, V = z.AesMode, z.AesPadding, z.DesVariant
KEY = bytes((13 * i + 1) & 0xFF for i in range(16))
DES_KEY = bytes((29 * i + 3) & 0xFF for i in range(24))
DES_SIZES = {V.DES: 8, V.DES2: 16, V.DES3: 24}
CHECKED = (P.PKCS, P.ONE_AND_ZEROS, P.DEFAULT)  # paddings whose bytes record the length


def accepted(mode, padding):
    """Whether the library ciphers with this pair (CFB and OFB take no padding scheme)."""
    return mode in (M.ECB, M.CBC) or padding not in (P.PKCS, P.ONE_AND_ZEROS)


def records_length(mode, padding):
    return mode in (M.ECB, M.CBC) and padding in CHECKED


PAIRS = [(m, p) for m in M for p in P if accepted(m, p)]
PAIR_IDS = [f"{m.name}-{p.name}" for m, p in PAIRS]


def aes_lengths(mode, padding):
    if mode in (M.ECB, M.CBC) and padding == P.NONE:
        return [16, 32, 48, 4096]
    return [1, 15, 16, 17, 31, 33, 100, 4099]


def des_key(variant):
    return DES_KEY[:DES_SIZES[variant]]


def cut(data, rng):
    """`data` in pieces of random sizes: empty ones, around the block, and above 2048 bytes
    (where the calls let go of the interpreter lock)."""
    pieces, at = [], 0
    while at < len(data):
        size = rng.choice([0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 100, 3000])
        pieces.append(data[at:at + size])
        at += size
    return pieces


def run(ctx, pieces, block, rng):
    """The bytes a context gives for `pieces`, through update() and update_into() at random."""
    out = []
    for piece in pieces:
        assert ctx.filler_count is None
        if rng.random() < 0.5:
            out.append(ctx.update(piece))
            assert type(out[-1]) is bytes
        else:
            buf = bytearray(b"\xa5" * (len(piece) + block - 1 + rng.randrange(3)))
            written = ctx.update_into(piece, buf)
            assert 0 <= written <= len(piece) + block - 1
            assert buf[written:] == b"\xa5" * (len(buf) - written), "written beyond what it reported"
            out.append(bytes(buf[:written]))
    assert ctx.filler_count is None
    out.append(ctx.finalize())
    return b"".join(out)


@pytest.mark.parametrize("mode, padding", PAIRS, ids=PAIR_IDS)
def test_aes_streams_are_the_one_shots(mode, padding):
    rng = random.Random(mode * 10 + padding)
    cipher = z.AES(mode, padding, KEY)
    for n in aes_lengths(mode, padding):
        data = pattern(n, seed=n)
        ct, filler = z.aes_encrypt(mode, padding, data, key=KEY)
        plain = z.aes_decrypt(mode, padding, ct, filler, key=KEY)
        for _ in range(3):
            enc = cipher.encryptor()
            assert run(enc, cut(data, rng), 16, rng) == ct, n
            assert enc.filler_count == filler, n
            dec = cipher.decryptor(filler)
            assert run(dec, cut(ct, rng), 16, rng) == plain == data, n
            assert dec.filler_count == filler, n
            if records_length(mode, padding):
                dec = cipher.decryptor()
                assert run(dec, cut(ct, rng), 16, rng) == z.aes_decrypt_exact(mode, padding, ct, key=KEY), n
                assert dec.filler_count == filler, n


@pytest.mark.parametrize("variant", list(V), ids=[v.name for v in V])
def test_des_streams_are_the_one_shots(variant):
    rng = random.Random(variant)
    for key in (des_key(variant), None):
        cipher = z.DES(variant, key)
        for n in (1, 7, 8, 9, 23, 100, 4097):
            data = pattern(n, seed=n)
            ct, filler = z.des_encrypt(variant, data, key=key)
            for _ in range(3):
                enc = cipher.encryptor()
                assert run(enc, cut(data, rng), 8, rng) == ct, n
                assert enc.filler_count == filler, n
                dec = cipher.decryptor(filler)
                assert run(dec, cut(ct, rng), 8, rng) == z.des_decrypt(variant, ct, filler, key=key) == data, n
                assert dec.filler_count == filler, n
        # The one-shot decrypts a length no multiple of 8 too (completed as encryption
        # completes); the stream follows it.
        for n in (1, 9, 4099):
            ct = pattern(n, seed=n)
            dec = cipher.decryptor()
            assert run(dec, cut(ct, rng), 8, rng) == z.des_decrypt(variant, ct, 0, key=key), n


def test_contexts_of_one_cipher_are_independent():
    cipher = z.AES(M.CBC, P.PKCS, KEY)
    a, b = pattern(40, seed=1), pattern(40, seed=2)
    first, second = cipher.encryptor(), cipher.encryptor()
    out_a, out_b = first.update(a[:20]), second.update(b[:25])
    out_a += first.update(a[20:]) + first.finalize()
    out_b += second.update(b[25:]) + second.finalize()
    assert (out_a, out_b) == (z.aes_encrypt(M.CBC, P.PKCS, a, key=KEY).data,
                              z.aes_encrypt(M.CBC, P.PKCS, b, key=KEY).data)


@pytest.mark.parametrize("mode, name", [(M.ECB, "ecb"), (M.CBC, "cbc"), (M.CFB, "cfb128"), (M.OFB, "ofb")],
                         ids=["ECB", "CBC", "CFB", "OFB"])
def test_sp800_38a_examples(mode, name):
    (case,) = cases(f"aes/sp800-38a-{name}.rsp")
    key, plain, ct = (bytes.fromhex(case[k]) for k in ("KEY", "PLAINTEXT", "CIPHERTEXT"))
    if mode != M.ECB and setting("ZEL_AES_IV") != bytes.fromhex(case["IV"]):
        pytest.skip("this build's AES IV is not the example's")
    assert z.aes_encrypt(mode, P.NONE, plain, key=key) == (ct, 0)
    assert z.aes_decrypt(mode, P.NONE, ct, 0, key=key) == plain
    rng = random.Random(mode)
    for _ in range(5):
        assert run(z.AES(mode, P.NONE, key).encryptor(), cut(plain, rng), 16, rng) == ct
        assert run(z.AES(mode, P.NONE, key).decryptor(), cut(ct, rng), 16, rng) == plain


# ---- update_into's buffer ----

INTO = [("AES-CBC-PKCS", lambda: z.AES(M.CBC, P.PKCS, KEY).encryptor(), 16),
        ("AES-OFB", lambda: z.AES(M.OFB, P.NONE, KEY).decryptor(), 16),
        ("DES3", lambda: z.DES(V.DES3, DES_KEY).encryptor(), 8)]


@pytest.mark.parametrize("name, make, block", INTO, ids=[c[0] for c in INTO])
def test_update_into_takes_exactly_the_documented_minimum(name, make, block):
    ctx, reference = make(), make()
    data = pattern(45, seed=4)
    out = b""
    for piece in (data[:1], data[1:1], data[1:30], data[30:]):
        need = len(piece) + block - 1
        for buf in (bytearray(need - 1), memoryview(bytearray(need + 10))[3:3 + need - 1]):
            with pytest.raises(ValueError):
                ctx.update_into(piece, buf)
        # A refused call consumed nothing: the stream goes on as if it had not been made.
        backing = bytearray(need + 10)
        view = memoryview(backing)[5:5 + need]
        written = ctx.update_into(piece, view)
        out += bytes(view[:written])
        assert backing[:5] == bytes(5) and backing[5 + need:] == bytes(5)
    out += ctx.finalize()
    assert out == reference.update(data) + reference.finalize()


def test_update_into_refuses_a_read_only_buffer():
    ctx = z.AES(M.ECB, P.PKCS, KEY).encryptor()
    for buf in (bytes(64), memoryview(bytes(64)), memoryview(bytearray(64)).toreadonly()):
        with pytest.raises((TypeError, BufferError)):
            ctx.update_into(b"abc", buf)


# ---- The end of a context ----

def finished_contexts():
    enc = z.AES(M.CBC, P.PKCS, KEY).encryptor()
    enc.update(b"some bytes")
    ct = enc.finalize()
    dec = z.AES(M.CBC, P.PKCS, KEY).decryptor()
    dec.update(ct)
    dec.finalize()
    des = z.DES(V.DES, DES_KEY[:8]).encryptor()
    des.update(b"x")
    des.finalize()
    return [enc, dec, des]


def test_finalized_context_refuses_more_work():
    for ctx in finished_contexts():
        filler = ctx.filler_count
        for call in (lambda: ctx.update(b"more"), lambda: ctx.update(b""), lambda: ctx.update_into(b"a", bytearray(64)),
                     ctx.finalize):
            with pytest.raises(z.AlreadyFinalized):
                call()
        assert ctx.filler_count == filler
    assert issubclass(z.AlreadyFinalized, z.Error)


def refused_messages():
    zeros_block_last = z.aes_encrypt(M.CBC, P.NONE, pattern(32) + bytes(16), key=KEY).data
    good = z.aes_encrypt(M.CBC, P.PKCS, pattern(40), key=KEY).data
    out = []
    for p in CHECKED:
        for m in (M.ECB, M.CBC):
            bad = zeros_block_last if m == M.CBC else z.aes_encrypt(m, P.NONE, bytes(16), key=KEY).data
            out += [
                # The last block decrypts to zeros: no valid padding.
                (f"bad-padding-{m.name}-{p.name}", lambda m=m, p=p: z.AES(m, p, KEY).decryptor(), bad,
                 lambda m=m, p=p, bad=bad: z.aes_decrypt_exact(m, p, bad, key=KEY)),
                (f"unaligned-{m.name}-{p.name}", lambda m=m, p=p: z.AES(m, p, KEY).decryptor(), good[:-1],
                 lambda m=m, p=p: z.aes_decrypt_exact(m, p, good[:-1], key=KEY)),
            ]
    for m in (M.ECB, M.CBC):
        out.append((f"encrypt-unaligned-{m.name}-NONE", lambda m=m: z.AES(m, P.NONE, KEY).encryptor(), bytes(17),
                    lambda m=m: z.aes_encrypt(m, P.NONE, bytes(17), key=KEY)))
    for m in M:
        out.append((f"filler-beyond-data-{m.name}", lambda m=m: z.AES(m, P.NONE, KEY).decryptor(17), bytes(16),
                    lambda m=m: z.aes_decrypt(m, P.NONE, bytes(16), 17, key=KEY)))
    for v in V:
        out.append((f"des-filler-beyond-data-{v.name}", lambda v=v: z.DES(v, None).decryptor(9), bytes(8),
                    lambda v=v: z.des_decrypt(v, bytes(8), 9)))
    return out


REFUSED = refused_messages()


@pytest.mark.parametrize("name, make, data, oneshot", REFUSED, ids=[r[0] for r in REFUSED])
def test_stream_refuses_what_the_one_shot_refuses(name, make, data, oneshot):
    with pytest.raises(z.Error) as expected:
        oneshot()
    rng = random.Random(len(name))
    with pytest.raises(z.Error) as e:
        ctx = make()
        for piece in cut(data, rng):
            ctx.update(piece)
        ctx.finalize()
    assert e.value.code == expected.value.code


def test_tampered_ciphertext_fails_at_finalize():
    ct = bytearray(z.aes_encrypt(M.CBC, P.PKCS, pattern(48), key=KEY).data)
    ct[-17] ^= 0x01  # the last plaintext byte, 0x10 of the padding block, becomes 0x11
    dec = z.AES(M.CBC, P.PKCS, KEY).decryptor()
    dec.update(bytes(ct[:32]))
    dec.update(bytes(ct[32:]))
    with pytest.raises(z.Error) as e:
        dec.finalize()
    assert e.value.code == z.RESULT_CRYPTO_EXCEPTION


# ---- Empty input ----

PADDING_BLOCK = {P.PKCS: b"\x10" * 16, P.DEFAULT: b"\x10" * 16, P.ONE_AND_ZEROS: b"\x80" + bytes(15)}
PADDED_EMPTY = [(m, p) for m in (M.ECB, M.CBC) for p in CHECKED]


@pytest.mark.parametrize("mode, padding", PADDED_EMPTY, ids=[f"{m.name}-{p.name}" for m, p in PADDED_EMPTY])
@pytest.mark.parametrize("key", [KEY, None], ids=["key", "default-key"])
def test_empty_message_is_one_padding_block(mode, padding, key):
    block = z.aes_encrypt(mode, P.NONE, PADDING_BLOCK[padding], key=key).data
    assert z.aes_encrypt(mode, padding, b"", key=key) == (block, 16)
    assert z.aes_decrypt(mode, padding, block, 16, key=key) == b""
    assert z.aes_decrypt_exact(mode, padding, block, key=key) == b""
    cipher = z.AES(mode, padding, key)
    enc = cipher.encryptor()
    assert enc.finalize() == block and enc.filler_count == 16
    enc = cipher.encryptor()
    assert enc.update(b"") + enc.finalize() == block and enc.filler_count == 16
    for filler in (0, 16):
        dec = cipher.decryptor(filler)
        assert dec.update(block[:5]) + dec.update(block[5:]) + dec.finalize() == b""
        assert dec.filler_count == 16


def empty_refusals():
    out = []
    for m, p in PAIRS:
        if not (m in (M.ECB, M.CBC) and p in CHECKED):
            out += [(f"aes_encrypt-{m.name}-{p.name}", lambda m=m, p=p: z.aes_encrypt(m, p, b"", key=KEY)),
                    (f"encryptor-{m.name}-{p.name}", lambda m=m, p=p: z.AES(m, p, KEY).encryptor().finalize())]
        out += [(f"aes_decrypt-{m.name}-{p.name}", lambda m=m, p=p: z.aes_decrypt(m, p, b"", 0, key=KEY)),
                (f"decryptor-{m.name}-{p.name}", lambda m=m, p=p: z.AES(m, p, KEY).decryptor().finalize())]
        if records_length(m, p):
            out.append((f"aes_decrypt_exact-{m.name}-{p.name}",
                        lambda m=m, p=p: z.aes_decrypt_exact(m, p, b"", key=KEY)))
    for v in V:
        out += [(f"des_encrypt-{v.name}", lambda v=v: z.des_encrypt(v, b"")),
                (f"des_decrypt-{v.name}", lambda v=v: z.des_decrypt(v, b"", 0)),
                (f"des-encryptor-{v.name}", lambda v=v: z.DES(v).encryptor().finalize()),
                (f"des-decryptor-{v.name}", lambda v=v: z.DES(v).decryptor().finalize())]
    return out


EMPTY_REFUSALS = empty_refusals()


@pytest.mark.parametrize("name, call", EMPTY_REFUSALS, ids=[r[0] for r in EMPTY_REFUSALS])
def test_other_empty_cipher_input_is_refused(name, call):
    with pytest.raises(z.Error, match="empty"):
        call()


@pytest.fixture(scope="module")
def rsa_key():
    with z.RsaKey.generate(512) as key:
        yield key


@pytest.mark.parametrize("scheme", list(z.RsaScheme), ids=[s.name for s in z.RsaScheme])
def test_empty_rsa_input_is_refused(rsa_key, scheme):
    for call in (lambda: rsa_key.encrypt(scheme, b""), lambda: rsa_key.decrypt(scheme, b"", 0),
                 lambda: rsa_key.decrypt_exact(scheme, b"")):
        with pytest.raises(z.Error, match="empty"):
            call()


def test_empty_input_elsewhere_is_accepted():
    assert z.aes128_encrypt(b"") == z.aes128_decrypt(b"") == b""
    assert z.md5(b"") == z.MD5().digest() and z.sha1(b"") == z.SHA1(b"").digest()
    assert z.crc16(b"") == 0 and z.crc16_update(0x1234, b"") == 0x1234
    assert z.base64_encode(b"") == "" and z.base64_decode("") == z.base64_decode(b"") == b""


# ---- The default key, against the cryptography package ----

def reference_aes(mode, key, iv):
    algorithms = pytest.importorskip("cryptography.hazmat.primitives.ciphers.algorithms")
    modes = pytest.importorskip("cryptography.hazmat.primitives.ciphers.modes")
    from cryptography.hazmat.primitives.ciphers import Cipher
    chosen = {M.ECB: modes.ECB(), M.CBC: modes.CBC(iv), M.CFB: modes.CFB(iv), M.OFB: modes.OFB(iv)}[mode]
    return Cipher(algorithms.AES(key), chosen)


@pytest.mark.parametrize("mode", list(M), ids=[m.name for m in M])
def test_no_key_is_the_default_key(mode):
    default, iv = setting("ZEL_DEFAULT_AES_KEY"), setting("ZEL_AES_IV")
    data = pattern(64, seed=mode)
    enc = reference_aes(mode, default, iv).encryptor()
    expected = enc.update(data) + enc.finalize()
    rng = random.Random(mode)
    for cipher in (z.AES(mode, P.NONE), z.AES(mode, P.NONE, None), z.AES(mode, P.NONE, key=None)):
        assert run(cipher.encryptor(), cut(data, rng), 16, rng) == expected
        assert run(cipher.decryptor(), cut(expected, rng), 16, rng) == data
    if mode in (M.ECB, M.CBC):
        padded = data[:50] + b"\x0e" * 14
        enc = reference_aes(mode, default, iv).encryptor()
        expected = enc.update(padded) + enc.finalize()
        assert run(z.AES(mode, P.PKCS).encryptor(), cut(data[:50], rng), 16, rng) == expected
        assert z.aes_encrypt(mode, P.PKCS, data[:50]) == (expected, 14)
