#!/usr/bin/env python3
"""The zelencrypt Python package against the standard library and cryptography, side by side
in one process: digests, AES-CBC, Base64, and the digests in four threads at once.

Rounds are interleaved (the contenders alternate, the order rotated each round) after a
warm-up, on one core (os.sched_setaffinity, --cpu); the thread rows run on four cores
(--thread-cpus, a worker thread on each). Each contender runs the same number of calls a
round, enough that the fastest lasts --round-ms. A figure is the median of the per-round
ratios reference time / our time (above 1, ours is faster), with min..max; the target is
the floor a row aims at. Nothing is asserted: the script exits 0 whatever the figures.

Every row runs in a fresh process of its own, once per allocator regime (--malloc): "glibc"
as a program starts, "kept" with malloc's thresholds fixed so that freed memory stays in the
heap (see REGIMES).

With --ctypes-module DIR (the earlier ctypes package, loaded as zelencrypt_ctypes from
DIR/__init__.py; ZELENCRYPT_LIBRARY or --ctypes-library names the shared library) every row
gets a second column for it, timed in the same rounds. It has no hash objects nor cipher
contexts: its rows use Md5Stream/Sha1Stream and the one-shot aes_encrypt/aes_decrypt.

Usage: PYTHONPATH=build/dev/python /usr/bin/python3 bench/python_bench.py [--cpu 14]
       [--thread-cpus 11-14] [--ctypes-module /tmp/zel_ctypes/zelencrypt_ctypes
       --ctypes-library build/dev/libzelencrypt.so.1] [--only md5,aes-cbc,...]
       [--malloc glibc|kept|both] [--markdown] [--smoke]
"""
import argparse
import base64
import hashlib
import importlib.machinery
import importlib.util
import types
import json
import os
import statistics
import subprocess
import sys
import threading
import time
import timeit

from support.paired_rounds import interleaved, ratios, spread

KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")  # SP 800-38A's AES-128 key


def cpu_list(text):
    """ "11-14" or "1,3,5-7" -> [11, 12, 13, 14]."""
    cpus = []
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cpus.extend(range(int(first), int(last or first) + 1))
    return cpus


def load_ctypes_module(path, library):
    if library:
        os.environ["ZELENCRYPT_LIBRARY"] = library
    init = path if path.endswith(".py") else os.path.join(path, "__init__.py")
    # A module loaded by path, under a name of its own, beside the compiled package.
    loader = importlib.machinery.SourceFileLoader("zelencrypt_ctypes", init)
    module = types.ModuleType(loader.name)
    module.__file__ = init
    sys.modules[loader.name] = module
    loader.exec_module(module)
    return module


class Row:
    """One line of the table: the contenders (label -> statement, run with `namespace`) and the
    ratios it reports (column -> (reference label, our label)), each against `target`."""

    def __init__(self, name, target, namespace, contenders, columns, size, check=None):
        self.name, self.target, self.namespace = name, target, namespace
        self.contenders, self.columns, self.size, self.check = contenders, columns, size, check
        self.cpus = None  # the cores to run on, when not the one core of the other rows
        self.skipped = {}  # column -> why
        self.sides = ("ours", "reference")  # what the two timed sides of a ratio are called
        self.prepare = None  # makes the row's data, where it is measured


def timer(stmt, namespace):
    # timeit compiles the statement into its loop: no function call of ours between repetitions.
    return timeit.Timer(stmt, globals=namespace, timer=time.perf_counter_ns)


def calibrate(timers, round_ns):
    """Repetitions a round such that the fastest contender lasts at least round_ns (also the
    warm-up: every contender runs several times here before any round is timed)."""
    number = 1
    while True:
        fastest = min(t.timeit(number) for t in timers.values())
        if fastest >= round_ns:
            return number
        number = max(number * 2, int(number * round_ns * 1.2 / max(fastest, 1)))


