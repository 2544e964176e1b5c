"""MD5 and SHA-1 against hashlib, one-shot and in pieces; CRC-16/XMODEM against binascii.crc_hqx."""
import binascii
import hashlib

import pytest

import zelencrypt as z
from common import pattern

LENGTHS = [0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000]
DIGESTS = [("md5", z.md5, z.Md5Stream, hashlib.md5), ("sha1", z.sha1, z.Sha1Stream, hashlib.sha1)]
IDS = [d[0] for d in DIGESTS]
# Ways of cutting a 1000-byte message: pieces around the 64-byte block and the 56-byte length field.
SPLITS = [[1000], [0, 1000, 0], [1] * 130 + [870], [55, 1, 8, 936], [56, 8, 936], [63, 1, 64, 0, 65, 807],
          [64] * 15 + [40], [3, 61, 500, 436], [119, 1, 880], [999, 1]]


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
@pytest.mark.parametrize("n", LENGTHS)
def test_digest_matches_hashlib(name, oneshot, stream, reference, n):
    data = pattern(n, seed=n)
    assert oneshot(data) == reference(data).digest()
    with stream(data) as s:
        assert s.final() == reference(data).digest()


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
@pytest.mark.parametrize("pieces", SPLITS, ids=["-".join(map(str, p)) if len(p) < 8 else f"{len(p)}pieces"
                                                for p in SPLITS])
def test_stream_over_pieces(name, oneshot, stream, reference, pieces):
    data = pattern(sum(pieces), seed=3)
    with stream() as s:
        at = 0
        for size in pieces:
            s.update(data[at:at + size])
            at += size
        assert s.final() == reference(data).digest()


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
def test_stream_every_cut_in_two(name, oneshot, stream, reference):
    data = pattern(130, seed=5)
    expected = reference(data).digest()
    with stream() as s:
        for cut in range(len(data) + 1):
            s.update(data[:cut]).update(data[cut:])
            assert s.final() == expected, cut


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
def test_final_starts_a_new_message(name, oneshot, stream, reference):
    with stream() as s:
        assert s.final() == reference(b"").digest()
        s.update(b"first message")
        assert s.final() == reference(b"first message").digest()
        s.update(b"second")
        assert s.final() == reference(b"second").digest()
        assert s.final() == reference(b"").digest()


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
def test_streams_are_independent(name, oneshot, stream, reference):
    a, b = pattern(300, seed=1), pattern(300, seed=2)
    with stream() as sa, stream() as sb:
        for i in range(0, 300, 50):
            sa.update(a[i:i + 50])
            sb.update(b[i:i + 50])
        assert (sa.final(), sb.final()) == (reference(a).digest(), reference(b).digest())


@pytest.mark.parametrize("name, oneshot, stream, reference", DIGESTS, ids=IDS)
def test_closed_stream_refuses_work(name, oneshot, stream, reference):
    with stream() as s:
        s.update(b"abc")
    with pytest.raises(ValueError):
        s.update(b"more")
    with pytest.raises(ValueError):
        s.final()
    s.close()  # a second close does nothing


@pytest.mark.parametrize("n", LENGTHS)
def test_crc16_matches_crc_hqx(n):
    data = pattern(n, seed=n)
    assert z.crc16(data) == binascii.crc_hqx(data, 0)


@pytest.mark.parametrize("pieces", SPLITS, ids=["-".join(map(str, p)) if len(p) < 8 else f"{len(p)}pieces"
                                                for p in SPLITS])
def test_crc16_update_over_pieces(pieces):
    data = pattern(sum(pieces), seed=7)
    crc, at = 0, 0
    for size in pieces:
        crc = z.crc16_update(crc, data[at:at + size])
        at += size
    assert crc == binascii.crc_hqx(data, 0)


@pytest.mark.parametrize("start", [0, 1, 0x1D0F, 0x8000, 0xFFFF])
def test_crc16_update_continues_any_value(start):
    for n in (0, 1, 17, 64, 300):
        data = pattern(n, seed=n)
        assert z.crc16_update(start, data) == binascii.crc_hqx(data, start), n


def test_crc16_every_cut_in_two():
    data = pattern(100, seed=9)
    for cut in range(len(data) + 1):
        assert z.crc16_update(z.crc16(data[:cut]), data[cut:]) == z.crc16(data), cut


@pytest.mark.parametrize("crc", [-1, 0x10000])
def test_crc16_update_refuses_a_value_beyond_16_bits(crc):
    with pytest.raises(ValueError):
        z.crc16_update(crc, b"abc")
