#!/usr/bin/env python3
"""zelencrypt md5, sha1 and crc16 with -j N against -j 1 on many files in the page cache
(by default 64 files of 64 MiB, -j 8, on the 8 cores 4-11). Rounds are interleaved (the two
alternate, the order rotated each round), both pinned to the same cores with taskset; each
figure is the median of the per-round speed ratios (-j 1 seconds / -j N seconds) with
min..max. The outputs of the two are compared once. The files are made in --dir (4 GiB by
default: its free space is checked first) and removed at the end. Not run in CI.

Usage: bench/jobs_bench.py --tool build/dev/tools/zelencrypt/zelencrypt [--cpus 4-11]
       [--jobs 8] [--files 64] [--mib 64] [--rounds 7] [--only md5,sha1] [--dir /tmp]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from support.paired_rounds import interleaved, ratios, spread


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def timed(argv, cpus):
    start = time.perf_counter()
    p = subprocess.run(["taskset", "-c", cpus, *argv], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"failed: {argv[:4]}...: {p.stderr.decode(errors='replace')}")
    return took, p.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--cpus", default="4-11", help="the cores both runs are pinned to (taskset -c)")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--files", type=int, default=64)
    parser.add_argument("--mib", type=int, default=64, help="size of each file")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="md5,sha1,crc16")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    args = parser.parse_args()

    cores = len(cpu_list(args.cpus))
    need = args.files * args.mib << 20
    free = shutil.disk_usage(args.dir).free
    if free < need + (1 << 30):
        sys.exit(f"{args.dir}: {free >> 20} MiB free, {need >> 20} MiB needed (and 1 GiB to spare)")
    work = tempfile.mkdtemp(prefix="zelencrypt-jobs-bench-", dir=args.dir)
    try:
        files = []
        chunk = os.urandom(1 << 20)
        for i in range(args.files):
            path = os.path.join(work, f"f{i:03}")
            with open(path, "wb") as f:
                for m in range(args.mib):
                    f.write(bytes([i & 0xFF, m & 0xFF]) + chunk[2:])  # no two MiB alike
            files.append(path)
        # Into the page cache as files read from disk are: readahead fills it in large folios,
        # which map cheaply (a file just written sits in small pages). Both runs then read
        # from memory.
        for path in files:
            subprocess.run(["dd", f"if={path}", "iflag=nocache", "count=0", "status=none"], check=True)
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)

        print(f"{args.files} files of {args.mib} MiB in the page cache, taskset -c {args.cpus} ({cores} cores), "
              f"{args.rounds} rounds; speed ratio = -j 1 seconds / -j {args.jobs} seconds")
        print(f"{'family':<8} {'-j 1':>10} {f'-j {args.jobs}':>10}   ratio, median (min..max)")
        for family in args.only.split(","):
            argv = [args.tool, family, *files]
            one = [argv[0], family, "-j", "1", *files]
            many = [argv[0], family, "-j", str(args.jobs), *files]
            if timed(one, args.cpus)[1] != timed(many, args.cpus)[1]:  # and a warm-up of both
                sys.exit(f"{family}: -j {args.jobs} wrote other lines than -j 1")
            took = interleaved({"one": lambda: timed(one, args.cpus)[0], "many": lambda: timed(many, args.cpus)[0]},
                               args.rounds)
            print(f"{family:<8} {statistics.median(took['one']):9.2f}s {statistics.median(took['many']):9.2f}s   "
                  f"{spread(ratios(took, 'one', 'many'))}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
