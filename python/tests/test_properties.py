"""Properties over random inputs (hypothesis): the digests and hash objects against hashlib,
CRC-16 against binascii.crc_hqx, Base64 against the base64 module, and the ciphers, one-shot
and streamed over random cuts, against the cryptography package with the paddings built here.

Base64: the strict decoder accepts exactly what base64.b64decode(validate=True) accepts, with
the same bytes (non-canonical texts, whose last character carries bits the padding drops,
included: both decode them), except that Python also takes any number of "=" after a text
that needs no padding ("QUJD=", "QUJD==="), where this decoder takes none."""
import base64
import binascii
import hashlib
import re

import pytest

import zelencrypt as z
from common import setting

hypothesis = pytest.importorskip("hypothesis", reason="python3-hypothesis is not installed")
st = hypothesis.strategies
given, settings = hypothesis.given, hypothesis.settings
pytest.importorskip("cryptography", reason="python3-cryptography is not installed")
from cryptography.hazmat.primitives import padding as crypto_padding  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

M, P, V = z.AesMode, z.AesPadding, z.DesVariant
# Few examples each: CI runs this file on 2 cores, under the sanitizers too.
SOME = settings(max_examples=60, deadline=None, database=None)
FEW = settings(max_examples=25, deadline=None, database=None)

messages = st.binary(max_size=600) | st.binary(min_size=2040, max_size=5000)


@st.composite
def cuts(draw, data):
    """`data` in pieces at random points (empty pieces included)."""
    points = sorted(draw(st.lists(st.integers(0, len(data)), max_size=6)))
    bounds = [0] + points + [len(data)]
    return [data[a:b] for a, b in zip(bounds, bounds[1:])]


def through(ctx, pieces):
    out = []
    for i, piece in enumerate(pieces):
        if i % 2:
            buf = bytearray(len(piece) + 15)
            out.append(bytes(buf[:ctx.update_into(piece, buf)]))
        else:
            out.append(ctx.update(piece))
    return b"".join(out) + ctx.finalize()


# ---- Digests and CRC ----

DIGESTS = [(z.md5, z.MD5, hashlib.md5), (z.sha1, z.SHA1, hashlib.sha1)]


@pytest.mark.parametrize("oneshot, cls, ref", DIGESTS, ids=["md5", "sha1"])
@SOME
@given(data=st.data(), message=messages)
def test_digests_match_hashlib(oneshot, cls, ref, data, message):
    assert oneshot(message) == ref(message).digest()
    h = cls()
    for piece in data.draw(cuts(message)):
        h.update(piece)
    assert h.hexdigest() == ref(message).hexdigest()


# An update of a chosen object, or a copy of it added to the objects.
operations = st.lists(st.tuples(st.integers(0, 7), st.booleans(), st.binary(max_size=200)), max_size=25)


@pytest.mark.parametrize("oneshot, cls, ref", DIGESTS, ids=["md5", "sha1"])
@SOME
@given(ops=operations)
def test_copies_at_random_points_match_hashlib(oneshot, cls, ref, ops):
    objects = [(cls(), ref())]
    for which, copy, piece in ops:
        ours, theirs = objects[which % len(objects)]
        if copy:
            objects.append((ours.copy(), theirs.copy()))
        else:
            ours.update(piece)
            theirs.update(piece)
        assert ours.digest() == theirs.digest()
    assert [o.digest() for o, _ in objects] == [t.digest() for _, t in objects]


@SOME
@given(data=st.data(), message=messages, start=st.integers(0, 0xFFFF))
def test_crc16_matches_crc_hqx(data, message, start):
    assert z.crc16(message) == binascii.crc_hqx(message, 0)
    crc = start
    for piece in data.draw(cuts(message)):
        crc = z.crc16_update(crc, piece)
    assert crc == binascii.crc_hqx(message, start)


# ---- Base64 ----

@SOME
@given(message=messages)
def test_base64_round_trip_matches_the_base64_module(message):
    text = z.base64_encode(message)
    assert text == base64.b64encode(message).decode("ascii")
    assert z.base64_decode(text) == z.base64_decode(text.encode("ascii")) == message


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
# Texts mostly of the alphabet, with "=" and some characters outside it; and encodings with
# their padding cut, kept or grown.
texts = st.text(st.sampled_from(ALPHABET[::5] + "AQgw" + "=" * 6 + "!-_ \n\x00\x7f"), max_size=14) | \
    st.builds(lambda s, pad: base64.b64encode(s).decode().rstrip("=") + "=" * pad,
              st.binary(max_size=12), st.integers(0, 3))


def python_decodes(text):
    try:
        return base64.b64decode(text, validate=True)
    except binascii.Error:
        return None


def padded_beyond_need(text):
    """Whole groups of alphabet characters, then "=" all the same."""
    core = text.rstrip("=")
    return re.fullmatch("([A-Za-z0-9+/]{4})+", core) is not None and len(text) > len(core)


@settings(max_examples=300, deadline=None, database=None)
@given(text=texts)
@hypothesis.example(text="QR==")  # non-canonical: both decode it to b"A"
@hypothesis.example(text="QUJD=")  # Python takes the "=" after a whole group
@hypothesis.example(text="QUJD===")
def test_base64_decode_refuses_what_validating_python_refuses(text):
    expected = python_decodes(text)
    try:
        ours = z.base64_decode(text)
    except z.Error as e:
        assert "Base64" in str(e)
        assert expected is None or padded_beyond_need(text), f"Python decodes {text!r} to {expected!r}"
        return
    assert ours == expected


