"""The package itself: the library it loaded, the C interface it covers, errors, input types,
every returned buffer released, and calls from many threads."""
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


def header_functions():
    """The names of every function the C header exports."""
    with open(HEADER) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    return set(re.findall(r"ZEL_API\s+[^;(]*?\b(zel_\w+)\s*\(", text))


def test_the_module_offers_every_function_of_the_c_interface():
    native = os.path.join(os.path.dirname(__file__), "..", "native")
    used = set()
    for name in os.listdir(native):
        with open(os.path.join(native, name)) as f:
            code = re.sub(r"//[^\n]*|/\*.*?\*/", "", f.read(), flags=re.S)
            used |= set(re.findall(r"\b(zel_\w+)\b", code))
    exported = header_functions()
    assert len(exported) > 20, "the header was not read"
    # base64_encode writes its text straight into the str, through CZelBase64's raw routine.
    assert exported - used == {"zel_base64_encode"}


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


def test_library_path_is_the_loaded_library():
    assert z.library_path and os.path.isfile(z.library_path)
    assert os.path.basename(z.library_path).startswith(("libzelencrypt", "zelencrypt"))


def test_package_without_its_compiled_module_says_how_to_get_it():
    # The source folder holds the .py files only.
    source = os.path.join(os.path.dirname(__file__), "..")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    p = subprocess.run([sys.executable, "-c", "import sys; sys.path.insert(0, sys.argv[1]); import zelencrypt", source],
                       env=env, capture_output=True, text=True, cwd=source, timeout=60)
    assert p.returncode != 0
    assert "ImportError" in p.stderr and "pip install" in p.stderr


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
        z.aes_encrypt(z.AesMode.ECB, z.AesPadding.NONE, b"data")
    err = e.value
    assert isinstance(err, z.Error) and isinstance(err, ValueError) and z.ZelError is z.Error
    assert err.code == z.RESULT_NOT_BLOCK_ALIGNED
    assert err.text == z.result_text(z.RESULT_NOT_BLOCK_ALIGNED)
    assert err.function == "zel_aes_encrypt"
    assert err.text in str(err) and str(z.RESULT_NOT_BLOCK_ALIGNED) in str(err)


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


# Every call that gets a buffer from the library gives it back: 150 calls with 2 MiB of
# output each would hold 300 MiB if one leaked. (The sanitizer build keeps its quarantine
# of freed memory small for this.) DES takes the AES calls' path at a tenth of the speed.
def _rsa_round_trip():
    with z.RsaKey.generate(512) as key:
        ct = key.encrypt(z.RsaScheme.OAEP, b"abc")
        key.decrypt(z.RsaScheme.OAEP, ct.data, ct.filler_count)
        key.decrypt_exact(z.RsaScheme.OAEP, ct.data)
        key.export()


MIB = bytes(2 << 20)
BUFFER_CALLS = [
    ("aes", lambda: z.aes_decrypt(z.AesMode.CBC, z.AesPadding.NONE, z.aes_encrypt(
        z.AesMode.CBC, z.AesPadding.NONE, MIB).data, 0), 150),
    ("aes_decrypt_exact", lambda: z.aes_decrypt_exact(
        z.AesMode.ECB, z.AesPadding.PKCS, z.aes_encrypt(z.AesMode.ECB, z.AesPadding.PKCS, MIB).data), 150),
    ("aes128", lambda: z.aes128_decrypt(z.aes128_encrypt(MIB)), 150),
    ("base64", lambda: z.base64_decode(z.base64_encode(MIB)), 150),
    ("rsa", _rsa_round_trip, 200),
]


def _resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc/self/statm")
@pytest.mark.parametrize("name, call, times", BUFFER_CALLS, ids=[c[0] for c in BUFFER_CALLS])
def test_every_returned_buffer_is_released(name, call, times):
    call()
    before = _resident_bytes()
    for _ in range(times):
        call()
    assert _resident_bytes() - before < 160 << 20


def test_stateless_calls_on_many_threads_at_once():
    # Inputs of 2 KiB and more are ciphered without the interpreter lock, so these overlap.
    def work(i):
        data = pattern(100 + 40 * i, seed=i)
        ct = z.aes_encrypt(z.AesMode.CBC, z.AesPadding.PKCS, data, key=bytes(16))
        return (z.aes_decrypt(z.AesMode.CBC, z.AesPadding.PKCS, ct.data, ct.filler_count, key=bytes(16)),
                z.sha1(data), z.base64_decode(z.base64_encode(data)), z.des_encrypt(z.DesVariant.DES3, data).data)

    expected = [work(i) for i in range(64)]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(work, range(64))) == expected
    assert all(r[0] == pattern(100 + 40 * i, seed=i) and r[2] == r[0] for i, r in enumerate(expected))


def test_errors_survive_pickling():
    # concurrent.futures' process pools send exceptions back pickled.
    import pickle
    with pytest.raises(z.Error) as e:
        z.base64_decode("ab!c")
    copy = pickle.loads(pickle.dumps(e.value))
    assert (type(copy), copy.code, copy.function, copy.text, str(copy)) == \
        (z.Error, e.value.code, e.value.function, e.value.text, str(e.value))
    finalized = pickle.loads(pickle.dumps(z.AlreadyFinalized()))
    assert type(finalized) is z.AlreadyFinalized and str(finalized) == str(z.AlreadyFinalized())
