"""The module itself: loading, declarations against the header, errors, input types, every
returned buffer going back to zel_free, and calls from many threads."""
import ctypes
import hashlib
from concurrent.futures import ThreadPoolExecutor
import os
import re
import subprocess
import sys

import pytest

import zelencrypt as z
from common import pattern

HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "include", "zelencrypt", "ZelCInterface.h")
CODES = [z.RESULT_OK, z.RESULT_INVALID_SIZE, z.RESULT_INVALID_PARAM, z.RESULT_NOT_BLOCK_ALIGNED,
         z.RESULT_CRYPTO_EXCEPTION]


def canonical_c(decl, named):
    """ "const unsigned char digest[16]" -> "unsigned char*": the type, without const and name."""
    pointers = decl.count("*") + decl.count("[")
    words = re.sub(r"\[\d*\]|\*|\bconst\b", " ", decl).split()
    return " ".join(words[:-1] if named else words) + "*" * pointers


CTYPES = {ctypes.c_int: "int", ctypes.c_uint: "unsigned", ctypes.c_ushort: "unsigned short",
          ctypes.c_size_t: "size_t", ctypes.c_ubyte: "unsigned char", ctypes.c_char: "char",
          ctypes.c_char_p: "char*", ctypes.c_void_p: "void*", None: "void",
          z._Md5Ctx: "zel_md5_ctx", z._Sha1Ctx: "zel_sha1_ctx", z._Rsa: "zel_rsa",
          z._AesCtx: "zel_aes_ctx", z._DesCtx: "zel_des_ctx"}


def canonical_ctypes(t):
    if t in CTYPES:
        return CTYPES[t]
    return canonical_ctypes(t._type_) + "*"  # a ctypes.POINTER


def header_functions():
    """{name: (return type, [parameter types])} of every function the C header exports."""
    with open(HEADER) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    found = {}
    for restype, name, params in re.findall(r"ZEL_API\s+([^;(]*?)\s*\b(zel_\w+)\s*\(([^)]*)\)\s*;", text):
        params = [] if params.strip() in ("", "void") else params.split(",")
        found[name] = (canonical_c(restype, False), [canonical_c(p, True) for p in params])
    return found


def test_every_header_function_is_declared_with_its_types():
    exported = header_functions()
    assert len(exported) > 20, "the header was not read"
    declared = {name: (canonical_ctypes(restype), [canonical_ctypes(a) for a in argtypes])
                for name, (restype, argtypes) in z._DECLARATIONS.items()}
    assert declared == exported


def test_result_codes_match_the_header():
    with open(HEADER) as f:
        text = f.read()
    for name in ("RESULT_OK", "RESULT_INVALID_SIZE", "RESULT_INVALID_PARAM", "RESULT_NOT_BLOCK_ALIGNED",
                 "RESULT_CRYPTO_EXCEPTION"):
        value = re.search(r"#define %s \(?(-?\d+)\)?" % name, text).group(1)
        assert getattr(z, name) == int(value), name


@pytest.mark.parametrize("enum, prefix", [(z.AesMode, "ZEL_AES_"), (z.AesPadding, "ZEL_AES_"),
                                          (z.DesVariant, "ZEL_"), (z.RsaScheme, "ZEL_RSA_")])
def test_enumerations_match_the_header(enum, prefix):
    with open(HEADER) as f:
        defines = dict(re.findall(r"#define (ZEL_\w+) (-?\d+)", f.read()))
    for member in enum:
        name = prefix + member.name + ("_PADDING" if enum is z.AesPadding else "")
        name = name.replace("ZEL_AES_NONE_PADDING", "ZEL_AES_NO_PADDING")
        assert int(defines[name]) == member.value, name


def test_version():
    v = z.version()
    assert re.fullmatch(r"\d+\.\d+\.\d+", v), v
    if os.environ.get("ZEL_VERSION"):
        assert v == os.environ["ZEL_VERSION"]


def test_library_comes_from_the_environment():
    if os.environ.get("ZELENCRYPT_LIBRARY"):
        assert z.library_path == os.environ["ZELENCRYPT_LIBRARY"]


def test_unloadable_library_names_the_variable():
    env = dict(os.environ, ZELENCRYPT_LIBRARY=os.path.join(os.path.dirname(__file__), "no-such-library.so"))
    p = subprocess.run([sys.executable, "-c", "import zelencrypt"], env=env, capture_output=True, text=True,
                       cwd=os.path.join(os.path.dirname(__file__), ".."), timeout=60)
    assert p.returncode != 0
    assert "ZELENCRYPT_LIBRARY" in p.stderr and "no-such-library.so" in p.stderr


def test_result_texts_are_distinct_sentences():
    texts = [z.result_text(c) for c in CODES]
    assert all(t.strip() for t in texts)
    assert len(set(texts)) == len(CODES)


