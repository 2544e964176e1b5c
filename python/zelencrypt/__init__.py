"""ZelEncrypt for Python: AES, DES, the library's own AES-128 engine, RSA, MD5, SHA-1,
CRC-16 and Base64 over any bytes-like object.

The package carries a compiled module over the library's C interface (zelencrypt.h). Data
arguments are read in place through the buffer protocol (bytes, bytearray, memoryview,
array.array, numpy arrays...), never copied; calls on large inputs release the GIL.

- Digests in hashlib's shape: ``MD5()``, ``SHA1()``, ``new("md5")``, for ``hmac`` and
  ``hashlib.file_digest`` too; one-shot ``md5()``, ``sha1()``, ``crc16()``.
- Ciphers in cryptography's shape: ``AES(mode, padding, key).encryptor()`` and
  ``.decryptor()``, ``DES(variant, key)``; and the one-shot ``aes_encrypt()`` and friends.
- Every refusal raises ``Error`` (a ``ValueError``); a wrong type raises ``TypeError``.

A key of None is the deployment's default key, set when the library was built.
WARNING: nothing here authenticates data, the IV is fixed by the build, and MD5, SHA-1,
single DES and ECB are weak by design; use them where a format imposes them.
"""
from __future__ import annotations

import enum
import operator
from typing import TYPE_CHECKING, Any, NamedTuple, Optional, Union

try:
    from . import _native
except ImportError as e:  # the source folder, or a build that did not make the module
    raise ImportError("zelencrypt's compiled module is missing: install the package "
                      "(pip install ./python) or put <build>/python on PYTHONPATH") from e
from ._native import MD5, SHA1, CipherContext, base64_encode, crc16, md5, sha1

if TYPE_CHECKING:
    from ._native import Buffer

__all__ = [
    "Error", "ZelError", "AlreadyFinalized", "AesMode", "AesPadding", "DesVariant", "RsaScheme",
    "Encrypted", "RsaComponents", "RESULT_OK", "RESULT_INVALID_SIZE", "RESULT_INVALID_PARAM",
    "RESULT_NOT_BLOCK_ALIGNED", "RESULT_CRYPTO_EXCEPTION", "version", "result_text", "library_path",
    "aes_encrypt", "aes_decrypt", "aes_decrypt_exact", "des_encrypt", "des_decrypt",
    "aes128_encrypt", "aes128_decrypt", "md5", "sha1", "MD5", "SHA1", "new", "Md5Stream",
    "Sha1Stream", "crc16", "crc16_update", "base64_encode", "base64_decode", "AES", "DES",
    "CipherContext", "RsaKey",
]

RESULT_OK = 0
RESULT_INVALID_SIZE = -10000
RESULT_INVALID_PARAM = -10001
RESULT_NOT_BLOCK_ALIGNED = -10014
RESULT_CRYPTO_EXCEPTION = -99999


class AesMode(enum.IntEnum):
    """The AES modes; CBC, CFB (CFB-128) and OFB use the deployment's IV."""
    ECB = 0
    CBC = 1
    CFB = 2
    OFB = 3


class AesPadding(enum.IntEnum):
    """How AES completes the last block. PKCS, ONE_AND_ZEROS and DEFAULT record the length
    in ECB and CBC, so that decryption needs no filler count there."""
    NONE = 0
    ZEROS = 1
    PKCS = 2
    ONE_AND_ZEROS = 3
    DEFAULT = 4


class DesVariant(enum.IntEnum):
    """Single DES and triple DES, in ECB with zero filler."""
    DES = 1   # single DES, 8-byte key
    DES2 = 2  # two-key triple DES, 16-byte key
    DES3 = 3  # three-key triple DES, 24-byte key


class RsaScheme(enum.IntEnum):
    """The RSA encryption schemes: RSAES-OAEP-SHA1 and RSAES-PKCS1-v1_5."""
    OAEP = 0
    PKCS1V15 = 1


class Encrypted(NamedTuple):
    """A ciphertext and the filler count its decryption needs (kept beside it, not part of it)."""
    data: bytes
    filler_count: int


class RsaComponents(NamedTuple):
    """An RSA key's modulus, public and private exponent (d is 0 for a public key)."""
    n: int
    e: int
    d: int


class Error(ValueError):
    """A refusal: ``code`` is the library's RESULT_* value, ``text`` the sentence for it and
    ``function`` the call that refused."""

    code: int
    text: str
    function: str

    def __init__(self, code: int, function: str = "", message: Optional[str] = None) -> None:
        self.code = code
        self.text = message if message is not None else result_text(code)
        self.function = function
        super().__init__(f"{function + ': ' if function else ''}{self.text} ({code})")

    def __reduce__(self) -> "tuple[Any, ...]":
        # Rebuilt from its fields, so that it crosses process boundaries (pickle).
        return (Error, (self.code, self.function, self.text))


ZelError = Error  # the name of earlier releases


