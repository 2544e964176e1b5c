"""ZelEncrypt from Python: the library's C interface (zelencrypt.h) through ctypes.

The shared library is the one named by the ZELENCRYPT_LIBRARY environment variable (a path),
else the first the system loader finds of libzelencrypt.so.1 (Linux), libzelencrypt.1.dylib
(macOS) or zelencrypt.dll (Windows).

Every operation takes bytes-like data and returns new bytes; a refusal of the library raises
ZelError with its result code. Keys and deployment settings are the library's: a key of None
means the deployment's default key.
"""
import ctypes
import ctypes.util
import enum
import operator
import os
import sys
from typing import NamedTuple, Optional, Union

__all__ = [
    "ZelError", "AesMode", "AesPadding", "DesVariant", "RsaScheme", "Encrypted", "RsaComponents",
    "RESULT_OK", "RESULT_INVALID_SIZE", "RESULT_INVALID_PARAM", "RESULT_NOT_BLOCK_ALIGNED",
    "RESULT_CRYPTO_EXCEPTION", "version", "result_text", "library_path",
    "aes_encrypt", "aes_decrypt", "aes_decrypt_exact", "des_encrypt", "des_decrypt",
    "aes128_encrypt", "aes128_decrypt", "md5", "sha1", "Md5Stream", "Sha1Stream",
    "crc16", "crc16_update", "base64_encode", "base64_decode", "RsaKey",
]

RESULT_OK = 0
RESULT_INVALID_SIZE = -10000
RESULT_INVALID_PARAM = -10001
RESULT_NOT_BLOCK_ALIGNED = -10014
RESULT_CRYPTO_EXCEPTION = -99999


class AesMode(enum.IntEnum):
    ECB = 0
    CBC = 1
    CFB = 2
    OFB = 3


class AesPadding(enum.IntEnum):
    NONE = 0
    ZEROS = 1
    PKCS = 2
    ONE_AND_ZEROS = 3
    DEFAULT = 4


class DesVariant(enum.IntEnum):
    DES = 1   # single DES, 8-byte key
    DES2 = 2  # two-key triple DES, 16-byte key
    DES3 = 3  # three-key triple DES, 24-byte key


class RsaScheme(enum.IntEnum):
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


class ZelError(Exception):
    """A refusal of the library: `code` is the RESULT_* value, `text` the library's sentence for it."""

    def __init__(self, code: int, function: str = ""):
        self.code = code
        self.text = result_text(code)
        self.function = function
        super().__init__(f"{function + ': ' if function else ''}{self.text} ({code})")


# ---- Loading and declarations ----

def _candidates():
    path = os.environ.get("ZELENCRYPT_LIBRARY")
    if path:
        return [path]
    if sys.platform == "win32":
        names = ["zelencrypt.dll"]
    elif sys.platform == "darwin":
        names = ["libzelencrypt.1.dylib", "libzelencrypt.dylib"]
    else:
        names = ["libzelencrypt.so.1", "libzelencrypt.so"]
    found = ctypes.util.find_library("zelencrypt")
    return names + ([found] if found and found not in names else [])


def _load():
    errors = []
    for name in _candidates():
        try:
            return ctypes.CDLL(name), name
        except OSError as e:
            errors.append(f"{name}: {e}")
    raise OSError("cannot load the ZelEncrypt library (set ZELENCRYPT_LIBRARY to its path): " + "; ".join(errors))


_lib, library_path = _load()

_u8p = ctypes.POINTER(ctypes.c_ubyte)
_charp = ctypes.POINTER(ctypes.c_char)
_size = ctypes.c_size_t
_sizep = ctypes.POINTER(ctypes.c_size_t)
_int, _uint, _ushort = ctypes.c_int, ctypes.c_uint, ctypes.c_ushort
_voidp = ctypes.c_void_p
_out_bytes = ctypes.POINTER(_u8p)
_out_text = ctypes.POINTER(_charp)


class _Md5Ctx(ctypes.Structure):
    pass


class _Sha1Ctx(ctypes.Structure):
    pass