def measure(row, rounds, round_ns):
    timers = {label: timer(stmt, row.namespace) for label, stmt in row.contenders.items()}
    number = calibrate(timers, round_ns)
    times = interleaved({label: (lambda t=t: t.timeit(number)) for label, t in timers.items()}, rounds)
    by_column = {column: ratios(times, ref_label, our_label) for column, (ref_label, our_label) in row.columns.items()}
    per_call = {label: statistics.median(ts) / number for label, ts in times.items()}
    return by_column, per_call, number


def verdict(row, values):
    if row.target is None:
        return "info"
    return "PASS" if statistics.median(values) >= row.target else "BELOW"


def rate(size, ns):
    per_s = size / (ns / 1e9)
    return f"{per_s / 2**30:.2f} GiB/s" if per_s >= 2**30 else f"{per_s / 2**20:.0f} MiB/s"


def size_text(size):
    return f"{size >> 20}MiB" if size >= 1 << 20 and size % (1 << 20) == 0 else (
        f"{size >> 10}KiB" if size >= 1 << 10 and size % (1 << 10) == 0 else f"{size}B")


def digest_rows(zel, old, size, target, names):
    data = os.urandom(size)
    label = size_text(size)
    rows = []
    for name, ref, ours, obj, old_fn, old_obj in (
            ("md5", "hashlib.md5(data).digest()", "zel.md5(data)", "zel.MD5(data).digest()",
             "old.md5(data)", "old.Md5Stream(data).final()"),
            ("sha1", "hashlib.sha1(data).digest()", "zel.sha1(data)", "zel.SHA1(data).digest()",
             "old.sha1(data)", "old.Sha1Stream(data).final()")):
        if name not in names:
            continue
        ns = {"hashlib": hashlib, "zel": zel, "old": old, "data": data}
        rows.append(Row(f"{name} {label}: {ours[4:]} vs {ref}", target, ns,
                        {"ref": ref, "ours": ours, "old": old_fn},
                        {"compiled": ("ref", "ours"), "ctypes": ("ref", "old")}, size))
        rows.append(Row(f"{name} {label}: {obj[4:]} vs {ref}", target, ns,
                        {"ref": ref, "ours": obj, "old": old_obj},
                        {"compiled": ("ref", "ours"), "ctypes": ("ref", "old")}, size))
        if not hasattr(zel, "MD5"):
            rows[-1].skipped["compiled"] = "the package has no MD5/SHA1 objects"
    for row in rows:
        if old is None:
            row.skipped["ctypes"] = "no --ctypes-module"
    return rows