class AlreadyFinalized(Error):
    """A cipher context used after finalize()."""

    def __init__(self, message: str = "the context is already finalized") -> None:
        super().__init__(RESULT_INVALID_PARAM, "", message)

    def __reduce__(self) -> "tuple[Any, ...]":
        return (AlreadyFinalized, (self.text,))


_native._init(Error, AlreadyFinalized)


# ---- Library ----

def version() -> str:
    """The library's version, "major.minor.patch"."""
    return _native.version()


def result_text(code: int) -> str:
    """The library's English sentence for a result code."""
    return _native.result_text(code)


library_path: Optional[str] = _native.library_path()
"""The file the ZelEncrypt library was loaded from."""


# ---- AES-128 through Crypto++ ----

def aes_encrypt(mode: int, padding: int, data: Buffer, key: Optional[Buffer] = None) -> Encrypted:
    """Encrypts `data` in `mode` with `padding` under the 16-byte `key` (None: the default key).

    An empty message has a ciphertext only in ECB and CBC with a padding that records the
    length: its padding block (filler count 16); elsewhere it is refused."""
    return Encrypted(*_native.aes_encrypt(mode, padding, data, key))


def aes_decrypt(mode: int, padding: int, data: Buffer, filler_count: int, key: Optional[Buffer] = None) -> bytes:
    """Decrypts what aes_encrypt gave with the same mode, padding and key, given its filler count.

    WARNING: in ECB and CBC with a checked padding, revealing whether decryption failed
    offers a padding oracle."""
    return _native.aes_decrypt(mode, padding, data, filler_count, key)


def aes_decrypt_exact(mode: int, padding: int, data: Buffer, key: Optional[Buffer] = None) -> bytes:
    """Decrypts an ECB or CBC ciphertext whose padding records the length, without a filler count."""
    return _native.aes_decrypt_exact(mode, padding, data, key)


# ---- DES and triple DES ----

def des_encrypt(variant: int, data: Buffer, key: Optional[Buffer] = None) -> Encrypted:
    """Encrypts `data` in ECB with zero filler under `variant`'s key of 8, 16 or 24 bytes (None: default)."""
    return Encrypted(*_native.des_encrypt(variant, data, key))


def des_decrypt(variant: int, data: Buffer, filler_count: int, key: Optional[Buffer] = None) -> bytes:
    """Decrypts what des_encrypt gave, given its filler count."""
    return _native.des_decrypt(variant, data, filler_count, key)


# ---- The library's own AES-128 engine ----

def aes128_encrypt(data: Buffer, key: Optional[Buffer] = None) -> bytes:
    """ECB under the 16-byte `key` (None: default); a partial last block is completed with zeros."""
    return _native.aes128_encrypt(data, key)


def aes128_decrypt(data: Buffer, key: Optional[Buffer] = None) -> bytes:
    """ECB decryption, never shortened."""
    return _native.aes128_decrypt(data, key)


# ---- Cipher objects in cryptography's shape ----

class AES:
    """AES-128 in `mode` with `padding` under a 16-byte `key` (None: the default key).

    ``encryptor()`` and ``decryptor()`` give contexts that take a message in pieces of any
    size: ``update()`` (or ``update_into()``) returns what is ready, ``finalize()`` the rest,
    and then ``filler_count`` is set. The pieces together are aes_encrypt's (resp.
    aes_decrypt's) output, for every way of cutting the message."""

    block_size = 16

    def __init__(self, mode: int, padding: int, key: Optional[Buffer] = None) -> None:
        _native.aes_check(mode, padding, key)
        self.mode = AesMode(mode)
        self.padding = AesPadding(padding)
        self._key = None if key is None else bytes(key)

    def encryptor(self) -> CipherContext:
        """A context that encrypts one message."""
        return _native.aes_context(True, self.mode, self.padding, self._key, 0)

    def decryptor(self, filler_count: int = 0) -> CipherContext:
        """A context that decrypts one message, given the filler count encryption returned
        (0 where the padding records the length: ECB and CBC with PKCS, ONE_AND_ZEROS, DEFAULT).

        WARNING: when finalize() raises, the bytes returned before are not plaintext; revealing
        whether decryption failed offers a padding oracle."""
        return _native.aes_context(False, self.mode, self.padding, self._key, filler_count)


class DES:
    """DES (`variant` DES, DES2 or DES3) in ECB with zero filler, under a key of 8, 16 or 24
    bytes (None: the default key); contexts as AES's."""

    block_size = 8

    def __init__(self, variant: int, key: Optional[Buffer] = None) -> None:
        _native.des_check(variant, key)
        self.variant = DesVariant(variant)
        self._key = None if key is None else bytes(key)

    def encryptor(self) -> CipherContext:
        """A context that encrypts one message."""
        return _native.des_context(True, self.variant, self._key, 0)

    def decryptor(self, filler_count: int = 0) -> CipherContext:
        """A context that decrypts one message, given the filler count encryption returned."""
        return _native.des_context(False, self.variant, self._key, filler_count)