class _Rsa(ctypes.Structure):
    pass


class _AesCtx(ctypes.Structure):
    pass


class _DesCtx(ctypes.Structure):
    pass


_md5p, _sha1p, _rsap = ctypes.POINTER(_Md5Ctx), ctypes.POINTER(_Sha1Ctx), ctypes.POINTER(_Rsa)
_aesp, _desp = ctypes.POINTER(_AesCtx), ctypes.POINTER(_DesCtx)

# name: (restype, argtypes), in the order of ZelCInterface.h.
_DECLARATIONS = {
    "zel_version": (ctypes.c_char_p, []),
    "zel_result_text": (ctypes.c_char_p, [_int]),
    "zel_free": (None, [_voidp]),
    "zel_aes_encrypt": (_int, [_int, _int, _u8p, _voidp, _size, _out_bytes, _sizep, _sizep]),
    "zel_aes_decrypt": (_int, [_int, _int, _u8p, _voidp, _size, _size, _out_bytes, _sizep]),
    "zel_aes_decrypt_exact": (_int, [_int, _int, _u8p, _voidp, _size, _out_bytes, _sizep]),
    # The stream contexts are declared so that every call is typed; no Python API uses them yet.
    "zel_aes_encrypt_create": (_int, [_int, _int, _u8p, ctypes.POINTER(_aesp)]),
    "zel_aes_decrypt_create": (_int, [_int, _int, _u8p, _size, ctypes.POINTER(_aesp)]),
    "zel_aes_update": (_int, [_aesp, _voidp, _size, _u8p, _size, _sizep]),
    "zel_aes_final": (_int, [_aesp, _u8p, _size, _sizep, _sizep]),
    "zel_aes_free": (None, [_aesp]),
    "zel_des_encrypt": (_int, [_int, _u8p, _voidp, _size, _out_bytes, _sizep, _sizep]),
    "zel_des_decrypt": (_int, [_int, _u8p, _voidp, _size, _size, _out_bytes, _sizep]),
    "zel_des_encrypt_create": (_int, [_int, _u8p, ctypes.POINTER(_desp)]),
    "zel_des_decrypt_create": (_int, [_int, _u8p, _size, ctypes.POINTER(_desp)]),
    "zel_des_update": (_int, [_desp, _voidp, _size, _u8p, _size, _sizep]),
    "zel_des_final": (_int, [_desp, _u8p, _size, _sizep, _sizep]),
    "zel_des_free": (None, [_desp]),
    "zel_aes128_encrypt": (_int, [_u8p, _voidp, _size, _out_bytes, _sizep]),
    "zel_aes128_decrypt": (_int, [_u8p, _voidp, _size, _out_bytes, _sizep]),
    "zel_md5": (_int, [_voidp, _size, _u8p]),
    "zel_sha1": (_int, [_voidp, _size, _u8p]),
    "zel_crc16": (_ushort, [_voidp, _size]),
    "zel_crc16_update": (_ushort, [_ushort, _voidp, _size]),
    "zel_md5_create": (_int, [ctypes.POINTER(_md5p)]),
    "zel_md5_update": (_int, [_md5p, _voidp, _size]),
    "zel_md5_final": (_int, [_md5p, _u8p]),
    "zel_md5_free": (None, [_md5p]),
    "zel_sha1_create": (_int, [ctypes.POINTER(_sha1p)]),
    "zel_sha1_update": (_int, [_sha1p, _voidp, _size]),
    "zel_sha1_final": (_int, [_sha1p, _u8p]),
    "zel_sha1_free": (None, [_sha1p]),
    "zel_base64_encode": (_int, [_voidp, _size, _out_text, _sizep]),
    "zel_base64_decode": (_int, [ctypes.c_char_p, _size, _out_bytes, _sizep]),
    "zel_rsa_generate": (_int, [_uint, ctypes.POINTER(_rsap)]),
    "zel_rsa_import": (_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(_rsap)]),
    "zel_rsa_export": (_int, [_rsap, _out_text, _out_text, _out_text]),
    "zel_rsa_free": (None, [_rsap]),
    "zel_rsa_encrypt": (_int, [_rsap, _int, _voidp, _size, _out_bytes, _sizep, _sizep]),
    "zel_rsa_decrypt": (_int, [_rsap, _int, _voidp, _size, _size, _out_bytes, _sizep]),
    "zel_rsa_decrypt_exact": (_int, [_rsap, _int, _voidp, _size, _out_bytes, _sizep]),
}


