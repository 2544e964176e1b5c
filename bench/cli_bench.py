#!/usr/bin/env python3
"""zelencrypt against coreutils and openssl, and against the same library calls on the bytes
in memory (zel_cli_reference): throughput and peak resident memory per family, on 1 GiB
and, with --large, on a 5 GiB sparse file. Rounds are interleaved (ours, the reference and
the in-memory floor alternate, the order rotated each round), every command pinned to one
core; each figure is the median of the per-round ratios, with min..max.
Run by bench/cli_bench.sh; not run in CI."""
import argparse
import os
import statistics
import subprocess
import sys
import time

from support.paired_rounds import interleaved, ratios, spread

KEY = "2b7e151628aed2a6abf7158809cf4f3c"  # the dev preset's default AES key and IV
IV = "000102030405060708090a0b0c0d0e0f"
DES3 = "0123456789abcdef23456789abcdef01456789abcdef0123"


RSS_FILE = "/tmp/zelencrypt-bench.rss"


def run(argv, cpu, stdout=subprocess.DEVNULL):
    """Wall seconds and peak resident KiB of one command (a shell line when a string). GNU
    time reports the peak: a child of this Python process would inherit its high-water mark."""
    if isinstance(argv, str):
        argv = ["bash", "-o", "pipefail", "-c", argv]
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", RSS_FILE, "taskset", "-c", str(cpu), *argv],
                       stdout=stdout, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"failed: {argv}")
    with open(RSS_FILE) as f:
        return took, int(f.read().split()[-1])


def floor(reference, path, operation, cpu):
    out = subprocess.run(["taskset", "-c", str(cpu), reference, path, operation], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[1])


