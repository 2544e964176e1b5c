"""What every test module of the zelencrypt tool shares: its arguments, the exit codes, the
input pattern, the published vectors and ToolCase, which runs the built tool as a user would.

Each module takes: --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
[--vector-cases PATH] [unittest arguments, e.g. a test class name]

The published values the checks compare with come from the vector files of tests/data, read
by the C++ reader: --vector-cases names its zel_vector_cases program (by default the one of
the build the tool is in, <build>/support/).
"""
import argparse
import functools
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

_parser = argparse.ArgumentParser()
_parser.add_argument("--tool", required=True)
_parser.add_argument("--families", required=True)
_parser.add_argument("--aes-iv", required=True)
_parser.add_argument("--aes-key", required=True)
_parser.add_argument("--vector-cases")
ARGS, _REST = _parser.parse_known_args()
ARGS.families = ARGS.families.split(",")
ARGS.tool = os.path.abspath(ARGS.tool)
if ARGS.vector_cases is None:  # the tool is <build>/tools/zelencrypt/zelencrypt
    ARGS.vector_cases = os.path.join(os.path.dirname(ARGS.tool), os.pardir, os.pardir, "support", "zel_vector_cases")
    if not os.path.exists(ARGS.vector_cases):
        _parser.error(f"no zel_vector_cases at {ARGS.vector_cases}: give --vector-cases PATH")

USAGE, IO, BAD_KEY, REFUSED = 2, 3, 4, 5
DEV_AES_KEY, DEV_AES_IV = "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f"  # the dev preset's


def main():
    """Runs the calling module's tests with the arguments the tool's options left."""
    unittest.main(argv=[sys.argv[0], *_REST], verbosity=1)


def pattern(n, seed=1):
    """Deterministic bytes of every value, different per seed."""
    if n > 65536:  # large inputs: the same kind of bytes, made fast
        import random
        return random.Random(seed).randbytes(n)
    return bytes((i * 131 + seed * 7 + (i >> 8)) & 0xFF for i in range(n))


class Result:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err

    def __repr__(self):
        return f"exit {self.code}, stdout {self.out[:200]!r}, stderr {self.err!r}"


def has(family):
    return family in ARGS.families


@functools.lru_cache(maxsize=None)
def vector_cases(name):
    """The cases of the vector file `name` (below tests/data, e.g. "aes/fips197.rsp"), each a
    dict of its attributes as the file writes them, read by the C++ reader."""
    p = subprocess.run([ARGS.vector_cases, name], capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError(f"zel_vector_cases {name}: exit {p.returncode}: {p.stderr.strip()}")
    return tuple(json.loads(line) for line in p.stdout.splitlines())


def vector_case(name, **attributes):
    """The one case of `name` with these attributes, e.g. COUNT="1"."""
    found = [c for c in vector_cases(name) if all(c.get(k) == v for k, v in attributes.items())]
    if len(found) != 1:
        raise LookupError(f"{name}: {len(found)} cases with {attributes}")
    return found[0]


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelencrypt-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args, stdin=b"", env=None, timeout=120):
        full_env = dict(os.environ)
        full_env.update(env or {})
        p = subprocess.run([ARGS.tool, *args], input=stdin, capture_output=True, env=full_env, timeout=timeout)
        return Result(p.returncode, p.stdout, p.stderr.decode(errors="replace"))

    def ok(self, *args, **kw):
        r = self.run_tool(*args, **kw)
        self.assertEqual(r.code, 0, r)
        return r

    def fails(self, code, *args, message=None, **kw):
        r = self.run_tool(*args, **kw)
        self.assertFailure(r, code, message)
        return r

    def assertFailure(self, r, code, message=None):
        self.assertEqual(r.code, code, r)
        lines = r.err.splitlines()
        self.assertTrue(lines and lines[-1].startswith("zelencrypt: "), r)
        # One line names the failure; any other line is a notice of the tool's own.
        self.assertTrue(all(line.startswith(("zelencrypt: ", "filler: ")) for line in lines), r)
        if message:
            self.assertIn(message, lines[-1])

    def run_on_tty(self, *args, stream="stdout"):
        """Runs the tool with standard output (or error) on a pseudo-terminal."""
        master, slave = pty.openpty()
        kw = {"stdout": slave, "stderr": subprocess.PIPE} if stream == "stdout" else \
             {"stdout": subprocess.PIPE, "stderr": slave}
        p = subprocess.Popen([ARGS.tool, *args], stdin=subprocess.DEVNULL, **kw)
        os.close(slave)
        chunks = []
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            chunks.append(data)
        piped = (p.stderr if stream == "stdout" else p.stdout).read()
        p.wait(timeout=120)
        os.close(master)
        return p.returncode, b"".join(chunks).decode(errors="replace"), piped

    @staticmethod
    def printed_filler(r):
        """The count of encrypt's "filler: N" line, or None where it prints none (decrypt needs none)."""
        counts = [int(line[len("filler: "):]) for line in r.err.splitlines() if line.startswith("filler: ")]
        return counts[0] if counts else None

    def key_file(self, hex_key, name="key.hex"):
        return self.write(name, (hex_key + "\n").encode(), 0o600)

    def no_leftovers(self, folder=None):
        """No temporary file is left behind in the test directory."""
        left = [n for n in os.listdir(folder or self.dir) if ".zelencrypt-" in n]
        self.assertEqual(left, [])