def _declare():
    for name, (restype, argtypes) in _DECLARATIONS.items():
        try:
            fn = getattr(_lib, name)
        except AttributeError:
            raise OSError(f"{library_path} has no {name}: a ZelEncrypt without this C interface") from None
        fn.restype, fn.argtypes = restype, argtypes


_declare()


# ---- Helpers ----

def _check(code: int, function: str) -> None:
    if code != RESULT_OK:
        raise ZelError(code, function)


def _bytes(data) -> bytes:
    """Bytes of a bytes-like object (an int or a str is refused)."""
    if isinstance(data, bytes):
        return data
    if isinstance(data, str):
        raise TypeError("expected a bytes-like object, not str")
    return bytes(memoryview(data))


def _count(value, what: str) -> int:
    value = operator.index(value)
    if value < 0:
        raise ValueError(f"{what} must not be negative")
    return value


def _key(key, size: Optional[int], what: str):
    """A ctypes buffer of the key (None for the default key); `size` None takes any length."""
    if key is None:
        return None
    key = _bytes(key)
    if size is not None and len(key) != size:
        raise ValueError(f"{what} takes a key of {size} bytes, not {len(key)}")
    return (ctypes.c_ubyte * len(key)).from_buffer_copy(key)


def _with_output(fn, *args, extra: int = 0):
    """Calls `fn(*args, &output, &length, &extra...)`; returns the output bytes and the extras.
    The buffer goes back to zel_free whatever happens."""
    out = _u8p()
    length = _size()
    extras = [_size() for _ in range(extra)]
    try:
        _check(fn(*args, ctypes.byref(out), ctypes.byref(length), *map(ctypes.byref, extras)), fn.__name__)
        data = ctypes.string_at(out, length.value) if length.value else b""
        return (data, *(e.value for e in extras))
    finally:
        _lib.zel_free(out)


def _text(p) -> str:
    return ctypes.string_at(p).decode("ascii")


# ---- Library ----

def version() -> str:
    """The library's version, "major.minor.patch"."""
    return _lib.zel_version().decode("ascii")


def result_text(code: int) -> str:
    """The library's English sentence for a result code."""
    return _lib.zel_result_text(code).decode("utf-8", "replace")


# ---- AES-128 through Crypto++ ----

def aes_encrypt(mode: int, padding: int, data, key=None) -> Encrypted:
    """Encrypts `data` in `mode` with `padding` under the 16-byte `key` (None: the default key)."""
    data = _bytes(data)
    out, filler = _with_output(_lib.zel_aes_encrypt, mode, padding, _key(key, 16, "AES"), data, len(data), extra=1)
    return Encrypted(out, filler)


def aes_decrypt(mode: int, padding: int, data, filler_count: int, key=None) -> bytes:
    """Decrypts what aes_encrypt gave with the same mode, padding and key, given its filler count."""
    data = _bytes(data)
    return _with_output(_lib.zel_aes_decrypt, mode, padding, _key(key, 16, "AES"), data, len(data),
                        _count(filler_count, "filler_count"))[0]


def aes_decrypt_exact(mode: int, padding: int, data, key=None) -> bytes:
    """Decrypts an ECB or CBC ciphertext whose padding records the length, without a filler count."""
    data = _bytes(data)
    return _with_output(_lib.zel_aes_decrypt_exact, mode, padding, _key(key, 16, "AES"), data, len(data))[0]


# ---- DES and triple DES ----

_DES_KEY_SIZES = {DesVariant.DES: 8, DesVariant.DES2: 16, DesVariant.DES3: 24}


