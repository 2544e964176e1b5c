"""RSA keys: generation, export and import, both schemes' chunked round trips and exact decryption,
and the ciphertexts checked block by block with RSAES encoding written here (hashlib's SHA-1 for
OAEP): blocks the library made decode here, blocks made here decrypt in the library."""
import hashlib
import random

import pytest

import zelencrypt as z
from common import BEFORE_CALL, blocks, expect_refusal, pattern, xor

S = z.RsaScheme
HLEN = 20  # SHA-1
OVERHEAD = {S.OAEP: 2 * HLEN + 2, S.PKCS1V15: 11}


@pytest.fixture(scope="module", params=[512, 1000], ids=["512bit", "1000bit"])
def key(request):
    with z.RsaKey.generate(request.param) as k:
        yield k


def sizes(key, scheme):
    m = (key.export().n.bit_length() + 7) // 8
    return m, m - OVERHEAD[scheme]


# ---- RSAES encodings, per RFC 8017 ----

def mgf1(seed, length):
    return b"".join(hashlib.sha1(seed + i.to_bytes(4, "big")).digest() for i in range(-(-length // HLEN)))[:length]


def encode(scheme, message, m, rng):
    if scheme == S.PKCS1V15:
        filler = bytes(rng.randrange(1, 256) for _ in range(m - 3 - len(message)))
        return b"\x00\x02" + filler + b"\x00" + message
    db = hashlib.sha1(b"").digest() + bytes(m - len(message) - 2 * HLEN - 2) + b"\x01" + message
    seed = rng.randbytes(HLEN)
    masked_db = xor(db, mgf1(seed, m - HLEN - 1))
    return b"\x00" + xor(seed, mgf1(masked_db, HLEN)) + masked_db


def decode(scheme, em):
    assert em[0] == 0
    if scheme == S.PKCS1V15:
        assert em[1] == 2
        end = em.index(0, 2)
        assert end >= 10, "fewer than 8 filler bytes"
        return em[end + 1:]
    masked_seed, masked_db = em[1:1 + HLEN], em[1 + HLEN:]
    seed = xor(masked_seed, mgf1(masked_db, HLEN))
    db = xor(masked_db, mgf1(seed, len(masked_db)))
    assert db[:HLEN] == hashlib.sha1(b"").digest()
    rest = db[HLEN:].lstrip(b"\x00")
    assert rest[0] == 1
    return rest[1:]


def raw(components, block, exponent, m):
    return pow(int.from_bytes(block, "big"), exponent, components.n).to_bytes(m, "big")


# ---- Keys ----

def test_generated_key(key):
    c = key.export()
    assert c.e == 17
    assert c.n.bit_length() in (512, 1000)
    for x in (2, 12345, c.n - 2):
        assert pow(pow(x, c.e, c.n), c.d, c.n) == x


def test_generation_sizes():
    with z.RsaKey.generate(16) as small:
        assert small.export().n.bit_length() == 16
    for bits in (0, 15, 16385):
        with pytest.raises(z.ZelError) as e:
            z.RsaKey.generate(bits)
        assert e.value.code == z.RESULT_INVALID_SIZE, bits


@pytest.mark.parametrize("form", [
    lambda v: v, lambda v: str(v), lambda v: "0x%x" % v, lambda v: "%xh" % v, lambda v: "%Xh" % v,
], ids=["int", "decimal", "0x-hex", "h-hex", "H-hex"])
def test_export_import_round_trip(key, form):
    c = key.export()
    with z.RsaKey.import_key(form(c.n), form(c.e), form(c.d)) as copy:
        assert copy.export() == c
        for scheme in S:
            ct = key.encrypt(scheme, b"from the original")
            assert copy.decrypt_exact(scheme, ct.data) == b"from the original"
            ct = copy.encrypt(scheme, b"from the copy")
            assert key.decrypt_exact(scheme, ct.data) == b"from the copy"


def test_public_key_encrypts_only(key):
    c = key.export()
    with z.RsaKey.import_key(c.n, c.e) as public:
        assert public.export() == (c.n, c.e, 0)
        for scheme in S:
            ct = public.encrypt(scheme, b"for the private key")
            assert key.decrypt(scheme, ct.data, ct.filler_count) == b"for the private key"
            with pytest.raises(z.ZelError) as e:
                public.decrypt_exact(scheme, ct.data)
            assert e.value.code == z.RESULT_CRYPTO_EXCEPTION


def test_closed_key_refuses_work():
    with z.RsaKey.generate(512) as k:
        pass
    for call in (k.export, lambda: k.encrypt(S.OAEP, b"x"), lambda: k.decrypt_exact(S.OAEP, bytes(64))):
        with pytest.raises(ValueError):
            call()
    k.close()


# ---- Encryption and decryption ----

def message_lengths(k):
    return sorted({1, 2, k - 1, k, k + 1, 2 * k, 3 * k + 5})


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_round_trip(key, scheme):
    m, k = sizes(key, scheme)
    for n in message_lengths(k):
        data = pattern(n, seed=n)
        ct, filler = key.encrypt(scheme, data)
        chunks = -(-n // k)
        assert len(ct) == chunks * m, n
        assert filler == chunks * k - n, n
        assert key.decrypt(scheme, ct, filler) == data, n
        assert key.decrypt_exact(scheme, ct) == data, n
        assert key.decrypt(scheme, ct, 0) == data + bytes(filler), n


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_fresh_padding_every_time(key, scheme):
    first, second = key.encrypt(scheme, b"same data"), key.encrypt(scheme, b"same data")
    assert first.data != second.data
    assert first.filler_count == second.filler_count


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_library_blocks_decode_here(key, scheme):
    c = key.export()
    m, k = sizes(key, scheme)
    data = pattern(3 * k + 5, seed=11)
    ct = key.encrypt(scheme, data).data
    messages = [decode(scheme, raw(c, block, c.d, m)) for block in blocks(ct, m)]
    assert [len(x) for x in messages] == [k, k, k, 5]
    assert b"".join(messages) == data


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_blocks_made_here_decrypt_exactly(key, scheme):
    c = key.export()
    m, k = sizes(key, scheme)
    rng = random.Random(scheme * 1000 + m)
    messages = [pattern(n, seed=n) for n in (0, 1, k, 7, k - 1, 0, 3)]
    ct = b"".join(raw(c, encode(scheme, msg, m, rng), c.e, m) for msg in messages)
    assert key.decrypt_exact(scheme, ct) == b"".join(messages)


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_tampered_ciphertexts_are_refused(key, scheme):
    m, k = sizes(key, scheme)
    ct, filler = key.encrypt(scheme, pattern(2 * k, seed=4))
    c = key.export()
    tampered = ct[:m] + raw(c, b"\x00\x01" + bytes(m - 2), c.e, m)  # decrypts to no valid encoding
    cases = [
        ("tampered block", lambda: key.decrypt(scheme, tampered, filler)),
        ("tampered block, exact", lambda: key.decrypt_exact(scheme, tampered)),
        ("block not below n", lambda: key.decrypt_exact(scheme, b"\xff" * m)),
        ("length no multiple of m", lambda: key.decrypt(scheme, ct[:-1], filler)),
        ("length no multiple of m, exact", lambda: key.decrypt_exact(scheme, ct + b"\x00")),
    ]
    for name, call in cases:
        with pytest.raises(z.ZelError) as e:
            call()
        assert e.value.code == z.RESULT_CRYPTO_EXCEPTION, name


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_filler_beyond_the_chunks_is_refused(key, scheme):
    m, k = sizes(key, scheme)
    ct = key.encrypt(scheme, b"abc").data
    with pytest.raises(z.ZelError) as e:
        key.decrypt(scheme, ct, k + 1)
    assert e.value.code == z.RESULT_NOT_BLOCK_ALIGNED
    with pytest.raises(z.ZelError) as e:
        key.decrypt(scheme, ct, 2 ** 32)
    assert e.value.code == z.RESULT_INVALID_SIZE


@pytest.mark.parametrize("scheme", list(S), ids=[s.name for s in S])
def test_empty_data_is_refused(key, scheme):
    for call in (lambda: key.encrypt(scheme, b""), lambda: key.decrypt(scheme, b"", 0),
                 lambda: key.decrypt_exact(scheme, b"")):
        with pytest.raises(z.ZelError) as e:
            call()
        assert e.value.code == z.RESULT_INVALID_PARAM


@pytest.mark.parametrize("bad", [-1, 2, 99])
def test_unknown_scheme_is_refused(key, bad):
    m, _ = sizes(key, S.PKCS1V15)
    for call in (lambda: key.encrypt(bad, b"abc"), lambda: key.decrypt(bad, bytes(m), 0),
                 lambda: key.decrypt_exact(bad, bytes(m))):
        expect_refusal(call, BEFORE_CALL)


def test_modulus_too_short_for_oaep():
    # 320 bits: m = 40 bytes leaves OAEP no room (m <= 42), PKCS #1 v1.5 still 29 bytes.
    with z.RsaKey.generate(320) as small:
        with pytest.raises(z.ZelError) as e:
            small.encrypt(S.OAEP, b"abc")
        assert e.value.code == z.RESULT_INVALID_SIZE
        ct = small.encrypt(S.PKCS1V15, b"abc")
        assert small.decrypt_exact(S.PKCS1V15, ct.data) == b"abc"