def measure(name, size, ours, theirs, library, rounds, cpu, args):
    rss, rss_ref = [], []

    def timed(argv, peaks):
        took, kib = run(argv, cpu)
        peaks.append(kib)
        return took

    contenders = {"ours": lambda: timed(ours, rss)}
    if theirs:
        contenders["ref"] = lambda: timed(theirs, rss_ref)
    if library:
        contenders["lib"] = lambda: floor(args.reference, library[0], library[1], cpu)
    times = interleaved(contenders, rounds)
    ratios_ref = ratios(times, "ref", "ours") if theirs else []
    ratios_lib = ratios(times, "lib", "ours") if library else []
    mbps = size / statistics.median(times["ours"]) / 1e6
    print(f"{name:<22} {size / 2**30:6.2f} GiB {mbps:9.0f} MB/s  "
          f"{spread(ratios_ref, 6) if ratios_ref else '     -               '}  "
          f"{spread(ratios_lib, 6) if ratios_lib else '     -               '}  "
          f"{max(rss) / 1024:7.1f} MiB  {max(rss_ref) / 1024 if rss_ref else 0:7.1f} MiB", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--reference", required=True)
    ap.add_argument("--cpu", type=int, default=1)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--large", action="store_true", help="also a 5 GiB sparse file (two rounds)")
    ap.add_argument("--only", default="", help="comma-separated families to run (first word of a row: md5, aes, ...)")
    ap.add_argument("--dir", default="/tmp")
    args = ap.parse_args()
    t, cpu = args.tool, args.cpu

    gib = os.path.join(args.dir, "zelencrypt-bench-1GiB")
    small = os.path.join(args.dir, "zelencrypt-bench-64MiB")
    cbc = gib + ".aes-cbc"  # the default key's CBC ciphertext, for decryption
    text = gib + ".b64"
    line = gib + ".b64-w0"  # one line: the text the library's decoder takes in one call
    key = os.path.join(args.dir, "zelencrypt-bench.key")
    des_key = os.path.join(args.dir, "zelencrypt-bench-des.key")
    rsa_key = os.path.join(args.dir, "zelencrypt-bench-rsa.key")
    if not os.path.exists(gib) or os.path.getsize(gib) != 1 << 30:
        subprocess.run(f"head -c {1 << 30} /dev/urandom > {gib}", shell=True, check=True)
    if not os.path.exists(small):
        subprocess.run(f"head -c {64 << 20} {gib} > {small}", shell=True, check=True)
    if not os.path.exists(cbc):
        subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", KEY, "-iv", IV, "-in", gib, "-out", cbc], check=True)
    if not os.path.exists(text):
        subprocess.run(f"base64 {gib} > {text}", shell=True, check=True)
    if not os.path.exists(line):
        subprocess.run(f"base64 -w 0 {gib} > {line}", shell=True, check=True)
    with open(key, "w") as f:
        f.write(KEY + "\n")
    with open(des_key, "w") as f:
        f.write(DES3 + "\n")
    if not os.path.exists(rsa_key):
        subprocess.run([t, "rsa", "keygen", "--bits", "2048", "-o", rsa_key], check=True, capture_output=True)
    for f in (gib, cbc, text, line, small):
        # Into the page cache as a file read from disk is: readahead fills it in large
        # folios, which map cheaply (a file just written sits in small pages). Every
        # contender then reads from memory.
        subprocess.run(["dd", f"if={f}", "iflag=nocache", "count=0", "status=none"], check=True)
        subprocess.run(["cat", f], stdout=subprocess.DEVNULL, check=True)

    idle = max(run([t, "--version"], cpu)[1] for _ in range(3))
    print(f"zelencrypt idle (--version): {idle / 1024:.1f} MiB peak resident; output to /dev/null throughout")
    print(f"{'family':<22} {'input':>10} {'ours':>14}  {'ours vs reference':<21}  {'ours vs library':<21}  "
          f"{'peak RSS':>11}  {'reference':>11}")
    print("  ratios are speed ratios (reference seconds / ours): above 1, the tool is faster\n")
    null = ["-o", "/dev/null"]
    size = 1 << 30
    cases = [
        ("md5 / md5sum", size, [t, "md5", gib], ["md5sum", gib], "md5"),
        ("sha1 / sha1sum", size, [t, "sha1", gib], ["sha1sum", gib], "sha1"),
        ("crc16", size, [t, "crc16", gib], None, "crc16"),
        ("base64 encode / base64", size, [t, "base64", "encode", gib, *null], ["base64", gib], "base64-encode"),
        ("base64 decode / -d", os.path.getsize(text), [t, "base64", "decode", text, *null], ["base64", "-d", text],
         "base64-decode"),
        ("base64 decode one line", os.path.getsize(line), [t, "base64", "decode", line, *null],
         ["base64", "-d", line], "base64-decode"),
        # The coreutils form, to standard output as coreutils writes.
        ("base64 -d / -d", os.path.getsize(text), [t, "base64", "-d", text], ["base64", "-d", text], "base64-decode"),
        ("base64 -d one line", os.path.getsize(line), [t, "base64", "-d", line], ["base64", "-d", line],
         "base64-decode"),
        ("aes ecb / openssl", size, [t, "aes", "encrypt", "--mode", "ecb", "--padding", "none", "--key-file", key, gib,
                                    *null],
         ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", KEY, "-in", gib, "-out", "/dev/null"], "aes-ecb"),
        ("aes cbc / openssl", size, [t, "aes", "encrypt", "--default-key", "--mode", "cbc", gib, *null],
         ["openssl", "enc", "-aes-128-cbc", "-K", KEY, "-iv", IV, "-in", gib, "-out", "/dev/null"], "aes-cbc"),
        ("aes cbc -d / openssl -d", os.path.getsize(cbc),
         [t, "aes", "decrypt", "--default-key", "--mode", "cbc", cbc, *null],
         ["openssl", "enc", "-d", "-aes-128-cbc", "-K", KEY, "-iv", IV, "-in", cbc, "-out", "/dev/null"],
         "aes-cbc-decrypt"),
        ("aes cfb / openssl", size, [t, "aes", "encrypt", "--mode", "cfb", "--padding", "none", "--key-file", key, gib,
                                    *null],
         ["openssl", "enc", "-aes-128-cfb", "-K", KEY, "-iv", IV, "-in", gib, "-out", "/dev/null"], "aes-cfb"),
        ("aes ofb / openssl", size, [t, "aes", "encrypt", "--mode", "ofb", "--padding", "none", "--key-file", key, gib,
                                    *null],
         ["openssl", "enc", "-aes-128-ofb", "-K", KEY, "-iv", IV, "-in", gib, "-out", "/dev/null"], "aes-ofb"),
        ("aes128 / openssl ecb", size, [t, "aes128", "encrypt", "--key-file", key, gib, *null],
         ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", KEY, "-in", gib, "-out", "/dev/null"], "aes128"),
        ("des3 / openssl", 64 << 20, [t, "des", "encrypt", "--key-file", des_key, small, *null],
         ["openssl", "enc", "-des-ede3", "-nopad", "-K", DES3, "-in", small, "-out", "/dev/null"], "des3"),
    ]
    only = set(filter(None, args.only.split(",")))
    wanted = lambda name: not only or name.split()[0] in only  # noqa: E731
    for name, length, ours, theirs, op in cases:
        if not wanted(name):
            continue
        source = small if op == "des3" else cbc if op == "aes-cbc-decrypt" else gib
        measure(name, length, ours, theirs, (source, op), args.rounds, cpu, args)
    rsa_in = os.path.join(args.dir, "zelencrypt-bench-4MiB")
    subprocess.run(f"head -c {4 << 20} {gib} > {rsa_in}", shell=True, check=True)
    if wanted("rsa"):
        measure("rsa encrypt (2048)", 4 << 20, [t, "rsa", "encrypt", "--key", rsa_key, rsa_in, *null], None, None, 1,
                cpu, args)

    if args.large:
        sparse = os.path.join(args.dir, "zelencrypt-bench-5GiB-sparse")
        with open(sparse, "wb") as f:
            f.truncate(5 << 30)
        # Read once first, so that no contender pays for filling the page cache.
        subprocess.run(["dd", f"if={sparse}", "of=/dev/null", "bs=1M", "status=none"], check=True)
        print("\n5 GiB sparse file (read as zeros from memory), two rounds:")
        big = [
            ("md5 / md5sum", [t, "md5", sparse], ["md5sum", sparse]),
            ("md5 piped / md5sum", f"cat {sparse} | {t} md5", f"cat {sparse} | md5sum"),
            ("sha1 / sha1sum", [t, "sha1", sparse], ["sha1sum", sparse]),
            ("crc16", [t, "crc16", sparse], None),
            ("base64 encode / base64", [t, "base64", "encode", sparse, *null], ["base64", sparse]),
            ("base64 round trip", f"{t} base64 encode {sparse} | {t} base64 decode > /dev/null",
             f"base64 {sparse} | base64 -d > /dev/null"),
            ("aes ecb / openssl", [t, "aes", "encrypt", "--mode", "ecb", "--padding", "none", "--key-file", key,
                                   sparse, *null],
             ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", KEY, "-in", sparse, "-out", "/dev/null"]),
            ("aes cbc / openssl", [t, "aes", "encrypt", "--default-key", "--mode", "cbc", sparse, *null],
             ["openssl", "enc", "-aes-128-cbc", "-K", KEY, "-iv", IV, "-in", sparse, "-out", "/dev/null"]),
            ("aes cbc piped round trip", f"cat {sparse} | {t} aes encrypt --default-key --mode cbc 2>/dev/null"
             f" | {t} aes decrypt --default-key --mode cbc > /dev/null",
             f"cat {sparse} | openssl enc -aes-128-cbc -K {KEY} -iv {IV} | openssl enc -d -aes-128-cbc -K {KEY}"
             f" -iv {IV} > /dev/null"),
            ("aes128 / openssl ecb", [t, "aes128", "encrypt", "--key-file", key, sparse, *null],
             ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", KEY, "-in", sparse, "-out", "/dev/null"]),
        ]
        for name, ours, theirs in big:
            if wanted(name):
                measure(name, 5 << 30, ours, theirs, None, 2, cpu, args)
        os.unlink(sparse)


if __name__ == "__main__":
    main()