def _des_key(variant, key):
    size = _DES_KEY_SIZES.get(variant)
    if size is None and key is not None:
        # An unknown variant is the library's to refuse; never let it read past the key.
        key = _bytes(key).ljust(24, b"\0")
    return _key(key, size, "DES variant %d" % variant)


def des_encrypt(variant: int, data, key=None) -> Encrypted:
    """Encrypts `data` in ECB with zero filler under `variant`'s key of 8, 16 or 24 bytes (None: default)."""
    data = _bytes(data)
    out, filler = _with_output(_lib.zel_des_encrypt, variant, _des_key(variant, key), data, len(data), extra=1)
    return Encrypted(out, filler)


def des_decrypt(variant: int, data, filler_count: int, key=None) -> bytes:
    """Decrypts what des_encrypt gave, given its filler count."""
    data = _bytes(data)
    return _with_output(_lib.zel_des_decrypt, variant, _des_key(variant, key), data, len(data),
                        _count(filler_count, "filler_count"))[0]


# ---- The library's own AES-128 engine ----

def aes128_encrypt(data, key=None) -> bytes:
    """ECB under the 16-byte `key` (None: default); a partial last block is completed with zeros."""
    data = _bytes(data)
    return _with_output(_lib.zel_aes128_encrypt, _key(key, 16, "AES-128"), data, len(data))[0]


def aes128_decrypt(data, key=None) -> bytes:
    """ECB decryption, never shortened."""
    data = _bytes(data)
    return _with_output(_lib.zel_aes128_decrypt, _key(key, 16, "AES-128"), data, len(data))[0]


# ---- Digests and CRC ----

def _digest(fn, size: int, data) -> bytes:
    data = _bytes(data)
    out = (ctypes.c_ubyte * size)()
    _check(fn(data, len(data), out), fn.__name__)
    return bytes(out)


def md5(data) -> bytes:
    """MD5 of `data`, 16 bytes. Broken for collision resistance."""
    return _digest(_lib.zel_md5, 16, data)


def sha1(data) -> bytes:
    """SHA-1 of `data`, 20 bytes. Broken for collision resistance."""
    return _digest(_lib.zel_sha1, 20, data)


