"""Base64 against Python's base64 module, and the strict decoder's refusals with their codes."""
import base64

import pytest

import zelencrypt as z
from common import pattern

LENGTHS = list(range(0, 70)) + [1000, 1001, 1002]


@pytest.mark.parametrize("n", LENGTHS)
def test_encode_matches_b64encode(n):
    data = pattern(n, seed=n)
    text = z.base64_encode(data)
    assert text == base64.b64encode(data).decode("ascii")
    assert z.base64_decode(text) == data
    assert z.base64_decode(text.encode("ascii")) == data


def test_decode_every_byte_value():
    data = bytes(range(256)) * 3
    assert z.base64_decode(base64.b64encode(data)) == data
    # Every character of the alphabet in every position of a quartet.
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    for shift in range(4):
        text = (alphabet[shift:] + alphabet[:shift])
        assert z.base64_decode(text) == base64.b64decode(text, validate=True), shift


REFUSED = [
    # No multiple of 4 characters.
    *[(t, z.RESULT_NOT_BLOCK_ALIGNED) for t in ("A", "QQ", "QQ=", "QUJDR", "QUJDRA=", "QUJDRA==Q")],
    # A character outside the alphabet.
    *[(t, z.RESULT_CRYPTO_EXCEPTION) for t in ("QU!D", "QU D", "QUJ\n", "QUJD\r\nRA", "QU-_", "QU\0D",
                                                b"QU\xffD", b"\x80UJD", "QUJD.UJD")],
    # "=" anywhere but the last one or two places, or followed by another character.
    *[(t, z.RESULT_CRYPTO_EXCEPTION) for t in ("=QUJ", "Q=UJ", "QU=J", "Q===", "====", "QQ==QUJD", "QUJ=QUJD",
                                                "QQ=A", "QUJD=UJD")],
]


@pytest.mark.parametrize("text, code", REFUSED, ids=[repr(t) for t, _ in REFUSED])
def test_strict_decoder_refuses(text, code):
    with pytest.raises(z.ZelError) as e:
        z.base64_decode(text)
    assert e.value.code == code
    assert e.value.function == "zel_base64_decode"
