"""DES and triple DES: round trips with the predicted lengths and filler counts, zero filler, the
variants' keys against each other (EDE with repeated keys collapses to single DES), the default
key, and the refusals."""
import pytest

import zelencrypt as z
from common import BEFORE_CALL, blocks, expect_refusal, pattern, setting

V = z.DesVariant
KEY = bytes((11 * i + 5) & 0xFF for i in range(24))
K1, K2, K3 = KEY[:8], KEY[8:16], KEY[16:]
SIZES = {V.DES: 8, V.DES2: 16, V.DES3: 24}


@pytest.mark.parametrize("with_key", [True, False], ids=["key", "default-key"])
@pytest.mark.parametrize("variant", list(V), ids=[v.name for v in V])
def test_round_trip(variant, with_key):
    key = KEY[:SIZES[variant]] if with_key else None
    for n in range(1, 42):
        data = pattern(n, seed=n)
        ct, filler = z.des_encrypt(variant, data, key=key)
        assert len(ct) == -(-n // 8) * 8, n
        assert filler == len(ct) - n, n
        assert z.des_decrypt(variant, ct, filler, key=key) == data, n


@pytest.mark.parametrize("variant", list(V), ids=[v.name for v in V])
def test_zero_filler_and_independent_blocks(variant):
    key = KEY[:SIZES[variant]]
    for n in range(1, 25):
        data = pattern(n, seed=n)
        ct = z.des_encrypt(variant, data, key=key).data
        assert ct == z.des_encrypt(variant, data + bytes(len(ct) - n), key=key).data, n
        assert z.des_decrypt(variant, ct, 0, key=key) == data + bytes(len(ct) - n), n
    data = pattern(24)
    whole = z.des_encrypt(variant, data, key=key).data
    assert blocks(whole, 8) == [z.des_encrypt(variant, b, key=key).data for b in blocks(data, 8)]


# E(K1) D(K2) E(K3): two equal neighbouring keys cancel, which pins down the order of the keys.
EQUIVALENCES = [
    ("DES3 K K K = DES K", (V.DES3, K1 + K1 + K1), (V.DES, K1)),
    ("DES3 K1 K1 K3 = DES K3", (V.DES3, K1 + K1 + K3), (V.DES, K3)),
    ("DES3 K1 K3 K3 = DES K1", (V.DES3, K1 + K3 + K3), (V.DES, K1)),
    ("DES2 K1 K2 = DES3 K1 K2 K1", (V.DES2, K1 + K2), (V.DES3, K1 + K2 + K1)),
    ("DES2 K K = DES K", (V.DES2, K2 + K2), (V.DES, K2)),
]


@pytest.mark.parametrize("name, left, right", EQUIVALENCES, ids=[e[0] for e in EQUIVALENCES])
def test_variant_equivalences(name, left, right):
    data = pattern(37)
    assert z.des_encrypt(left[0], data, key=left[1]) == z.des_encrypt(right[0], data, key=right[1])


def test_distinct_keys_give_distinct_ciphertexts():
    data = pattern(16)
    outputs = {z.des_encrypt(V.DES3, data, key=KEY).data, z.des_encrypt(V.DES3, data, key=K1 + K2 + K1).data,
               z.des_encrypt(V.DES, data, key=K1).data, z.des_encrypt(V.DES, data, key=K2).data}
    assert len(outputs) == 4


@pytest.mark.parametrize("variant", list(V), ids=[v.name for v in V])
def test_no_key_is_the_default_key(variant):
    default = setting("ZEL_DEFAULT_DES_KEY")[:SIZES[variant]]
    data = pattern(20)
    assert z.des_encrypt(variant, data) == z.des_encrypt(variant, data, key=default)
    ct = z.des_encrypt(variant, data, key=default)
    assert z.des_decrypt(variant, ct.data, ct.filler_count) == data


REFUSALS = [
    *[(f"encrypt-variant{v}", lambda v=v: z.des_encrypt(v, b"abc"), BEFORE_CALL) for v in (0, 4, -1, 99)],
    *[(f"encrypt-variant{v}-key", lambda v=v: z.des_encrypt(v, b"abc", key=KEY), BEFORE_CALL)
      for v in (0, 4, -1, 99)],
    *[(f"decrypt-variant{v}", lambda v=v: z.des_decrypt(v, bytes(8), 0), BEFORE_CALL)
      for v in (0, 4, -1, 99)],
    *[(f"encrypt-empty-{v.name}", lambda v=v: z.des_encrypt(v, b""), z.RESULT_INVALID_PARAM) for v in V],
    *[(f"filler-beyond-data-{v.name}", lambda v=v: z.des_decrypt(v, bytes(8), 9), z.RESULT_NOT_BLOCK_ALIGNED)
      for v in V],
    *[(f"filler-beyond-4GiB-{v.name}", lambda v=v: z.des_decrypt(v, bytes(8), 2 ** 32), z.RESULT_INVALID_SIZE)
      for v in V],
    *[(f"decrypt-empty-{v.name}", lambda v=v: z.des_decrypt(v, b"", 0), z.RESULT_INVALID_PARAM) for v in V],
]


@pytest.mark.parametrize("name, call, code", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(name, call, code):
    expect_refusal(call, code)


@pytest.mark.parametrize("variant", list(V), ids=[v.name for v in V])
def test_key_of_another_size_is_refused_before_the_call(variant):
    for size in (0, 7, 9, 15, 17, 23, 25, 32):
        if size != SIZES[variant]:
            with pytest.raises(ValueError):
                z.des_encrypt(variant, b"abc", key=bytes(size))
            with pytest.raises(ValueError):
                z.des_decrypt(variant, bytes(8), 0, key=bytes(size))
