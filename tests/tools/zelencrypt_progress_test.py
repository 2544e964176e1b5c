#!/usr/bin/env python3
"""The --progress meter as a person sees it: the tool runs in a real terminal (a tmux pane
with a shell, driven with send-keys), the screen is read with capture-pane while it runs
and every byte written to the terminal is recorded with pipe-pane. Inputs are slow enough
for the meter to show: a FIFO fed slowly, or RSA decryption of a file sized to last a second
and a half. The meter must appear, change, be wiped at the end, before a message, and on a
signal, never redraw more than ten times a second, and write nothing when standard error
is not the terminal.

Usage: zelencrypt_progress_test.py --tool PATH [unittest arguments]
Exits 77 (CTest's "skipped") when tmux is not installed.
"""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

_parser = argparse.ArgumentParser()
_parser.add_argument("--tool", required=True)
ARGS, _REST = _parser.parse_known_args()
ARGS.tool = os.path.abspath(ARGS.tool)

TMUX = shutil.which("tmux")
SKIPPED = 77

# "1.5 MiB, 640.2 KiB/s", "300.0 KiB of 1.0 MiB (29%), 850.1 KiB/s, 0:01 left"
UNIT = r"\d+(?:\.\d)? (?:B|KiB|MiB|GiB)"
METER = re.compile(rf"^({UNIT})(?: of ({UNIT}) \((\d+)%\))?(?:, {UNIT}/s)?(?:, (\d+:\d\d) left)?$")
CHUNK = 64 << 10


class Terminal:
    """A tmux server of the test's own, one pane of 100 by 12 running a shell."""

    def __init__(self, directory):
        self.socket = os.path.join(directory, "tmux.socket")
        self.log = os.path.join(directory, "terminal.log")
        self.env = dict(os.environ, TERM="xterm", PS1="$ ", ENV="")
        self.tmux("new-session", "-d", "-x", "100", "-y", "12", "sh")
        self.tmux("pipe-pane", "-o", "cat >> " + shlex.quote(self.log))

    def tmux(self, *args):
        return subprocess.run([TMUX, "-f", os.devnull, "-S", self.socket, *args], env=self.env, check=True,
                              capture_output=True, timeout=30).stdout.decode(errors="replace")

    def type(self, line):
        self.tmux("send-keys", "-l", line)
        self.tmux("send-keys", "Enter")

    def screen(self):
        return [row.rstrip() for row in self.tmux("capture-pane", "-p").splitlines()]

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], env=self.env, capture_output=True, timeout=30)

    def written(self):
        with open(self.log, "rb") as f:
            return f.read()

    def run(self, command, during=None, timeout=30):
        """Types `command` at the shell's first prompt, then `echo EXIT=$?` once it prompts
        again (a command ended by Ctrl-C takes the rest of its line with it), reading the
        screen meanwhile and calling `during(rows)` at each look. Returns the exit code, the
        meter lines seen (in order), the screen the command left and how long it ran."""
        prompt = lambda row: row in ("$", "#")
        self.wait(lambda rows: prompt(rows[0]), "the shell's prompt")
        self.type(command)
        start = time.monotonic()
        seen = []

        def ended(rows):
            for row in rows:
                if METER.match(row) and (not seen or seen[-1] != row):
                    seen.append(row)
            # The first prompt holds the command now: a bare one is the next.
            if not prompt(rows[0]) and prompt([row for row in rows if row][-1]):
                return True
            if during:
                during(rows)
            return False

        rows = self.wait(ended, command, timeout)
        seconds = time.monotonic() - start
        left = rows[:max(i for i, row in enumerate(rows) if row)]
        self.type("echo EXIT=$?")
        rows = self.wait(lambda rows: any(row.startswith("EXIT=") for row in rows), "echo")
        return int([row for row in rows if row.startswith("EXIT=")][0][5:]), seen, left, seconds

    def wait(self, done, what, timeout=30):
        start = time.monotonic()
        while True:
            rows = self.screen()
            if done(rows):
                return rows
            if time.monotonic() - start > timeout:
                raise AssertionError(f"{what!r} did not end: {rows}")
            time.sleep(0.02)


class SlowFifo:
    """A FIFO that a thread feeds CHUNK bytes every `pause` seconds, `chunks` times (or until
    stopped when None), once its reader opens it."""

    def __init__(self, path, chunks, pause=0.04):
        self.path, self.chunks, self.pause = path, chunks, pause
        self.sent = hashlib.sha1()
        self.data = b""
        self.stop = threading.Event()
        os.mkfifo(path)
        self.thread = threading.Thread(target=self.feed)
        self.thread.start()

    def feed(self):
        try:
            with open(self.path, "wb", buffering=0) as f:  # blocks until the tool opens it
                i = 0
                while not self.stop.is_set() and (self.chunks is None or i < self.chunks):
                    chunk = bytes([i % 251]) * CHUNK
                    f.write(chunk)
                    self.sent.update(chunk)
                    self.data += chunk
                    i += 1
                    time.sleep(self.pause)
        except BrokenPipeError:
            pass  # the reader is gone (a signal ended it)

    def close(self):
        self.stop.set()
        if self.thread.is_alive():
            try:  # a feeder still waiting for a reader
                os.close(os.open(self.path, os.O_RDONLY | os.O_NONBLOCK))
            except OSError:
                pass
        self.thread.join(timeout=30)


def meter_rows(rows):
    """Rows that hold a meter, or what is left of one (a rate)."""
    return [row for row in rows if METER.match(row) or re.search(rf"{UNIT}/s", row)]