# ---- Digests and CRC ----

_DIGESTS: "dict[str, Union[type[MD5], type[SHA1]]]" = {"md5": MD5, "sha1": SHA1}


def new(name: str, data: Buffer = b"", **kwargs: Any) -> Union[MD5, SHA1]:
    """hashlib.new for the library's digests: `name` "md5" or "sha1" (any case)."""
    if not isinstance(name, str):
        raise TypeError(f"a digest name is a str, not {type(name).__name__}")
    cls = _DIGESTS.get(name.lower())
    if cls is None:
        raise ValueError(f"unsupported hash type {name}: zelencrypt has md5 and sha1")
    return cls(data, **kwargs)


class _Stream:
    """Incremental digest with final() that restarts; a context manager."""

    _type: Any = None
    digest_size = 0

    def __init__(self, data: Buffer = b"") -> None:
        self._hash: Optional[Union[MD5, SHA1]] = self._type(data)

    def _live(self) -> Union[MD5, SHA1]:
        if self._hash is None:
            raise ValueError(f"{type(self).__name__} is closed")
        return self._hash

    def update(self, data: Buffer) -> "_Stream":
        """Appends a piece of the message."""
        self._live().update(data)
        return self

    def final(self) -> bytes:
        """The digest of the pieces so far; the stream then starts a new message."""
        digest = self._live().digest()
        self._hash = self._type()
        return digest

    def close(self) -> None:
        """Releases the digest's state; later use raises ValueError."""
        self._hash = None

    def __enter__(self) -> "_Stream":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


class Md5Stream(_Stream):
    """Incremental MD5: update() pieces, final() for the digest. A context manager."""
    _type = MD5
    digest_size = 16


class Sha1Stream(_Stream):
    """Incremental SHA-1: update() pieces, final() for the digest. A context manager."""
    _type = SHA1
    digest_size = 20


def crc16_update(crc: int, data: Buffer) -> int:
    """Continues a CRC-16/XMODEM: crc16_update(crc16(a), b) == crc16(a + b)."""
    return _native.crc16_update(crc, data)


# ---- Base64 ----

def base64_decode(text: Union[str, Buffer]) -> bytes:
    """Decodes strictly: a multiple of 4 characters of the alphabet, "=" only as the last one
    or two. A fault raises Error naming its offset."""
    return _native.base64_decode(text)


# ---- RSA ----

def _component(value: Union[int, str, bytes, None]) -> Optional[bytes]:
    if value is None:
        return None
    if isinstance(value, str):
        return value.encode("ascii")
    if isinstance(value, bytes):
        return value
    if isinstance(value, bool):
        raise TypeError("an RSA component is an int or a text, not bool")
    return str(operator.index(value)).encode("ascii")


class RsaKey:
    """An RSA key (RSAES-OAEP-SHA1 and RSAES-PKCS1-v1_5 over data of any length, in chunks).

    One thread at a time per key (concurrent calls wait for each other). close() (or the
    with statement) releases the key, overwritten first."""

    def __init__(self, handle: Any) -> None:
        self._handle: Any = handle

    @classmethod
    def generate(cls, bits: int) -> "RsaKey":
        """A new key of `bits` bits (16 to 16384), e = 17."""
        return cls(_native.rsa_generate(bits))

    @classmethod
    def import_key(cls, n: Union[int, str, bytes], e: Union[int, str, bytes],
                   d: Union[int, str, bytes, None] = None) -> "RsaKey":
        """A key from its components: ints, or texts as the library reads them ("0x..." hex,
        decimal, ...); d None gives a public key, which encrypts only."""
        return cls(_native.rsa_import(_component(n), _component(e), _component(d)))

    def _live(self) -> Any:
        if self._handle is None:
            raise ValueError("RsaKey is closed")
        return self._handle

    def close(self) -> None:
        """Releases the key (overwritten first); later use raises ValueError."""
        handle, self._handle = self._handle, None
        if handle is not None:
            handle.close()

    def __enter__(self) -> "RsaKey":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def export(self) -> RsaComponents:
        """n, e and d as ints."""
        return RsaComponents(*(int(t) for t in self._live().export()))

    def encrypt(self, scheme: int, data: Buffer) -> Encrypted:
        """Encrypts `data` under `scheme` in chunks; fresh random padding every time."""
        return Encrypted(*self._live().encrypt(scheme, data))

    def decrypt(self, scheme: int, data: Buffer, filler_count: int) -> bytes:
        """Decrypts what encrypt gave under `scheme`, given its filler count.

        WARNING: with PKCS1V15, revealing whether decryption failed offers a padding oracle."""
        return bytes(self._live().decrypt(scheme, data, filler_count))

    def decrypt_exact(self, scheme: int, data: Buffer) -> bytes:
        """Decrypts block by block, each giving back exactly its message; no filler count."""
        return bytes(self._live().decrypt_exact(scheme, data))