def aes_rows(zel, old, size):
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    data = os.urandom(size)
    label = size_text(size)
    has_objects = hasattr(zel, "AES")
    # The package encrypts under the build's deployment IV: learn it from one block of zeros,
    # CBC-encrypted by the package (its first block is E(IV)) and ECB-decrypted here.
    probe = (zel.AES(zel.AesMode.CBC, zel.AesPadding.NONE, KEY).encryptor().update(bytes(16)) if has_objects
             else zel.aes_encrypt(zel.AesMode.CBC, zel.AesPadding.NONE, bytes(16), KEY).data)
    ecb = Cipher(algorithms.AES(KEY), modes.ECB()).decryptor()
    iv = ecb.update(probe) + ecb.finalize()
    cbc_none = Cipher(algorithms.AES(KEY), modes.CBC(iv)).encryptor()
    ct_none = cbc_none.update(data) + cbc_none.finalize()
    padder = padding.PKCS7(128).padder()
    padded = padder.update(data) + padder.finalize()
    cbc_pkcs = Cipher(algorithms.AES(KEY), modes.CBC(iv)).encryptor()
    ct_pkcs = cbc_pkcs.update(padded) + cbc_pkcs.finalize()
    ns = {"Cipher": Cipher, "algorithms": algorithms, "modes": modes, "padding": padding, "zel": zel, "old": old,
          "KEY": KEY, "iv": iv, "data": data, "ct_none": ct_none, "ct_pkcs": ct_pkcs,
          "CBC": zel.AesMode.CBC, "NONE": zel.AesPadding.NONE, "PKCS": zel.AesPadding.PKCS,
          "pkcs_filler": len(ct_pkcs) - size}
    ref_enc = "c = Cipher(algorithms.AES(KEY), modes.CBC(iv)).encryptor(); out = c.update(data) + c.finalize()"
    ref_dec = "c = Cipher(algorithms.AES(KEY), modes.CBC(iv)).decryptor(); out = c.update(ct_none) + c.finalize()"
    ref_enc_pkcs = ("p = padding.PKCS7(128).padder(); c = Cipher(algorithms.AES(KEY), modes.CBC(iv)).encryptor(); "
                    "out = c.update(p.update(data) + p.finalize()) + c.finalize()")
    ref_dec_pkcs = ("u = padding.PKCS7(128).unpadder(); c = Cipher(algorithms.AES(KEY), modes.CBC(iv)).decryptor(); "
                    "out = u.update(c.update(ct_pkcs) + c.finalize()) + u.finalize()")
    ours_enc = "c = zel.AES(CBC, NONE, KEY).encryptor(); out = c.update(data) + c.finalize()"
    ours_dec = "c = zel.AES(CBC, NONE, KEY).decryptor(); out = c.update(ct_none) + c.finalize()"
    ours_enc_pkcs = "c = zel.AES(CBC, PKCS, KEY).encryptor(); out = c.update(data) + c.finalize()"
    ours_dec_pkcs = "c = zel.AES(CBC, PKCS, KEY).decryptor(); out = c.update(ct_pkcs) + c.finalize()"
    one_enc = "out = {m}.aes_encrypt(CBC, NONE, data, KEY).data"
    one_dec = "out = {m}.aes_decrypt(CBC, NONE, ct_none, 0, KEY)"
    one_enc_pkcs = "out = {m}.aes_encrypt(CBC, PKCS, data, KEY).data"
    one_dec_pkcs = "out = {m}.aes_decrypt(CBC, PKCS, ct_pkcs, pkcs_filler, KEY)"
    both = {"compiled": ("ref", "ours"), "ctypes": ("ref", "old")}
    rows = [
        Row(f"aes-cbc encrypt {label}: AES(CBC, NONE).encryptor() vs cryptography", 0.95, ns,
            {"ref": ref_enc, "ours": ours_enc, "old": one_enc.format(m="old")}, both, size, ct_none),
        Row(f"aes-cbc encrypt {label}, PKCS: AES(CBC, PKCS).encryptor() vs cryptography + PKCS7 padder", None, ns,
            {"ref": ref_enc_pkcs, "ours": ours_enc_pkcs, "old": one_enc_pkcs.format(m="old")}, both, size, ct_pkcs),
        Row(f"aes-cbc encrypt {label}: one-shot aes_encrypt(CBC, NONE) vs cryptography", None, ns,
            {"ref": ref_enc, "ours": one_enc.format(m="zel"), "old": one_enc.format(m="old")}, both, size, ct_none),
        Row(f"aes-cbc decrypt {label}: AES(CBC, NONE).decryptor() vs cryptography", 2.0, ns,
            {"ref": ref_dec, "ours": ours_dec, "old": one_dec.format(m="old")}, both, size, data),
        Row(f"aes-cbc decrypt {label}, PKCS: AES(CBC, PKCS).decryptor() vs cryptography + PKCS7 unpadder", None, ns,
            {"ref": ref_dec_pkcs, "ours": ours_dec_pkcs, "old": one_dec_pkcs.format(m="old")}, both, size, data),
        Row(f"aes-cbc decrypt {label}: one-shot aes_decrypt(CBC, NONE) vs cryptography", None, ns,
            {"ref": ref_dec, "ours": one_dec.format(m="zel"), "old": one_dec.format(m="old")}, both, size, data),
    ]
    for row in rows:
        if old is None:
            row.skipped["ctypes"] = "no --ctypes-module"
        if not has_objects and "zel.AES" in row.contenders["ours"]:
            row.skipped["compiled"] = "the package has no AES objects"
    return rows