# ---- AES against the cryptography package ----

def aes(mode, key, iv):
    chosen = {M.ECB: modes.ECB(), M.CBC: modes.CBC(iv), M.CFB: modes.CFB(iv), M.OFB: modes.OFB(iv)}[mode]
    return Cipher(algorithms.AES(key), chosen)


def once(ctx, data):
    return ctx.update(data) + ctx.finalize()


def expected_aes(mode, padding, key, iv, data):
    """The ciphertext and filler count the library gives, built from cryptography's modes; None
    where the library refuses the message."""
    n = len(data)
    if mode in (M.ECB, M.CBC):
        if padding in (P.PKCS, P.DEFAULT):
            padder = crypto_padding.PKCS7(128).padder()
            padded = padder.update(data) + padder.finalize()
        elif padding == P.ONE_AND_ZEROS:
            padded = data + b"\x80" + bytes(-(n + 1) % 16)
        elif n == 0 or (padding == P.NONE and n % 16):
            return None
        elif n % 16 == 0:
            # Nothing to complete: a zero padding adds a block of zeros, left unencrypted.
            tail = bytes(16) if padding == P.ZEROS else b""
            return once(aes(mode, key, iv).encryptor(), data) + tail, len(tail)
        else:
            padded = data + bytes(-n % 16)
        return once(aes(mode, key, iv).encryptor(), padded), len(padded) - n
    if n == 0:
        return None
    ct = once(aes(mode, key, iv).encryptor(), data)
    if padding == P.NONE:
        return ct, 0
    # CFB and OFB: the filler up to the next whole block is zeros, left unencrypted.
    filler = 16 - n % 16
    return ct + bytes(filler), filler


AES_PAIRS = [(m, p) for m in M for p in P if m in (M.ECB, M.CBC) or p not in (P.PKCS, P.ONE_AND_ZEROS)]


@pytest.mark.parametrize("mode, padding", AES_PAIRS, ids=[f"{m.name}-{p.name}" for m, p in AES_PAIRS])
@FEW
@given(data=st.data(), key=st.binary(min_size=16, max_size=16), message=messages)
def test_aes_matches_cryptography(mode, padding, data, key, message):
    iv = setting("ZEL_AES_IV")
    expected = expected_aes(mode, padding, key, iv, message)
    if expected is None:
        with pytest.raises(z.Error):
            z.aes_encrypt(mode, padding, message, key=key)
        return
    ct, filler = expected
    assert z.aes_encrypt(mode, padding, message, key=key) == (ct, filler)
    enc = z.AES(mode, padding, key).encryptor()
    assert through(enc, data.draw(cuts(message))) == ct
    assert enc.filler_count == filler
    assert z.aes_decrypt(mode, padding, ct, filler, key=key) == message
    dec = z.AES(mode, padding, key).decryptor(filler)
    assert through(dec, data.draw(cuts(ct))) == message
    if mode in (M.ECB, M.CBC) and padding in (P.PKCS, P.ONE_AND_ZEROS, P.DEFAULT):
        assert z.aes_decrypt_exact(mode, padding, ct, key=key) == message
        assert through(z.AES(mode, padding, key).decryptor(), data.draw(cuts(ct))) == message


@pytest.mark.parametrize("mode", list(M), ids=[m.name for m in M])
@FEW
@given(data=st.data(), key=st.binary(min_size=16, max_size=16), ct=st.binary(min_size=1, max_size=3000))
def test_aes_decryption_of_any_ciphertext_matches_cryptography(mode, data, key, ct):
    if mode in (M.ECB, M.CBC):
        ct = ct[:len(ct) // 16 * 16] or bytes(16)
    expected = once(aes(mode, key, setting("ZEL_AES_IV")).decryptor(), ct)
    assert z.aes_decrypt(mode, P.NONE, ct, 0, key=key) == expected
    assert through(z.AES(mode, P.NONE, key).decryptor(), data.draw(cuts(ct))) == expected


# ---- DES against cryptography's TripleDES (an 8- or 16-byte key is K1 K1 K1 or K1 K2 K1) ----

@pytest.mark.parametrize("variant, size", [(V.DES, 8), (V.DES2, 16), (V.DES3, 24)], ids=["DES", "DES2", "DES3"])
@FEW
@given(data=st.data(), seed=st.binary(min_size=24, max_size=24), message=st.binary(min_size=1, max_size=700))
def test_des_matches_cryptography(variant, size, data, seed, message):
    key = seed[:size]
    filler = -len(message) % 8
    ct = once(Cipher(algorithms.TripleDES(key), modes.ECB()).encryptor(), message + bytes(filler))
    assert z.des_encrypt(variant, message, key=key) == (ct, filler)
    enc = z.DES(variant, key).encryptor()
    assert through(enc, data.draw(cuts(message))) == ct
    assert enc.filler_count == filler
    assert z.des_decrypt(variant, ct, filler, key=key) == message
    assert through(z.DES(variant, key).decryptor(filler), data.draw(cuts(ct))) == message
