"""Data read in place through the buffer protocol: every bytes-like form gives what bytes give,
a non-contiguous buffer is refused, no copy of a large input is made (tracemalloc), large
calls let other threads run, and a hash object or cipher context shared by threads stays
whole. No timing is measured anywhere."""
import array
import hashlib
import itertools
import mmap
import sys
import threading
import tracemalloc

import pytest

import zelencrypt as z
from common import pattern

M, P, V, S = z.AesMode, z.AesPadding, z.DesVariant, z.RsaScheme
KEY = bytes((5 * i + 9) & 0xFF for i in range(16))
DES_KEY = bytes((3 * i + 1) & 0xFF for i in range(24))
# Lengths that are multiples of 4 (array.array('I')) and of the cipher blocks; one above
# 2048 bytes, where the calls let go of the interpreter lock.
LENGTHS = [64, 4112]

_rsa = []


def rsa_key():
    if not _rsa:
        _rsa.append(z.RsaKey.generate(512))
    return _rsa[0]


def streamed(ctx, data):
    return ctx.update(data) + ctx.finalize()


def streamed_into(ctx, data, block):
    buf = bytearray(memoryview(data).nbytes + block - 1)
    written = ctx.update_into(data, buf)
    return bytes(buf[:written]) + ctx.finalize()


def rsa_round_trip(data):
    ct = rsa_key().encrypt(S.OAEP, data)
    return rsa_key().decrypt(S.OAEP, ct.data, ct.filler_count)


def ciphertext(data):
    return z.aes_encrypt(M.CBC, P.PKCS, data, key=KEY).data


