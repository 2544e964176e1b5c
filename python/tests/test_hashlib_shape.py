"""The hashlib-shaped digest objects MD5, SHA1 and new(): their attributes, digest() that does
not reset, copy(), the published digests through them, and their use by hmac and
hashlib.file_digest, which only know the hashlib protocol."""
import hashlib
import hmac
import io

import pytest

import zelencrypt as z
from common import pattern
from vectors import cases, message

SHAPES = [("md5", z.MD5, hashlib.md5, 16), ("sha1", z.SHA1, hashlib.sha1, 20)]
IDS = [s[0] for s in SHAPES]
# Around the 64-byte block and the 56-byte length field, and one piece big enough for the
# calls that let go of the interpreter lock.
CUTS = [0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 3000]


@pytest.mark.parametrize("name, cls, ref, size", SHAPES, ids=IDS)
def test_attributes_match_hashlib(name, cls, ref, size):
    made = [cls(), cls(b"abc"), cls(data=b"abc"), z.new(name), z.new(name.upper(), b"abc"),
            z.new(name.capitalize(), data=b"abc")]
    for h in made:
        assert (h.name, h.digest_size, h.block_size) == (name, size, 64)
        assert (h.name, h.digest_size, h.block_size) == (ref().name, ref().digest_size, ref().block_size)
    assert [h.digest() for h in made] == [ref().digest()] + [ref(b"abc").digest()] * 2 + \
        [ref().digest()] + [ref(b"abc").digest()] * 2


@pytest.mark.parametrize("name, cls, ref, size", SHAPES, ids=IDS)
def test_update_digest_and_hexdigest(name, cls, ref, size):
    data = pattern(5000, seed=3)
    h, expected = cls(), ref()
    for cut in CUTS:
        piece = data[:cut]
        assert h.update(piece) is None
        expected.update(piece)
        first = h.digest()
        # digest() leaves the object as it was: asking twice, or going on, gives the same.
        assert h.digest() == first == expected.digest(), cut
        hexdigest = h.hexdigest()
        assert hexdigest == expected.hexdigest() == first.hex(), cut
        assert hexdigest == hexdigest.lower() and len(hexdigest) == 2 * size, cut


@pytest.mark.parametrize("name, cls, ref, size", SHAPES, ids=IDS)
def test_copy_is_independent(name, cls, ref, size):
    data = pattern(3000, seed=5)
    for cut in CUTS:
        h = cls(data[:cut])
        c = h.copy()
        assert type(c) is type(h) and c.name == name, cut
        h.update(data[cut:])
        assert c.digest() == ref(data[:cut]).digest(), cut
        c.update(b"the copy's own tail")
        cc = c.copy()
        cc.update(b"!")
        assert h.digest() == ref(data).digest(), cut
        assert c.digest() == ref(data[:cut] + b"the copy's own tail").digest(), cut
        assert cc.digest() == ref(data[:cut] + b"the copy's own tail!").digest(), cut


@pytest.mark.parametrize("name, cls, vectors", [("md5", z.MD5, "digest/md5-rfc1321.rsp"),
                                                ("sha1", z.SHA1, "digest/sha1-fips180.rsp")], ids=IDS)
def test_published_digests_byte_by_byte(name, cls, vectors):
    for case in cases(vectors):
        msg = message(case)
        h = z.new(name)
        for i in range(len(msg)):
            h.update(msg[i:i + 1])
        assert h.hexdigest() == case["MD"], case["LEN"]
        assert cls(msg).digest() == bytes.fromhex(case["MD"]), case["LEN"]


@pytest.mark.parametrize("name, cls, ref, size", SHAPES, ids=IDS)
@pytest.mark.parametrize("key_length", [0, 1, 20, 63, 64, 65, 200])
def test_hmac_accepts_them_as_digestmod(name, cls, ref, size, key_length):
    # Keys above the block size are hashed first, the others padded: both go through
    # copies of the inner and outer objects.
    key = pattern(key_length, seed=key_length)
    for msg in (b"", b"what do ya want for nothing?", pattern(5000, seed=1)):
        expected = hmac.new(key, msg, name).digest()
        assert hmac.new(key, msg, digestmod=cls).digest() == expected
        assert hmac.new(key, msg, digestmod=lambda d=b"": z.new(name, d)).hexdigest() == expected.hex()
        assert hmac.digest(key, msg, cls) == expected
        mac = hmac.new(key, digestmod=cls)
        mac.update(msg[:7])
        copy = mac.copy()
        mac.update(msg[7:])
        assert mac.digest() == expected
        assert copy.digest() == hmac.new(key, msg[:7], name).digest()


@pytest.mark.parametrize("name, cls, ref, size", SHAPES, ids=IDS)
def test_hashlib_file_digest(name, cls, ref, size, tmp_path):
    if not hasattr(hashlib, "file_digest"):
        pytest.skip("hashlib.file_digest needs Python 3.11")
    # Longer than file_digest's 256 KiB buffer, so it hands over several memoryview slices.
    data = pattern(600_000, seed=9)
    path = tmp_path / "message"
    path.write_bytes(data)
    with open(path, "rb") as f:
        assert hashlib.file_digest(f, cls).hexdigest() == ref(data).hexdigest()
    with open(path, "rb", buffering=0) as f:
        assert hashlib.file_digest(f, lambda: z.new(name)).digest() == ref(data).digest()
    assert hashlib.file_digest(io.BytesIO(data), cls).digest() == ref(data).digest()


@pytest.mark.parametrize("name", ["sha256", "sha-1", "md4", "md5 ", "", "sha1md5", "SHA224"])
def test_new_refuses_other_names(name):
    with pytest.raises(ValueError):
        z.new(name)
    with pytest.raises(ValueError):
        z.new(name, b"data")
