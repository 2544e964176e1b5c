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