# name: (the input the call takes, made from n pattern bytes; the call)
CALLS = {
    "md5": (None, z.md5),
    "sha1": (None, z.sha1),
    "crc16": (None, z.crc16),
    "crc16_update": (None, lambda d: z.crc16_update(0x1D0F, d)),
    "MD5": (None, lambda d: z.MD5(d).digest()),
    "SHA1.update": (None, lambda d: (lambda h: (h.update(d), h.digest()))(z.SHA1())[1]),
    "new": (None, lambda d: z.new("sha1", d).hexdigest()),
    "Md5Stream": (None, lambda d: z.Md5Stream(d).final()),
    "Sha1Stream.update": (None, lambda d: z.Sha1Stream().update(d).final()),
    "base64_encode": (None, z.base64_encode),
    "base64_decode": (lambda d: z.base64_encode(d[:len(d) * 3 // 4]).encode(), z.base64_decode),
    "aes_encrypt": (None, lambda d: z.aes_encrypt(M.CBC, P.PKCS, d, key=KEY)),
    "aes_encrypt-key": (lambda d: KEY, lambda k: z.aes_encrypt(M.CBC, P.PKCS, b"data", key=k)),
    "aes_decrypt": (ciphertext, lambda d: z.aes_decrypt(M.CBC, P.PKCS, d, 16, key=KEY)),
    "aes_decrypt_exact": (ciphertext, lambda d: z.aes_decrypt_exact(M.CBC, P.PKCS, d, key=KEY)),
    "des_encrypt": (None, lambda d: z.des_encrypt(V.DES3, d, key=DES_KEY)),
    "des_decrypt": (None, lambda d: z.des_decrypt(V.DES3, d, 3, key=DES_KEY)),
    "des-key": (lambda d: DES_KEY, lambda k: z.des_encrypt(V.DES3, b"data", key=k)),
    "aes128_encrypt": (None, lambda d: z.aes128_encrypt(d, key=KEY)),
    "aes128_decrypt": (None, lambda d: z.aes128_decrypt(d)),
    "encryptor.update": (None, lambda d: streamed(z.AES(M.CFB, P.NONE, KEY).encryptor(), d)),
    "encryptor.update_into": (None, lambda d: streamed_into(z.AES(M.CBC, P.ZEROS, KEY).encryptor(), d, 16)),
    "decryptor.update": (ciphertext, lambda d: streamed(z.AES(M.CBC, P.PKCS, KEY).decryptor(), d)),
    "des.update_into": (None, lambda d: streamed_into(z.DES(V.DES2, DES_KEY[:16]).encryptor(), d, 8)),
    "AES-key": (lambda d: KEY, lambda k: streamed(z.AES(M.OFB, P.NONE, k).encryptor(), b"data")),
    "RsaKey.encrypt": (None, rsa_round_trip),
    "RsaKey.decrypt_exact": (lambda d: rsa_key().encrypt(S.PKCS1V15, d).data,
                             lambda d: rsa_key().decrypt_exact(S.PKCS1V15, d)),
}


def numpy():
    return pytest.importorskip("numpy", reason="numpy is not installed: its arrays are not checked")


def via_mmap(b):
    m = mmap.mmap(-1, max(len(b), 1))
    m.write(b)
    return m if len(b) == len(m) else memoryview(m)[:len(b)]


def with_offset(b):
    return memoryview(b"\x01\x02\x03" + b + b"tail")[3:3 + len(b)]


FORMS = {
    "bytearray": bytearray,
    "memoryview": memoryview,
    "memoryview-slice": with_offset,
    "memoryview-bytearray-slice": lambda b: memoryview(bytearray(b"ab" + b))[2:],
    "memoryview-cast-I": lambda b: memoryview(b).cast("I"),
    "memoryview-2d": lambda b: memoryview(b).cast("B", [4, len(b) // 4]),
    "array-I": lambda b: array.array("I", b),
    "array-B": lambda b: array.array("B", b),
    "mmap": via_mmap,
    "numpy-uint8": lambda b: numpy().frombuffer(b, dtype=numpy().uint8).copy(),
    "numpy-uint32": lambda b: numpy().frombuffer(b, dtype="<u4").copy(),
    "numpy-2d": lambda b: numpy().frombuffer(b, dtype=numpy().uint8).reshape(4, -1).copy(),
    "numpy-slice": lambda b: numpy().frombuffer(b"\x00" * 8 + b, dtype=numpy().uint8)[8:],
    "numpy-readonly": lambda b: numpy().frombuffer(b, dtype=numpy().uint8),
}


@pytest.mark.parametrize("form", list(FORMS))
@pytest.mark.parametrize("name", list(CALLS))
def test_every_buffer_form_gives_what_bytes_give(name, form):
    make_input, call = CALLS[name]
    for n in LENGTHS:
        data = pattern(n, seed=n)
        data = make_input(data) if make_input else data
        expected = call(data)
        if name.startswith("RsaKey.encrypt"):
            assert expected == data
        obj = FORMS[form](data)
        try:
            assert call(obj) == expected, n
        finally:
            del obj


# Buffers whose bytes are not one contiguous run.
def strided(n):
    return memoryview(bytes(2 * n))[::2]


NON_CONTIGUOUS = {"memoryview[::2]": strided, "memoryview[::-1]": lambda n: memoryview(bytes(n))[::-1],
                  "memoryview-I[::2]": lambda n: memoryview(bytes(2 * n)).cast("I")[::2]}


@pytest.mark.parametrize("form", list(NON_CONTIGUOUS))
@pytest.mark.parametrize("name", list(CALLS))
def test_non_contiguous_buffer_is_refused(name, form):
    make_input, call = CALLS[name]
    n = len(make_input(pattern(64))) if make_input else 64
    with pytest.raises(BufferError):
        call(NON_CONTIGUOUS[form](n))


@pytest.mark.parametrize("name", list(CALLS))
def test_strided_numpy_array_is_refused_as_hashlib_refuses_it(name):
    np = numpy()
    make_input, call = CALLS[name]
    n = len(make_input(pattern(64))) if make_input else 64
    arrays = [np.zeros(2 * n, dtype=np.uint8)[::2], np.zeros((n // 4, 8), dtype=np.uint8)[:, :4],
              np.zeros((4, n // 4), dtype=np.uint8, order="F")]
    for a in arrays:
        with pytest.raises(Exception) as by_hashlib:
            hashlib.md5(a)
        with pytest.raises(type(by_hashlib.value)):
            call(a)


def test_update_into_takes_any_writable_contiguous_buffer():
    data = pattern(100, seed=2)
    expected = z.aes_encrypt(M.OFB, P.NONE, data, key=KEY).data
    try:
        import numpy as np
    except ImportError:  # the other buffers are checked all the same
        np = None
    buffers = [bytearray(115), memoryview(bytearray(120))[2:117], array.array("B", bytes(115)), mmap.mmap(-1, 115)]
    if np is not None:
        buffers += [np.zeros(115, dtype=np.uint8), np.zeros(40, dtype=np.uint32)]
    for buf in buffers:
        ctx = z.AES(M.OFB, P.NONE, KEY).encryptor()
        written = ctx.update_into(data, buf)
        assert bytes(memoryview(buf).cast("B")[:written]) + ctx.finalize() == expected, type(buf)
    for buf in (memoryview(bytearray(240))[::2], memoryview(bytearray(240))[::-1]):
        with pytest.raises(BufferError):
            z.AES(M.OFB, P.NONE, KEY).encryptor().update_into(data, buf)


# ---- No copy of the input ----

BIG = 64 << 20


@pytest.fixture(scope="module")
def big():
    data = bytearray(BIG)
    data[::4096] = bytes(range(256)) * (BIG // 4096 // 256)
    return data


def no_copy_calls(out):
    return {
        "md5": z.md5, "sha1": z.sha1, "crc16": z.crc16, "crc16_update": lambda d: z.crc16_update(7, d),
        "MD5": z.MD5, "SHA1.update": z.SHA1().update, "new.update": z.new("md5").update,
        "Sha1Stream.update": z.Sha1Stream().update,
        "aes.update_into": lambda d: z.AES(M.ECB, P.NONE, KEY).encryptor().update_into(d, out),
        "aes-decryptor.update_into": lambda d: z.AES(M.CBC, P.PKCS, KEY).decryptor().update_into(d, out),
        "aes-cfb.update_into": lambda d: z.AES(M.CFB, P.ZEROS, KEY).encryptor().update_into(d, out),
    }


NO_COPY = list(no_copy_calls(None))


@pytest.mark.parametrize("name", NO_COPY)
def test_large_input_is_not_copied(big, name):
    out = bytearray(BIG + 15)
    call = no_copy_calls(out)[name]
    for form in (bytes(big), big, memoryview(big)[16:BIG - 16]):
        tracemalloc.start()
        try:
            call(form)
            peak = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
        assert peak < BIG // 64, f"{type(form).__name__}: {peak} bytes allocated during the call"


# ---- Other threads run during a large call ----

def ran_alongside(call, tries=50):
    """Whether another thread ran while `call()` was in the library, told without timing:
    with a switch interval longer than any call, the interpreter never takes the lock
    away from this thread by itself, so a thread woken before the calls can only run while
    a call has let go of the lock. The call is repeated until that thread has run (a busy
    machine may not wake it during the first), at most `tries` times."""
    in_call, seen = [False], []
    woken = threading.Event()

    def observer():
        woken.wait()
        seen.append(in_call[0])

    previous = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    try:
        t = threading.Thread(target=observer)
        t.start()  # the observer runs up to woken.wait() before this returns
        in_call[0] = True
        woken.set()
        for _ in range(tries):
            call()
            if seen:
                break
        in_call[0] = False
        t.join()
    finally:
        sys.setswitchinterval(previous)
    return seen == [True]


LARGE = 16 << 20


def gil_calls(data):
    return {
        "md5": lambda: z.md5(data), "sha1": lambda: z.sha1(data), "crc16": lambda: z.crc16(data),
        "crc16_update": lambda: z.crc16_update(1, data), "MD5.update": lambda: z.MD5().update(data),
        "SHA1": lambda: z.SHA1(data), "Md5Stream.update": lambda: z.Md5Stream().update(data),
        "base64_encode": lambda: z.base64_encode(data),
        "base64_decode": lambda: z.base64_decode(data),  # all "A": a valid text
        "aes_encrypt": lambda: z.aes_encrypt(M.CBC, P.PKCS, data, key=KEY),
        "aes_decrypt": lambda: z.aes_decrypt(M.CBC, P.NONE, data, 0, key=KEY),
        "aes128_encrypt": lambda: z.aes128_encrypt(data),
        "des_encrypt": lambda: z.des_encrypt(V.DES, data[:LARGE // 8]),
        "aes.update": lambda: z.AES(M.OFB, P.NONE, KEY).encryptor().update(data),
        "aes.update_into": lambda: z.AES(M.ECB, P.NONE).encryptor().update_into(data, bytearray(LARGE + 15)),
        "des.update": lambda: z.DES(V.DES3, DES_KEY).decryptor().update(data[:LARGE // 16]),
    }


@pytest.fixture(scope="module")
def large():
    return b"A" * LARGE


@pytest.mark.parametrize("name", list(gil_calls(b"")))
def test_large_call_lets_other_threads_run(large, name):
    assert ran_alongside(gil_calls(large)[name]), f"{name} kept the interpreter lock all along"


def test_observer_does_not_see_a_call_that_keeps_the_lock():
    # The method itself: a call that keeps the lock is told apart, however often repeated.
    assert not ran_alongside(lambda: sum(range(20_000)))


# ---- One object, several threads ----

def run_threads(targets):
    barrier = threading.Barrier(len(targets))
    errors = []

    def wrap(target):
        def run():
            barrier.wait()
            try:
                target()
            except BaseException as e:  # reported below, in the test's thread
                errors.append(e)
        return run

    threads = [threading.Thread(target=wrap(t)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return errors


def orderings(chunks):
    """Every order of every subset of `chunks`, as tuples of indices."""
    return [p for r in range(len(chunks) + 1) for p in itertools.permutations(range(len(chunks)), r)]


@pytest.mark.parametrize("cls, ref", [(z.MD5, hashlib.md5), (z.SHA1, hashlib.sha1)], ids=["MD5", "SHA1"])
def test_hash_object_shared_by_threads(cls, ref):
    chunks = [pattern(300_000 + 7 * i, seed=i) for i in range(3)]
    prefixes = {ref(b"".join(chunks[i] for i in p)).digest() for p in orderings(chunks)}
    finals = {ref(b"".join(chunks[i] for i in p)).digest() for p in itertools.permutations(range(3))}
    for _ in range(8):
        h = cls()
        seen, copies = [], []

        def reader():
            for _ in range(20):
                seen.append(h.digest())
                copies.append(h.copy())

        assert run_threads([lambda c=c: h.update(c) for c in chunks] + [reader]) == []
        assert h.digest() in finals
        assert set(seen) <= prefixes
        assert {c.digest() for c in copies} <= prefixes


@pytest.mark.parametrize("direction", ["encryptor", "decryptor"])
def test_cipher_context_shared_by_threads(direction):
    # Whole blocks, so that every order of the pieces is a message of its own.
    chunks = [pattern(48_000 + 16 * i, seed=i) for i in range(3)]
    if direction == "decryptor":
        chunks = [z.aes_encrypt(M.ECB, P.NONE, c, key=KEY).data for c in chunks]

    def expected(order):
        data = b"".join(chunks[i] for i in order)
        if direction == "encryptor":
            return z.aes_encrypt(M.CBC, P.PKCS, data, key=KEY).data
        return z.aes_decrypt(M.CBC, P.NONE, data, 0, key=KEY)

    for round_ in range(6):
        cipher = z.AES(M.CBC, P.PKCS if direction == "encryptor" else P.NONE, KEY)
        ctx = getattr(cipher, direction)()
        outputs, late = {}, []

        def update(i):
            try:
                if i % 2:
                    outputs[i] = ctx.update(chunks[i])
                else:
                    buf = bytearray(len(chunks[i]) + 15)
                    outputs[i] = bytes(buf[:ctx.update_into(chunks[i], buf)])
            except z.AlreadyFinalized:
                late.append(i)

        final = []
        targets = [lambda i=i: update(i) for i in range(3)]
        if round_ % 2 and direction == "encryptor":
            # finalize() racing the updates: each update comes before it, or is refused.
            targets.append(lambda: final.append(ctx.finalize()))
        assert run_threads(targets) == []
        if not final:
            final.append(ctx.finalize())
        assert sorted(list(outputs) + late) == [0, 1, 2]
        matches = [order for order in orderings(chunks) if set(order) == set(outputs)
                   and b"".join(outputs[i] for i in order) + final[0] == expected(order)]
        assert matches, "the outputs are no order of the pieces"


def while_running(call, other):
    """Runs call() on another thread and other() on this one once call() has let go of the
    interpreter lock (or has ended, if it keeps it): with a switch interval longer than any
    call, the other thread only gives the lock back inside the library. Returns both results
    (an exception raised counts as the result)."""
    results = {}

    def work():
        try:
            results["call"] = call()
        except Exception as e:
            results["call"] = e

    previous = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    try:
        t = threading.Thread(target=work)
        t.start()
        try:
            results["other"] = other()
        except Exception as e:
            results["other"] = e
        t.join()
    finally:
        sys.setswitchinterval(previous)
    return results["call"], results["other"]


FINALIZE_RACES = [
    ("AES-CBC-PKCS", lambda key: z.AES(M.CBC, P.PKCS, key), KEY,
     lambda d: z.aes_encrypt(M.CBC, P.PKCS, d, key=KEY).data),
    ("DES3", lambda key: z.DES(V.DES3, key), DES_KEY, lambda d: z.des_encrypt(V.DES3, d, key=DES_KEY).data),
]


@pytest.mark.parametrize("name, make, key, oneshot", FINALIZE_RACES, ids=[r[0] for r in FINALIZE_RACES])
def test_finalize_while_an_update_runs(name, make, key, oneshot):
    # The update comes before the finalize, or is refused: never consumed by a context that
    # has already ended its message. Several rounds: a busy machine may not run this thread
    # during the first update.
    data = bytes(range(256)) * (16384 if name.startswith("AES") else 1024)
    for _ in range(10):
        ctx = make(key).encryptor()
        update, final = while_running(lambda: ctx.update(data), ctx.finalize)
        if isinstance(update, z.AlreadyFinalized):
            # Finalized first: the message was empty.
            try:
                empty = oneshot(b"")
            except z.Error:
                assert isinstance(final, z.Error), final
            else:
                assert final == empty
        else:
            assert not isinstance(update, Exception), update
            assert not isinstance(final, Exception), final
            assert update + final == oneshot(data), "finalize() ended the message without the running update"