class Meter(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelencrypt-progress-")
        self.terminal = Terminal(self.dir)
        self.fifos = []

    def tearDown(self):
        for fifo in self.fifos:
            fifo.close()
        self.terminal.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def fifo(self, chunks, **kw):
        fifo = SlowFifo(self.path(f"fifo{len(self.fifos)}"), chunks, **kw)
        self.fifos.append(fifo)
        return fifo

    def tool(self, *args):
        return " ".join(shlex.quote(a) for a in (ARGS.tool, *args))

    def test_meter_updates_and_is_wiped_at_the_end(self):
        fifo = self.fifo(30)
        code, seen, rows, seconds = self.terminal.run(self.tool("sha1", "--progress", fifo.path))
        self.assertEqual(code, 0, rows)
        # Standard output is the terminal too: the line comes after the meter, not into it.
        self.assertIn(f"{fifo.sent.hexdigest()}  {fifo.path}", rows)
        self.assertGreaterEqual(len(seen), 3, f"the meter did not show and change: {seen}")
        for row in seen:
            self.assertNotIn(" of ", row, "a FIFO has no known size")
        self.assertEqual(meter_rows(rows), [], f"the meter was left on the screen: {rows}")
        # Drawn at most ten times a second (each draw starts with a carriage return and a digit).
        draws = len(re.findall(rb"\r(?=\d)", self.terminal.written()))
        self.assertLessEqual(draws, 10 * seconds + 1, f"{draws} draws in {seconds:.2f} s")

    def test_total_and_time_left_of_a_file(self):
        # RSA decryption reads slowly; the ciphertext is sized from a sample's speed.
        key, plain, cipher = self.path("key"), self.path("plain"), self.path("cipher")
        subprocess.run([ARGS.tool, "rsa", "keygen", "--bits", "1024", "-o", key], check=True, timeout=60)
        with open(plain, "wb") as f:
            f.write(os.urandom(40000))
        subprocess.run([ARGS.tool, "rsa", "encrypt", "--key", key, "-o", cipher, plain], check=True,
                       capture_output=True, timeout=60)
        start = time.monotonic()
        subprocess.run([ARGS.tool, "rsa", "decrypt", "--key", key, "-o", os.devnull, cipher], check=True, timeout=60)
        rate = os.path.getsize(cipher) / max(time.monotonic() - start, 1e-3)
        size = int(min(max(rate * 1.5, 200000), 64 << 20) * 86 / 128)  # plaintext for ~1.5 s of ciphertext
        with open(plain, "wb") as f:
            f.write(os.urandom(size))
        subprocess.run([ARGS.tool, "rsa", "encrypt", "--key", key, "-o", cipher, plain], check=True,
                       capture_output=True, timeout=120)
        out = self.path("out")
        code, seen, rows, _ = self.terminal.run(self.tool("rsa", "decrypt", "--progress", "--key", key, "-o", out,
                                                          cipher))
        self.assertEqual(code, 0, rows)
        with open(out, "rb") as f, open(plain, "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertGreaterEqual(len(seen), 3, seen)
        percents = [int(METER.match(row).group(3)) for row in seen if METER.match(row).group(3)]
        self.assertEqual(len(percents), len(seen), f"every line gives the total: {seen}")
        self.assertEqual(percents, sorted(percents))
        self.assertLess(percents[0], percents[-1])
        self.assertTrue(any(METER.match(row).group(4) for row in seen), f"no time left shown: {seen}")
        self.assertEqual(meter_rows(rows), [], rows)

    def test_silent_when_standard_error_is_not_the_terminal(self):
        fifo = self.fifo(20)
        errors = self.path("errors")
        shown = []
        code, seen, rows, _ = self.terminal.run(self.tool("md5", "--progress", fifo.path) + " 2> " + errors,
                                                during=lambda rows: shown.extend(meter_rows(rows)))
        self.assertEqual(code, 0, rows)
        self.assertEqual(seen + shown, [])
        self.assertEqual(os.path.getsize(errors), 0)
        self.assertIsNone(re.search(rf"{UNIT}/s".encode(), self.terminal.written()))

    def test_wiped_before_a_message(self):
        # The lines go to a file: the message comes while the meter is on the screen.
        fifo = self.fifo(20)
        sums = self.path("sums")
        code, seen, rows, _ = self.terminal.run(self.tool("md5", "--progress", fifo.path, "absent") + " > " + sums)
        self.assertEqual(code, 1, rows)
        self.assertTrue(seen, "the meter did not show")
        # The message has a line of its own, and the meter is gone at the end.
        self.assertIn("zelencrypt: absent: No such file or directory", rows)
        self.assertEqual(meter_rows(rows), [], rows)
        with open(sums, "rb") as f:
            self.assertEqual(f.read(), f"{hashlib.md5(fifo.data).hexdigest()}  {fifo.path}\n".encode())

    def test_wiped_on_a_signal(self):
        fifo = self.fifo(None)
        interrupted = []

        def interrupt(rows):
            if meter_rows(rows) and not interrupted:
                interrupted.append(rows)
                self.terminal.tmux("send-keys", "C-c")

        code, seen, rows, _ = self.terminal.run(self.tool("crc16", "--progress", fifo.path), during=interrupt)
        self.assertTrue(interrupted, "the meter did not show")
        self.assertEqual(code, 130, rows)  # ended by SIGINT, as the shell reports it
        self.assertEqual(meter_rows(rows), [], rows)


if __name__ == "__main__":
    if not TMUX:
        print("tmux is not installed: the --progress terminal test is skipped")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0], *_REST], verbosity=1)
