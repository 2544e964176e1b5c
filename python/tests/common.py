"""What the test files share: deterministic data and the build's deployment settings."""
import os

import pytest


def pattern(n, seed=1):
    """n deterministic bytes of every value, different per seed."""
    return bytes((i * 131 + seed * 7 + (i >> 8)) & 0xFF for i in range(n))


def setting(name):
    """A deployment setting of the library under test, as bytes, from the environment the
    test runner sets (ZEL_AES_IV, ZEL_DEFAULT_AES_KEY, ZEL_DEFAULT_DES_KEY)."""
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} not set: the build's deployment settings are needed for this check")
    return bytes.fromhex(value)


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def blocks(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


# In a table of refusals: an argument the package refuses with ValueError before calling
# the library (an unknown mode, padding, variant or scheme), rather than a library code.
BEFORE_CALL = "refused before the library is called"


def expect_refusal(call, code):
    """Runs `call` and checks that it is refused with `code`, or before the library when
    `code` is BEFORE_CALL (a ValueError that is no library Error)."""
    import zelencrypt as z
    if code == BEFORE_CALL:
        with pytest.raises(ValueError) as e:
            call()
        assert not isinstance(e.value, z.Error), e.value
        return
    with pytest.raises(z.Error) as e:
        call()
    assert e.value.code == code