def base64_rows(zel, old, size):
    data = os.urandom(size)
    label = size_text(size)
    ns = {"base64": base64, "zel": zel, "old": old, "data": data}
    both = {"compiled": ("ref", "ours"), "ctypes": ("ref", "old")}
    rows = [
        Row(f"base64 encode {label}: base64_encode(data) -> str vs base64.b64encode(data) -> bytes", 2.0, ns,
            {"ref": "base64.b64encode(data)", "ours": "zel.base64_encode(data)", "old": "old.base64_encode(data)"},
            both, size),
        Row(f"base64 encode {label}: base64_encode(data) vs base64.b64encode(data).decode('ascii')", None, ns,
            {"ref": "base64.b64encode(data).decode('ascii')", "ours": "zel.base64_encode(data)",
             "old": "old.base64_encode(data)"}, both, size),
    ]
    for row in rows:
        if old is None:
            row.skipped["ctypes"] = "no --ctypes-module"
    return rows


def thread_rows(zel, old, size, cpus):
    buffers = []  # filled by prepare(), in the process that measures the row
    label = size_text(size)

    def pair(fn):
        def single():
            return [fn(b) for b in buffers]

        # Four threads started once, a core each, released together by a barrier on every
        # call. Threads started per call would add the guest's wake-up of idle cores (2 to
        # 10 ms here, against 18 ms of hashing), and left to the scheduler two of them now
        # and then share one core for a whole round.
        pool = {}

        def threaded():
            if not pool:
                pool.update(start=threading.Barrier(5), done=threading.Barrier(5), out=[None] * 4)

                def work(i):
                    os.sched_setaffinity(0, {cpus[i]})
                    while True:
                        pool["start"].wait()
                        pool["out"][i] = fn(buffers[i])
                        pool["done"].wait()
                for i in range(4):
                    threading.Thread(target=work, args=(i,), daemon=True).start()
            pool["start"].wait()
            pool["done"].wait()
            return list(pool["out"])
        return single, threaded

    zs, zt = pair(zel.md5)
    hs, ht = pair(lambda b: hashlib.md5(b).digest())
    ns = {"zs": zs, "zt": zt, "hs": hs, "ht": ht}
    contenders = {"zs": "zs()", "zt": "zt()"}
    columns = {"compiled": ("zs", "zt")}
    if old is not None:
        ns["os_"], ns["ot"] = pair(old.md5)
        contenders.update({"os": "os_()", "ot": "ot()"})
        columns["ctypes"] = ("os", "ot")
    rows = [Row(f"threads md5 4x{label}: md5 in 4 threads vs the 4 buffers in one thread (speedup)", 2.5, ns,
                contenders, columns, 4 * size),
            Row(f"threads md5 4x{label}: hashlib.md5 in 4 threads vs one thread (speedup)", None, ns,
                {"hs": "hs()", "ht": "ht()"}, {"hashlib": ("hs", "ht")}, 4 * size)]

    def prepare(row):
        buffers[:] = [os.urandom(size) for _ in range(4)]
        expected = [hashlib.md5(b).digest() for b in buffers]
        for single, threaded in row.columns.values():
            for label in (single, threaded):
                if eval(row.contenders[label], ns) != expected:
                    sys.exit(f"{row.name}: {label} gives other digests than hashlib")

    for row in rows:
        row.cpus = cpus
        row.sides = ("4 threads", "one thread")
        row.prepare = prepare
    if old is None:
        rows[0].skipped["ctypes"] = "no --ctypes-module"
    return rows