@pytest.mark.parametrize("code", [1, -1, -10002, 12345, -(2 ** 31)])
def test_unknown_codes_have_a_sentence_of_their_own(code):
    text = z.result_text(code)
    assert text.strip()
    assert text not in [z.result_text(c) for c in CODES]


def test_error_carries_code_and_sentence():
    with pytest.raises(z.ZelError) as e:
        z.aes_encrypt(99, z.AesPadding.PKCS, b"data")
    err = e.value
    assert err.code == z.RESULT_INVALID_PARAM
    assert err.text == z.result_text(z.RESULT_INVALID_PARAM)
    assert err.function == "zel_aes_encrypt"
    assert err.text in str(err) and str(z.RESULT_INVALID_PARAM) in str(err)


@pytest.mark.parametrize("make", [bytes, bytearray, memoryview, lambda b: memoryview(b"xx" + b + b"yy")[2:-2]])
def test_any_bytes_like_input(make):
    data = pattern(70)
    assert z.md5(make(data)) == hashlib.md5(data).digest()
    assert z.base64_encode(make(data)) == z.base64_encode(data)
    assert z.aes_encrypt(z.AesMode.CBC, z.AesPadding.PKCS, make(data), key=make(bytes(16))) == \
        z.aes_encrypt(z.AesMode.CBC, z.AesPadding.PKCS, data, key=bytes(16))


@pytest.mark.parametrize("bad", ["text", 5, None])
def test_non_bytes_input_is_refused(bad):
    with pytest.raises(TypeError):
        z.sha1(bad)


# Every call that gets a buffer from the library, and how many non-null buffers it gets.
def _rsa_export():
    with z.RsaKey.generate(512) as key:
        key.export()


def _rsa_round_trip():
    with z.RsaKey.generate(512) as key:
        ct = key.encrypt(z.RsaScheme.OAEP, b"abc")
        key.decrypt(z.RsaScheme.OAEP, ct.data, ct.filler_count)
        key.decrypt_exact(z.RsaScheme.OAEP, ct.data)


BUFFER_CALLS = [
    ("aes_encrypt", lambda: z.aes_encrypt(z.AesMode.ECB, z.AesPadding.PKCS, b"abc"), 1),
    ("aes_decrypt", lambda: z.aes_decrypt(z.AesMode.ECB, z.AesPadding.NONE, bytes(16), 0), 1),
    ("aes_decrypt_exact", lambda: z.aes_decrypt_exact(
        z.AesMode.ECB, z.AesPadding.PKCS, z.aes_encrypt(z.AesMode.ECB, z.AesPadding.PKCS, b"a").data), 2),
    ("des", lambda: z.des_decrypt(z.DesVariant.DES3, z.des_encrypt(z.DesVariant.DES3, b"abc").data, 5), 2),
    ("aes128", lambda: z.aes128_decrypt(z.aes128_encrypt(b"abc")), 2),
    ("base64", lambda: z.base64_decode(z.base64_encode(b"abc")), 2),
    ("rsa_export", _rsa_export, 3),
    ("rsa_round_trip", _rsa_round_trip, 3),
    # Refused calls: zel_free still runs, with nothing to release.
    ("aes_refused", lambda: pytest.raises(z.ZelError, z.aes_encrypt, 7, 0, b"abc"), 0),
    ("base64_refused", lambda: pytest.raises(z.ZelError, z.base64_decode, "A==="), 0),
    ("rsa_decrypt_refused", lambda: pytest.raises(z.ZelError, _rsa_decrypt_garbage), 0),
]


def _rsa_decrypt_garbage():
    with z.RsaKey.generate(512) as key:
        key.decrypt_exact(z.RsaScheme.OAEP, b"\xff" * 64)


@pytest.mark.parametrize("name, call, buffers", BUFFER_CALLS, ids=[c[0] for c in BUFFER_CALLS])
def test_every_returned_buffer_goes_back_to_zel_free(monkeypatch, name, call, buffers):
    real = z._lib.zel_free
    freed = []

    def recording_free(p):
        freed.append(ctypes.cast(p, ctypes.c_void_p).value)
        real(p)

    monkeypatch.setattr(z._lib, "zel_free", recording_free)
    call()
    released = [p for p in freed if p]
    assert len(released) == buffers
    assert freed, "zel_free was not called"


def test_stateless_calls_on_many_threads_at_once():
    # ctypes lets go of the interpreter lock during each call, so these really overlap.
    def work(i):
        data = pattern(100 + i, seed=i)
        ct = z.aes_encrypt(z.AesMode.CBC, z.AesPadding.PKCS, data, key=bytes(16))
        return (z.aes_decrypt(z.AesMode.CBC, z.AesPadding.PKCS, ct.data, ct.filler_count, key=bytes(16)),
                z.sha1(data), z.base64_decode(z.base64_encode(data)), z.des_encrypt(z.DesVariant.DES3, data).data)

    expected = [work(i) for i in range(64)]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(work, range(64))) == expected
    assert all(r[0] == pattern(100 + i, seed=i) and r[2] == r[0] for i, r in enumerate(expected))
