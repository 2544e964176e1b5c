#!/usr/bin/env python3
"""md5, sha1 and crc16 with -j/--jobs N: what the tool writes (standard output, standard
error, their interleaving, the -o file and the exit code) is that of -j 1 byte for byte, for
files of every kind, in normal and --check modes; -j 0 means one thread per usable core;
values that are no number of jobs are refused as other bad values are.

Usage: zelencrypt_jobs_test.py --tool PATH [--quick] [unittest arguments]
--quick (ThreadSanitizer, where each mapped input and each thread costs tens of
milliseconds): fewer and smaller files, fewer job counts and variants.
"""
import argparse
import errno
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

_parser = argparse.ArgumentParser()
_parser.add_argument("--tool", required=True)
_parser.add_argument("--quick", action="store_true")
ARGS, _REST = _parser.parse_known_args()
ARGS.tool = os.path.abspath(ARGS.tool)

FAMILIES = ("md5", "sha1", "crc16")
# Sizes around the edges of the reading: empty, one byte, blocks, one read piece, one mapped
# window (16 MiB) and past it.
SIZES = (0, 1, 65, 4095, 65536) + (() if ARGS.quick else (55, 64, 1 << 20, (3 << 20) + 7, (16 << 20) + 3))
JOBS = ("3",) if ARGS.quick else ("2", "3", "8", "0")


def data(n, seed):
    """The same bytes for the same size and seed."""
    return random.Random(seed).randbytes(n)


class Run:
    def __init__(self, code, out, err, merged, written):
        self.code, self.out, self.err, self.merged, self.written = code, out, err, merged, written

    def same(self):
        return (self.code, self.out, self.err, self.merged, self.written)

    def __repr__(self):
        return f"exit {self.code}, stdout {self.out[:300]!r}, stderr {self.err[:300]!r}"


class JobsCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelencrypt-jobs-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        with open(self.path(name), "wb") as f:
            f.write(content)
        return self.path(name)

    def tool(self, *args, stdin=b"", merged=False, **kw):
        return subprocess.run([ARGS.tool, *args], input=stdin, capture_output=not merged,
                              stdout=subprocess.PIPE if merged else None,
                              stderr=subprocess.STDOUT if merged else None, timeout=300, cwd=self.dir, **kw)

    def run_jobs(self, jobs, *args, stdin=b"", output=None):
        """Runs the tool twice, streams apart and merged (their interleaving); `output` names
        an -o file whose contents (None when absent) count too."""
        extra = [] if jobs is None else ["-j", jobs]
        if output:
            extra += ["-o", output]
        args = [args[0], *extra, *args[1:]]  # after the family
        apart = self.tool(*args, stdin=stdin)
        written = None
        if output and os.path.exists(output):
            with open(output, "rb") as f:
                written = f.read()
            os.remove(output)
        both = self.tool(*args, stdin=stdin, merged=True)
        if output and os.path.exists(output):
            os.remove(output)
        self.assertEqual(apart.returncode, both.returncode, (apart.stderr, both.stdout[-20000:]))
        return Run(apart.returncode, apart.stdout, apart.stderr, both.stdout, written)

    def assert_as_one_job(self, args, jobs=JOBS, stdin=b"", output=None):
        one = self.run_jobs("1", *args, stdin=stdin, output=output)
        if not ARGS.quick:
            self.assertEqual(self.run_jobs(None, *args, stdin=stdin, output=output).same(), one.same(),
                             "-j 1 is the default")
        for n in jobs:
            with self.subTest(jobs=n, args=args[:4]):
                self.assertEqual(self.run_jobs(n, *args, stdin=stdin, output=output).same(), one.same(), one)
        return one

    def make_files(self):
        """Operands of every kind, in a mixed order: files of every size (some named twice),
        names that sum lines escape, missing names, a directory, a symbolic link loop, a file
        without permissions and (Linux) a file whose read fails."""
        names = []
        for i, n in enumerate(SIZES):
            names.append(os.path.basename(self.write(f"f{i:02}", data(n, i))))
        for i, special in enumerate(("with space", "back\\slash", "new\nline", "tab\there")):
            names.append(os.path.basename(self.write(special, data(100 + i, 50 + i))))
        os.mkdir(self.path("directory"))
        os.symlink("loop-b", self.path("loop-a"))
        os.symlink("loop-a", self.path("loop-b"))
        locked = self.write("locked", b"no permission to read, unless the tests run as root")
        os.chmod(locked, 0)
        odd = ["absent", "directory", "loop-a", "locked", "no such dir/file"]
        if os.path.exists("/proc/self/mem"):
            odd.append("/proc/self/mem")  # opens, then fails to read (EIO at address 0)
        operands = []
        for i, name in enumerate(names):
            operands.append(name)
            if i % 3 == 0:
                operands.append(odd[(i // 3) % len(odd)])
            if i % 4 == 1:
                operands.append(names[i // 2])  # a duplicate of an earlier one
        return names, operands + odd + names[:3]


class Sums(JobsCase):
    def test_lines_messages_and_exit_code_as_with_one_job(self):
        _, operands = self.make_files()
        variants = (("md5", []), ("md5", ["--tag"]), ("sha1", ["-z"]), ("crc16", []))
        for family, options in variants[::3] if ARGS.quick else variants:
            with self.subTest(family=family, options=options):
                one = self.assert_as_one_job([family, *options, *operands])
                self.assertEqual(one.code, 1, one)  # the missing and unreadable inputs
                self.assertIn(b"Is a directory", one.err)

    def test_output_file_as_with_one_job(self):
        names, operands = self.make_files()
        out = self.path("sums.out")
        # Complete: written; an input missing: nothing written at all.
        one = self.assert_as_one_job(["md5", *names, *names], output=out, jobs=JOBS[-2:])
        self.assertEqual(one.code, 0, one)
        self.assertIsNotNone(one.written)
        one = self.assert_as_one_job(["sha1", *operands], output=out, jobs=("4",))
        self.assertIsNone(one.written)

    def test_output_failing_mid_way(self):
        # Every line fails to be written: the first failure ends the command, as with one job.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full on this system")
        names, _ = self.make_files()
        one = self.assert_as_one_job(["crc16", *names, "-o", "/dev/full"], jobs=("4",))
        self.assertEqual(one.code, 3, one)

    def test_inputs_read_in_turn(self):
        # Standard input named twice (the second reads its end), a FIFO, and the file
        # standard output appends to: what each gives depends on what came before it, so
        # they are read in turn, after the lines before them are written.
        names, _ = self.make_files()
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        target = self.path("appended")
        stdin = data(70000, 9)
        results = {}
        for jobs in ("1", "4", "0"):
            with open(target, "wb") as f:
                f.write(b"before\n")
            stop = threading.Event()

            def feed():
                # Opens the FIFO as each run's tool does, writes, closes: one reader.
                while not stop.is_set():
                    try:
                        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                    except OSError as e:
                        if e.errno != errno.ENXIO:
                            raise
                        time.sleep(0.005)
                        continue
                    os.set_blocking(fd, True)
                    os.write(fd, data(50000, 3))
                    os.close(fd)
                    return

            feeder = threading.Thread(target=feed)
            feeder.start()
            try:
                with open(target, "ab") as out:
                    p = subprocess.run([ARGS.tool, "md5", "-j", jobs, names[2], "-", target, names[3], fifo,
                                        "-", names[4], target], input=stdin, stdout=out, stderr=subprocess.PIPE,
                                       timeout=120, cwd=self.dir)
            finally:
                stop.set()
                feeder.join()
            with open(target, "rb") as f:
                results[jobs] = (p.returncode, f.read(), p.stderr)
        self.assertEqual(results["1"][0], 0, results["1"])
        self.assertEqual(results["4"], results["1"])
        self.assertEqual(results["0"], results["1"])


class Checks(JobsCase):
    def lists(self):
        names, _ = self.make_files()
        names = [n for n in names if os.path.getsize(self.path(n)) <= 1 << 20]  # the window's edge is Sums'
        # Lists from -j 1 sums, then damaged: a changed file, a missing one, a malformed
        # line, a comment, a name read from standard input, an empty name, a duplicate.
        good = self.tool("md5", *names).stdout
        tagged = self.tool("md5", "--tag", *names[::-1]).stdout
        extra = (b"# a comment\n"
                 b"not a checksum line\n"
                 b"d41d8cd98f00b204e9800998ecf8427e  absent\n"
                 b"d41d8cd98f00b204e9800998ecf8427e  -\n"
                 b"d41d8cd98f00b204e9800998ecf8427e  \n"
                 b"d41d8cd98f00b204e9800998ecf8427e  directory\n"
                 b"d41d8cd98f00b204e9800998ecf8427e  loop-a\n")
        lines = good.splitlines(keepends=True)
        mixed = b"".join(lines[:5]) + extra + b"".join(lines[5:]) + lines[2] + b"\x00\n" + extra[:30]
        self.write("mixed.md5", mixed)
        self.write("tagged.md5", tagged)
        self.write(names[3], b"changed since its line was written")
        crc = self.tool("crc16", *names).stdout
        self.write("sums.crc16", crc + b"0000  absent\n")
        return names

    def test_check_as_with_one_job(self):
        self.lists()
        lists = ["mixed.md5", "missing.md5", "tagged.md5", "mixed.md5", "directory"]
        variants = ([], ["--quiet"], ["--status"], ["-w", "--strict"], ["--ignore-missing"])
        for options in variants[:1] if ARGS.quick else variants:
            with self.subTest(options=options):
                one = self.assert_as_one_job(["md5", "-c", *options, *lists], stdin=b"from standard input",
                                             jobs=JOBS[-2:])
                self.assertEqual(one.code, 1, one)
        one = self.assert_as_one_job(["crc16", "--check", "sums.crc16"], jobs=("4",))
        self.assertIn(b": FAILED open or read", one.out)
        # NUL-ended lines (-z), read and written.
        names = [n for n in os.listdir(self.dir) if n.startswith("f")]
        self.write("zero.md5", self.tool("md5", "-z", *names, "absent", *names).stdout)
        one = self.assert_as_one_job(["md5", "-c", "-z", "zero.md5"], jobs=("4",))
        self.assertIn(b": OK\x00", one.out)

    def test_list_on_standard_input(self):
        self.lists()
        with open(self.path("mixed.md5"), "rb") as f:
            listing = f.read()
        self.assert_as_one_job(["md5", "-c", "-w", "-", "tagged.md5"], stdin=listing, jobs=("4",))

    def test_list_failing_mid_way(self):
        # A list that opens and fails at its first read, and results that cannot be written:
        # the failures come where they come with one job, the lines before them written.
        names = self.lists()
        if os.path.exists("/proc/self/mem"):
            self.assert_as_one_job(["md5", "-c", "mixed.md5", "/proc/self/mem", "tagged.md5"], jobs=("4",))
        if os.path.exists("/dev/full"):
            self.assert_as_one_job(["md5", "-c", "mixed.md5", "tagged.md5", "-o", "/dev/full"], jobs=("4",))
        # A long list: more lines than the window read ahead.
        many = self.tool("sha1", *(names[:5] * 4 if ARGS.quick else names[:7] * 50)).stdout
        self.write("many.sha1", many)
        self.assert_as_one_job(["sha1", "-c", "many.sha1"], jobs=tuple(dict.fromkeys(JOBS[:1] + JOBS[-1:])))


def thread_count(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^Threads:\s+(\d+)", f.read(), re.M).group(1))


class Options(JobsCase):
    def threads_at_fifo(self, jobs, cpus):
        """The tool's threads once it waits for a FIFO named after five files, on `cpus`."""
        names = [os.path.basename(self.write(f"r{i}", data(5000 + i, i))) for i in range(5)]
        fifo = self.path("fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        p = subprocess.Popen([ARGS.tool, "md5", "-j", jobs, *names, "fifo"], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        try:
            # The FIFO is opened once the files before it are hashed: by then every thread the
            # tool starts for them is there.
            deadline = time.monotonic() + 60
            while True:
                try:
                    fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                    break
                except OSError as e:
                    if e.errno != errno.ENXIO or p.poll() is not None or time.monotonic() > deadline:
                        raise
                    time.sleep(0.005)
            threads = thread_count(p.pid)
            os.close(fd)
            out, err = p.communicate(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(len(out.splitlines()), 6)
        return threads

    @unittest.skipUnless(sys.platform.startswith("linux"), "reads /proc and sets the affinity mask (Linux)")
    def test_zero_is_one_per_usable_core(self):
        usable = sorted(os.sched_getaffinity(0))
        if len(usable) < 2:
            self.skipTest("fewer than two usable cores: -j 0 would be one job")
        two, one = set(usable[:2]), {usable[0]}
        # Compared with one another, not with a count: a sanitizer may add threads of its own.
        self.assertEqual(self.threads_at_fifo("0", two), self.threads_at_fifo("2", two), "-j 0 on two usable cores")
        self.assertEqual(self.threads_at_fifo("0", one), self.threads_at_fifo("1", one), "-j 0 on one core")
        self.assertEqual(self.threads_at_fifo("3", two), self.threads_at_fifo("2", two) + 1, "-j 3 whatever the cores")
        self.assertEqual(self.threads_at_fifo("9", two), self.threads_at_fifo("5", two), "no more threads than files")
        names, operands = self.make_files()
        self.assert_as_one_job(["sha1", *operands], jobs=("0",))

    def test_values(self):
        names, _ = self.make_files()
        one = self.tool("md5", "-j", "1", *names).stdout
        for spelling in (["-j4"], ["--jobs=4"], ["--jobs", "4"], ["-j", "010"], ["-j", "00"], ["-j", "999999999"]):
            with self.subTest(spelling=spelling):
                r = self.tool("md5", *spelling, *names)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, one, b""))
        # Refused as the tool refuses other bad values of its digest commands: the same exit
        # code as a usage error, nothing hashed, one message naming the option.
        usage = self.tool("md5", "--status", names[0])
        self.assertNotEqual(usage.returncode, 0)
        for value in ("-1", "-0", "x", "1.5", "", "0x10", "+4", "1e3", " 4", "4 ", "1000000000", "99999999999999999999"):
            for family in FAMILIES[:1] if ARGS.quick else FAMILIES:
                with self.subTest(value=value, family=family):
                    r = self.tool(family, "-j", value, names[0])
                    self.assertEqual(r.returncode, usage.returncode, r)
                    self.assertEqual(r.stdout, b"")
                    self.assertIn(b"--jobs", r.stderr)
                    self.assertIn(repr(value).strip("'").encode(), r.stderr)
        r = self.tool("md5", "-c", "-j", "-2", names[0])
        self.assertEqual(r.returncode, usage.returncode, r)
        r = self.tool("md5", "-j")
        self.assertEqual(r.returncode, usage.returncode, r)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *_REST], verbosity=1)