def check(row):
    """The contenders give the same bytes (a str is compared as its ASCII bytes)."""
    results = {}
    for label, stmt in row.contenders.items():
        local = dict(row.namespace)
        exec(stmt if "out =" in stmt else "out = " + stmt, local)
        out = local["out"]
        results[label] = out.encode("ascii") if isinstance(out, str) else bytes(out)
    expected = row.check if row.check is not None else results["ref"]
    for label, value in results.items():
        if value != expected:
            sys.exit(f"{row.name}: {label} gives other bytes than the reference")


# Each row runs in a process of its own: glibc's malloc adapts its thresholds to what the
# process freed before, so in one process a row's figure would depend on the rows before it
# (Base64 at 1 MiB measured 1.3 alone and 17 after the AES rows). "glibc" is the allocator as
# a fresh program has it: a 1 MiB output often lands on pages just returned to the kernel, and
# first touching them costs more than the work. "kept" fixes the thresholds so that freed
# memory stays in the heap: the code's own cost.
REGIMES = {
    "glibc": {},
    "kept": {"MALLOC_MMAP_THRESHOLD_": str(32 << 20), "MALLOC_TRIM_THRESHOLD_": str(1 << 30)},
}


def build_rows(zel, old, args, allowed):
    big, small, thread_size = (1 << 20, 64, 16 << 20) if not args.smoke else (4096, 64, 4096)
    rows = (digest_rows(zel, old, big, 0.95, ("md5", "sha1")) + digest_rows(zel, old, small, 0.5, ("md5",))
            + (aes_rows(zel, old, big) if have_cryptography() else []) + base64_rows(zel, old, big))
    thread_cpus = [c for c in args.thread_cpus if c in allowed]
    threads = thread_rows(zel, old, thread_size, thread_cpus[-4:])
    if len(thread_cpus) < 4:
        for row in threads:
            for column in row.columns:
                row.skipped[column] = f"threads rows need 4 cores, this process has {len(thread_cpus)} of them"
    rows += threads
    only = set(filter(None, args.only.split(",")))
    return [row for row in rows if not only or row.name.split()[0] in only]


def have_cryptography():
    try:
        import cryptography
        return cryptography.__version__
    except ImportError:
        return None