class _Owned:
    """A C object the library made, released once by close(), the with statement or the
    garbage collector; any use after close() raises ValueError."""

    _handle = None

    def _release(self, handle) -> None:
        raise NotImplementedError

    def _live(self):
        if not self._handle:
            raise ValueError(f"{type(self).__name__} is closed")
        return self._handle

    def close(self) -> None:
        """Releases the C object (its state overwritten first)."""
        handle, self._handle = self._handle, None
        if handle:
            self._release(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


class _Stream(_Owned):
    # The C functions of the digest (ctypes functions do not bind as methods).
    _create = _update = _final = _free = None
    _ctx_type = None
    digest_size = 0

    def __init__(self, data=b""):
        ctx = self._ctx_type()
        _check(self._create(ctypes.byref(ctx)), self._create.__name__)
        self._handle = ctx
        if data:
            self.update(data)

    def _release(self, handle) -> None:
        self._free(handle)

    def update(self, data) -> "_Stream":
        """Appends a piece of the message."""
        data = _bytes(data)
        _check(self._update(self._live(), data, len(data)), self._update.__name__)
        return self

    def final(self) -> bytes:
        """The digest of the pieces so far; the stream then starts a new message."""
        out = (ctypes.c_ubyte * self.digest_size)()
        _check(self._final(self._live(), out), self._final.__name__)
        return bytes(out)


class Md5Stream(_Stream):
    """Incremental MD5: update() pieces, final() for the digest. A context manager."""
    _create, _update = _lib.zel_md5_create, _lib.zel_md5_update
    _final, _free = _lib.zel_md5_final, _lib.zel_md5_free
    _ctx_type = _md5p
    digest_size = 16


class Sha1Stream(_Stream):
    """Incremental SHA-1: update() pieces, final() for the digest. A context manager."""
    _create, _update = _lib.zel_sha1_create, _lib.zel_sha1_update
    _final, _free = _lib.zel_sha1_final, _lib.zel_sha1_free
    _ctx_type = _sha1p
    digest_size = 20


def crc16(data) -> int:
    """CRC-16/XMODEM of `data`."""
    data = _bytes(data)
    return _lib.zel_crc16(data, len(data))


def crc16_update(crc: int, data) -> int:
    """Continues a CRC-16/XMODEM: crc16_update(crc16(a), b) == crc16(a + b)."""
    crc = operator.index(crc)
    if not 0 <= crc <= 0xFFFF:
        raise ValueError("a CRC-16 is 0 to 0xFFFF")
    data = _bytes(data)
    return _lib.zel_crc16_update(crc, data, len(data))


# ---- Base64 ----

def base64_encode(data) -> str:
    """The Base64 text of `data` (RFC 4648 alphabet, "=" padding, no line breaks)."""
    data = _bytes(data)
    out = _charp()
    length = _size()
    try:
        _check(_lib.zel_base64_encode(data, len(data), ctypes.byref(out), ctypes.byref(length)), "zel_base64_encode")
        return ctypes.string_at(out, length.value).decode("ascii")
    finally:
        _lib.zel_free(out)


def base64_decode(text: Union[str, bytes]) -> bytes:
    """Decodes strictly: a multiple of 4 characters of the alphabet, "=" only as the last one or two."""
    text = text.encode("utf-8") if isinstance(text, str) else _bytes(text)
    return _with_output(_lib.zel_base64_decode, text, len(text))[0]


# ---- RSA ----

def _component(value) -> Optional[bytes]:
    if value is None:
        return None
    if isinstance(value, str):
        return value.encode("ascii")
    if isinstance(value, bytes):
        return value
    return str(operator.index(value)).encode("ascii")


class RsaKey(_Owned):
    """An RSA key (RSAES-OAEP-SHA1 and RSAES-PKCS1-v1_5 over data of any length, in chunks).

    One thread at a time per key. close() (or the with statement) releases the C key."""

    def __init__(self, handle):
        self._handle = handle

    @classmethod
    def generate(cls, bits: int) -> "RsaKey":
        """A new key of `bits` bits, e = 17."""
        handle = _rsap()
        _check(_lib.zel_rsa_generate(_count(bits, "bits"), ctypes.byref(handle)), "zel_rsa_generate")
        return cls(handle)

    @classmethod
    def import_key(cls, n, e, d=None) -> "RsaKey":
        """A key from its components: ints, or texts as the library reads them ("0x..." hex,
        decimal, ...); d None gives a public key, which encrypts only."""
        handle = _rsap()
        _check(_lib.zel_rsa_import(_component(n), _component(e), _component(d), ctypes.byref(handle)),
               "zel_rsa_import")
        return cls(handle)

    def _release(self, handle) -> None:
        _lib.zel_rsa_free(handle)

    def export(self) -> RsaComponents:
        """n, e and d as ints."""
        texts = [_charp() for _ in range(3)]
        try:
            _check(_lib.zel_rsa_export(self._live(), *map(ctypes.byref, texts)), "zel_rsa_export")
            return RsaComponents(*(int(_text(t)) for t in texts))
        finally:
            for t in texts:
                _lib.zel_free(t)

    def encrypt(self, scheme: int, data) -> Encrypted:
        """Encrypts `data` under `scheme` in chunks; fresh random padding every time."""
        data = _bytes(data)
        out, filler = _with_output(_lib.zel_rsa_encrypt, self._live(), scheme, data, len(data), extra=1)
        return Encrypted(out, filler)

    def decrypt(self, scheme: int, data, filler_count: int) -> bytes:
        """Decrypts what encrypt gave under `scheme`, given its filler count."""
        data = _bytes(data)
        return _with_output(_lib.zel_rsa_decrypt, self._live(), scheme, data, len(data),
                            _count(filler_count, "filler_count"))[0]

    def decrypt_exact(self, scheme: int, data) -> bytes:
        """Decrypts block by block, each giving back exactly its message; no filler count."""
        data = _bytes(data)
        return _with_output(_lib.zel_rsa_decrypt_exact, self._live(), scheme, data, len(data))[0]

