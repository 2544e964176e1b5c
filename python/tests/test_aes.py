"""AES-128 through Crypto++ (aes_*) and the library's own engine (aes128_*): round trips with the
predicted lengths and filler counts, the padding bytes, the modes rebuilt here from the own
engine's single blocks, the default key, and the refusals."""
import pytest

import zelencrypt as z
from common import BEFORE_CALL, blocks, expect_refusal, pattern, setting, xor

M, P = z.AesMode, z.AesPadding
KEY = bytes((7 * i + 3) & 0xFF for i in range(16))
LENGTHS = range(1, 50)
CHECKED = [P.PKCS, P.ONE_AND_ZEROS, P.DEFAULT]  # paddings whose bytes record the length


def accepted(mode, padding):
    """Whether the library ciphers with this pair (CFB and OFB take no padding scheme)."""
    return mode in (M.ECB, M.CBC) or padding not in (P.PKCS, P.ONE_AND_ZEROS)


def expected_length(padding, n):
    return n if padding == P.NONE else (n // 16 + 1) * 16


def lengths_for(mode, padding):
    aligned_only = padding == P.NONE and mode in (M.ECB, M.CBC)
    return [n for n in LENGTHS if n % 16 == 0] if aligned_only else LENGTHS


def padding_bytes(padding, n):
    fill = expected_length(padding, n) - n
    if padding in (P.PKCS, P.DEFAULT):
        return bytes([fill]) * fill
    if padding == P.ONE_AND_ZEROS:
        return b"\x80" + bytes(fill - 1)
    return bytes(fill)


PAIRS = [(m, p) for m in M for p in P if accepted(m, p)]


@pytest.mark.parametrize("key", [KEY, None], ids=["key", "default-key"])
@pytest.mark.parametrize("mode, padding", PAIRS, ids=[f"{m.name}-{p.name}" for m, p in PAIRS])
def test_round_trip(mode, padding, key):
    for n in lengths_for(mode, padding):
        data = pattern(n, seed=n)
        ct, filler = z.aes_encrypt(mode, padding, data, key=key)
        assert len(ct) == expected_length(padding, n), n
        assert filler == len(ct) - n, n
        assert z.aes_decrypt(mode, padding, ct, filler, key=key) == data, n
        if mode in (M.ECB, M.CBC) and padding in CHECKED:
            assert z.aes_decrypt_exact(mode, padding, ct, key=key) == data, n


@pytest.mark.parametrize("mode", [M.ECB, M.CBC])
@pytest.mark.parametrize("padding", [P.ZEROS, P.PKCS, P.ONE_AND_ZEROS, P.DEFAULT])
def test_block_paddings_are_those_bytes(mode, padding):
    for n in LENGTHS:
        data = pattern(n, seed=n)
        ct = z.aes_encrypt(mode, padding, data, key=KEY).data
        if padding == P.ZEROS and n % 16 == 0:
            # Nothing to complete: the extra block is filler, zero bytes left unencrypted.
            assert ct == z.aes_encrypt(mode, P.NONE, data, key=KEY).data + bytes(16), n
            continue
        padded = data + padding_bytes(padding, n)
        assert z.aes_decrypt(mode, P.NONE, ct, 0, key=KEY) == padded, n
        assert z.aes_encrypt(mode, P.NONE, padded, key=KEY).data == ct, n


@pytest.mark.parametrize("mode", [M.CFB, M.OFB])
@pytest.mark.parametrize("padding", [P.ZEROS, P.DEFAULT])
def test_stream_mode_filler_is_unencrypted_zeros(mode, padding):
    for n in LENGTHS:
        data = pattern(n, seed=n)
        ct, filler = z.aes_encrypt(mode, padding, data, key=KEY)
        assert ct[:n] == z.aes_encrypt(mode, P.NONE, data, key=KEY).data, n
        assert ct[n:] == bytes(filler), n


def test_ofb_without_padding_is_its_own_inverse():
    data = pattern(45)
    ct = z.aes_encrypt(M.OFB, P.NONE, data, key=KEY).data
    assert z.aes_encrypt(M.OFB, P.NONE, ct, key=KEY).data == data


# The modes rebuilt from single blocks of the library's own engine: Crypto++'s modes and our
# engine must agree, and the IV must be the deployment's.
def engine_block(block):
    return z.aes128_encrypt(block, key=KEY)


def ecb(data, iv):
    return b"".join(engine_block(b) for b in blocks(data, 16))


def cbc(data, iv):
    out, prev = [], iv
    for b in blocks(data, 16):
        prev = engine_block(xor(b, prev))
        out.append(prev)
    return b"".join(out)


def cfb(data, iv):
    out, prev = [], iv
    for b in blocks(data, 16):
        c = xor(b, engine_block(prev))
        out.append(c)
        prev = c
    return b"".join(out)


def ofb(data, iv):
    out, state = [], iv
    for b in blocks(data, 16):
        state = engine_block(state)
        out.append(xor(b, state))
    return b"".join(out)


@pytest.mark.parametrize("mode, rebuilt", [(M.ECB, ecb), (M.CBC, cbc), (M.CFB, cfb), (M.OFB, ofb)],
                         ids=["ECB", "CBC", "CFB", "OFB"])
def test_modes_match_the_own_engine(mode, rebuilt):
    iv = setting("ZEL_AES_IV")
    for n in lengths_for(mode, P.NONE):
        data = pattern(n, seed=n)
        assert z.aes_encrypt(mode, P.NONE, data, key=KEY).data == rebuilt(data, iv), n


@pytest.mark.parametrize("mode, padding", PAIRS, ids=[f"{m.name}-{p.name}" for m, p in PAIRS])
def test_no_key_is_the_default_key(mode, padding):
    default = setting("ZEL_DEFAULT_AES_KEY")
    data = pattern(48)
    ct = z.aes_encrypt(mode, padding, data)
    assert ct == z.aes_encrypt(mode, padding, data, key=default)
    assert ct != z.aes_encrypt(mode, padding, data, key=KEY)


def test_key_decides_the_ciphertext():
    data = pattern(32)
    other = bytes([KEY[0] ^ 1]) + KEY[1:]
    for mode in M:
        ct = z.aes_encrypt(mode, P.NONE, data, key=KEY).data
        assert ct != z.aes_encrypt(mode, P.NONE, data, key=other).data
        assert z.aes_decrypt(mode, P.NONE, ct, 0, key=other) != data


def test_ecb_blocks_are_independent_and_cbc_chains():
    block = pattern(16)
    ecb_ct = z.aes_encrypt(M.ECB, P.NONE, block * 3, key=KEY).data
    assert blocks(ecb_ct, 16) == [ecb_ct[:16]] * 3
    cbc_ct = z.aes_encrypt(M.CBC, P.NONE, block * 3, key=KEY).data
    assert len(set(blocks(cbc_ct, 16))) == 3


# ---- Refusals ----

BAD_MODES = [-1, 4, 99]
BAD_PADDINGS = [-1, 5, 99]


def zero_block_ciphertext():
    """A block that decrypts to 16 zero bytes: no valid PKCS or one-and-zeros padding."""
    return z.aes_encrypt(M.ECB, P.NONE, bytes(16), key=KEY).data


REFUSALS = [
    *[(f"encrypt-mode{m}", lambda m=m: z.aes_encrypt(m, P.PKCS, b"abc", key=KEY), BEFORE_CALL)
      for m in BAD_MODES],
    *[(f"encrypt-padding{p}", lambda p=p: z.aes_encrypt(M.CBC, p, b"abc", key=KEY), BEFORE_CALL)
      for p in BAD_PADDINGS],
    *[(f"decrypt-mode{m}", lambda m=m: z.aes_decrypt(m, P.NONE, bytes(16), 0, key=KEY), BEFORE_CALL)
      for m in BAD_MODES],
    *[(f"decrypt-padding{p}", lambda p=p: z.aes_decrypt(M.ECB, p, bytes(16), 0, key=KEY), BEFORE_CALL)
      for p in BAD_PADDINGS],
    *[(f"exact-mode{m}", lambda m=m: z.aes_decrypt_exact(m, P.PKCS, bytes(16), key=KEY), BEFORE_CALL)
      for m in BAD_MODES],
    *[(f"exact-padding{p}", lambda p=p: z.aes_decrypt_exact(M.ECB, p, bytes(16), key=KEY),
       BEFORE_CALL) for p in BAD_PADDINGS],
    *[(f"exact-{m.name}", lambda m=m: z.aes_decrypt_exact(m, P.DEFAULT, bytes(16), key=KEY),
       z.RESULT_INVALID_PARAM) for m in (M.CFB, M.OFB)],
    *[(f"exact-{p.name}", lambda p=p: z.aes_decrypt_exact(M.CBC, p, bytes(16), key=KEY), z.RESULT_INVALID_PARAM)
      for p in (P.NONE, P.ZEROS)],
    *[(f"encrypt-empty-{m.name}", lambda m=m: z.aes_encrypt(m, P.DEFAULT, b"", key=KEY), z.RESULT_INVALID_PARAM)
      for m in (M.CFB, M.OFB)],
    *[(f"unaligned-{m.name}", lambda m=m: z.aes_encrypt(m, P.NONE, bytes(17), key=KEY), z.RESULT_NOT_BLOCK_ALIGNED)
      for m in (M.ECB, M.CBC)],
    *[(f"decrypt-unaligned-{m.name}", lambda m=m: z.aes_decrypt(m, P.PKCS, bytes(33), 0, key=KEY),
       z.RESULT_NOT_BLOCK_ALIGNED) for m in (M.ECB, M.CBC)],
    *[(f"exact-unaligned-{m.name}", lambda m=m: z.aes_decrypt_exact(m, P.PKCS, bytes(33), key=KEY),
       z.RESULT_NOT_BLOCK_ALIGNED) for m in (M.ECB, M.CBC)],
    *[(f"filler-beyond-data-{m.name}", lambda m=m: z.aes_decrypt(m, P.NONE, bytes(16), 17, key=KEY),
       z.RESULT_NOT_BLOCK_ALIGNED) for m in M],
    *[(f"filler-beyond-4GiB-{m.name}", lambda m=m: z.aes_decrypt(m, P.NONE, bytes(16), 2 ** 32, key=KEY),
       z.RESULT_INVALID_SIZE) for m in M],
    *[(f"decrypt-empty-{m.name}", lambda m=m: z.aes_decrypt(m, P.NONE, b"", 0, key=KEY), z.RESULT_INVALID_PARAM)
      for m in M],
    *[(f"exact-empty-{m.name}", lambda m=m: z.aes_decrypt_exact(m, P.PKCS, b"", key=KEY), z.RESULT_INVALID_PARAM)
      for m in (M.ECB, M.CBC)],
    *[(f"{m.name}-{p.name}", lambda m=m, p=p: z.aes_encrypt(m, p, b"abc", key=KEY), z.RESULT_CRYPTO_EXCEPTION)
      for m in (M.CFB, M.OFB) for p in (P.PKCS, P.ONE_AND_ZEROS)],
    *[(f"bad-padding-{p.name}", lambda p=p: z.aes_decrypt(M.ECB, p, zero_block_ciphertext(), 1, key=KEY),
       z.RESULT_CRYPTO_EXCEPTION) for p in CHECKED],
    *[(f"exact-bad-padding-{p.name}", lambda p=p: z.aes_decrypt_exact(M.ECB, p, zero_block_ciphertext(), key=KEY),
       z.RESULT_CRYPTO_EXCEPTION) for p in CHECKED],
]


@pytest.mark.parametrize("name, call, code", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(name, call, code):
    expect_refusal(call, code)


@pytest.mark.parametrize("call", [
    lambda k: z.aes_encrypt(M.ECB, P.PKCS, b"abc", key=k),
    lambda k: z.aes_decrypt(M.ECB, P.NONE, bytes(16), 0, key=k),
    lambda k: z.aes_decrypt_exact(M.ECB, P.PKCS, bytes(16), key=k),
    lambda k: z.aes128_encrypt(b"abc", key=k),
    lambda k: z.aes128_decrypt(bytes(16), key=k),
], ids=["encrypt", "decrypt", "exact", "aes128_encrypt", "aes128_decrypt"])
@pytest.mark.parametrize("size", [0, 15, 17, 32])
def test_key_of_another_size_is_refused_before_the_call(call, size):
    with pytest.raises(ValueError):
        call(bytes(size))


# ---- The library's own engine ----

@pytest.mark.parametrize("key", [KEY, None], ids=["key", "default-key"])
def test_aes128_round_trip_completes_with_zeros(key):
    for n in range(0, 50):
        data = pattern(n, seed=n)
        ct = z.aes128_encrypt(data, key=key)
        rounded = -(-n // 16) * 16
        assert len(ct) == rounded, n
        assert ct == z.aes128_encrypt(data + bytes(rounded - n), key=key), n
        assert z.aes128_decrypt(ct, key=key) == data + bytes(rounded - n), n


def test_aes128_agrees_with_crypto_pp_ecb():
    for n in LENGTHS:
        data = pattern(n, seed=n)
        padding = P.NONE if n % 16 == 0 else P.ZEROS
        assert z.aes128_encrypt(data, key=KEY) == z.aes_encrypt(M.ECB, padding, data, key=KEY).data, n


def test_aes128_blocks_are_independent():
    a, b = pattern(32, seed=2), pattern(48, seed=3)
    assert z.aes128_encrypt(a + b, key=KEY) == z.aes128_encrypt(a, key=KEY) + z.aes128_encrypt(b, key=KEY)


def test_aes128_no_key_is_the_default_key():
    default = setting("ZEL_DEFAULT_AES_KEY")
    data = pattern(40)
    assert z.aes128_encrypt(data) == z.aes128_encrypt(data, key=default)
    assert z.aes128_decrypt(bytes(32)) == z.aes128_decrypt(bytes(32), key=default)