def run_row(row, args):
    """Measures one row (in its own process) and prints its lines; returns its cells."""
    rounds, round_ns = (args.rounds, args.round_ms * 1e6) if not args.smoke else (1, 0)
    for column in row.skipped:
        if column in row.columns:
            row.contenders.pop(row.columns[column][1], None)
    live = {c: p for c, p in row.columns.items() if c not in row.skipped}
    column_ratios, per_call, number = {}, {}, 0
    if live:
        row.columns = live
        os.sched_setaffinity(0, set(row.cpus) if row.cpus is not None else {args.cpu})
        if row.prepare:
            row.prepare(row)
        else:
            check(row)
        column_ratios, per_call, number = measure(row, rounds, round_ns)
    cells = {}
    for column in ("compiled", "ctypes", "hashlib"):
        if column in row.skipped:
            print(f"  {args.regime:<5} {column:<9} skipped: {row.skipped[column]}")
            cells[column] = "skipped"
        elif column in column_ratios:
            ref_label, our_label = row.columns[column]
            mark = verdict(row, column_ratios[column])
            speeds = f"{rate(row.size, per_call[our_label])}, {rate(row.size, per_call[ref_label])}"
            print(f"  {args.regime:<5} {column:<9} {spread(column_ratios[column]):<22} target {row.target or '-':<5} "
                  f"{mark:<5}  {row.sides[0]} {rate(row.size, per_call[our_label])}, "
                  f"{row.sides[1]} {rate(row.size, per_call[ref_label])}  ({number} calls a round)")
            cells[column] = f"{spread(column_ratios[column])} {mark}"
            cells.setdefault("speeds", speeds)
    return cells


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    allowed = sorted(os.sched_getaffinity(0))
    ap.add_argument("--cpu", type=int, default=allowed[-1], help="the one core (default the last)")
    ap.add_argument("--thread-cpus", type=cpu_list, default=allowed[-4:],
                    help="the four cores of the thread rows (default the last four)")
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--round-ms", type=float, default=20.0, help="shortest round of the fastest contender")
    ap.add_argument("--ctypes-module", help="directory (or __init__.py) of the earlier ctypes package")
    ap.add_argument("--ctypes-library", help="libzelencrypt.so.1 for the ctypes package (else ZELENCRYPT_LIBRARY)")
    ap.add_argument("--only", default="", help="comma-separated row families (first word: md5, sha1, aes-cbc, "
                                               "base64, threads)")
    ap.add_argument("--malloc", choices=["glibc", "kept", "both"], default="both",
                    help="allocator regime(s) each row runs under")
    ap.add_argument("--markdown", action="store_true", help="also print the tables as Markdown")
    ap.add_argument("--smoke", action="store_true", help="tiny sizes, one round: checks the script runs")
    ap.add_argument("--row", type=int, help=argparse.SUPPRESS)  # set for the per-row process
    ap.add_argument("--regime", default="glibc", help=argparse.SUPPRESS)
    args = ap.parse_args()

    import zelencrypt as zel
    old = load_ctypes_module(args.ctypes_module, args.ctypes_library) if args.ctypes_module else None
    rows = build_rows(zel, old, args, allowed)
    if args.row is not None:
        cells = run_row(rows[args.row], args)
        print("@@" + json.dumps(cells))
        return 0

    native = sys.modules.get("zelencrypt._native")
    print(f"zelencrypt {zel.version()} from {os.path.dirname(zel.__file__)}"
          f" ({'compiled module ' + os.path.basename(native.__file__) if native else 'no compiled module'}),"
          f" library {zel.library_path}")
    if old is not None:
        print(f"ctypes package from {os.path.dirname(old.__file__)}, library {old.library_path}")
    import ssl
    print(f"Python {sys.version.split()[0]}, hashlib over {ssl.OPENSSL_VERSION},"
          f" cryptography {have_cryptography()}")
    if not have_cryptography():
        print("aes-cbc rows skipped: no cryptography package (Debian: python3-cryptography)")
    given = [c for c in args.thread_cpus if c in allowed]
    print(f"one core: {args.cpu}; thread rows: cores {','.join(map(str, args.thread_cpus))}, {len(given)} of them"
          f" available to this process ({len(allowed)} in all); {1 if args.smoke else args.rounds} rounds;"
          f" each row in a process of its own")
    print("figures: median of per-round ratios reference time / our time (min..max); above 1 ours is faster\n")

    regimes = list(REGIMES) if args.malloc == "both" else [args.malloc]
    table = {regime: [] for regime in regimes}
    for index, row in enumerate(rows):
        print(row.name, flush=True)
        for regime in regimes:
            env = dict(os.environ, **REGIMES[regime])
            child = subprocess.run([sys.executable, os.path.abspath(__file__), *sys.argv[1:], "--row", str(index),
                                    "--regime", regime], env=env, stdout=subprocess.PIPE, text=True)
            cells = {}
            for line in child.stdout.splitlines():
                if line.startswith("@@"):
                    cells = json.loads(line[2:])
                else:
                    print(line, flush=True)
            if child.returncode != 0:
                print(f"  {regime:<5} failed (exit {child.returncode})")
            table[regime].append((row, cells))

    if args.markdown:
        for regime in regimes:
            print(f"\n{regime}:\n\n| row | target | compiled module | ctypes module |"
                  " speed: compiled (or first column), reference |\n|---|---|---|---|---|")
            for row, cells in table[regime]:
                compiled = cells.get("compiled", cells.get("hashlib", "—"))
                print(f"| {row.name} | {'≥ ' + str(row.target) if row.target else 'info'} | {compiled} |"
                      f" {cells.get('ctypes', '—')} | {cells.get('speeds', '—')} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
