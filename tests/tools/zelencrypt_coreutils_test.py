#!/usr/bin/env python3
"""The coreutils forms of zelencrypt side by side with coreutils: one table of cases, each run
through our family and its twin (md5 and md5sum, sha1 and sha1sum, base64 and base64; crc16,
which has none, against md5sum with the digests masked) with the same arguments, standard
input and files, comparing standard output, standard error (the program's name replaced by
ours) and the exit code.

Usage: zelencrypt_coreutils_test.py --tool PATH --families md5,sha1,... [unittest arguments]

Each program runs in a folder of the fixture that holds the same files and its algorithm's
checksum lists under the same names (good, bad, ...), newline-ended, or in a second folder
as -z writes them. Where ours differs on purpose, the case says how it is compared
(`theirs`, `lists`, `zero_out`) and why.
"""
import argparse
import binascii
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

_parser = argparse.ArgumentParser()
_parser.add_argument("--tool", required=True)
_parser.add_argument("--families", required=True)
ARGS, _REST = _parser.parse_known_args()
ARGS.tool = os.path.abspath(ARGS.tool)
ARGS.families = ARGS.families.split(",")

# Our family, its coreutils twin, the algorithm of its lists, and whether digests are masked.
MD5 = ("md5", "md5sum", "md5", False)
SHA1 = ("sha1", "sha1sum", "sha1", False)
CRC16 = ("crc16", "md5sum", "crc16", True)  # md5sum's behaviour for all but the digest
DIGESTS = (MD5, SHA1, CRC16)
BASE64 = (("base64", "base64", "md5", False),)

ALGORITHMS = {
    "md5": ("MD5", lambda b: hashlib.md5(b).hexdigest()),
    "sha1": ("SHA1", lambda b: hashlib.sha1(b).hexdigest()),
    "crc16": ("CRC16", lambda b: f"{binascii.crc_hqx(b, 0):04x}"),  # CRC-16/XMODEM
}

FILES = {"plain": b"plain text\n", "empty": b"", "with space": b"spaced", "back\\slash": b"\\",
         "new\nline": b"two\nlines\n", "car\rreturn": b"\r\n", "it's": b"quote", "caf\u00e9": b"\xc3\xa9",
         "data": bytes(range(256)) * 3 + b"tail"}
LISTED = ["plain", "empty", "with space", "back\\slash", "new\nline", "car\rreturn", "it's"]


def escaped(name):
    return name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")


def sum_line(suffix, name, digest=None, tag=False, binary=False, zero=False):
    """A line as md5sum writes it (-z: NUL-ended, nothing escaped)."""
    label, digest_of = ALGORITHMS[suffix]
    digest = digest or digest_of(FILES[name])
    shown = name if zero else escaped(name)
    mark = "\\" if shown != name else ""
    body = f"{label} ({shown}) = {digest}" if tag else f"{digest}{' *' if binary else '  '}{shown}"
    return (mark + body + ("\0" if zero else "\n")).encode()


def lists(suffix):
    """Checksum lists of one algorithm, by name; "z..." are -z versions of the others."""
    label, digest_of = ALGORITHMS[suffix]
    good = b"".join(sum_line(suffix, n) for n in LISTED) + sum_line(suffix, "plain", binary=True)
    flipped = digest_of(FILES["plain"])
    flipped = ("1" if flipped[0] == "0" else "0") + flipped[1:]
    short = digest_of(b"x")[:-1]
    out = {
        "good": good,
        "tagged": b"".join(sum_line(suffix, n, tag=True) for n in LISTED),
        "crlf": good.replace(b"\n", b"\r\n"),
        "bad": sum_line(suffix, "plain", flipped) + sum_line(suffix, "it's"),
        "missing": sum_line(suffix, "plain") + sum_line(suffix, "absent", digest_of(b"")) +
                   sum_line(suffix, "dir", digest_of(b"")),
        "onlymissing": sum_line(suffix, "absent", digest_of(b"")),
        "malformed": sum_line(suffix, "plain") + b"junk\n" + f"{short}  plain\n".encode() +
                     f"{label}(plain)= {digest_of(FILES['plain'])}\n".encode() + b"# comment\n\n",
        "junk": b"nothing here\n\n#c\n",
    }
    for name in ("good", "bad", "missing", "malformed"):
        out["z" + name] = to_zero(out[name])
    return out


def to_zero(text):
    """Newline-ended lines as -z writes them: unescaped, each ended by a NUL byte."""
    lines = []
    for line in text.split(b"\n")[:-1]:
        if line.startswith(b"\\"):
            line = re.sub(rb"\\(.)", lambda m: {b"n": b"\n", b"r": b"\r"}.get(m.group(1), m.group(1)), line[1:])
        lines.append(line + b"\0")
    return b"".join(lines)


def case(label, args, stdin=b"", programs=DIGESTS, theirs=None, lists=("lines", "lines"), zero_out=False,
         env=None, code_only=False):
    """One row: `args` for both programs (`theirs` for coreutils where ours differs on
    purpose), `stdin` bytes or the name of a list; `lists` the folders ours and coreutils run
    in, "lines" or "zero" (the lists as -z writes them); `zero_out` compares our standard
    output with coreutils' turned into -z lines; `code_only` for --help and --version, whose
    texts are each program's own."""
    return dict(label=label, args=args, stdin=stdin, programs=programs, theirs=theirs, lists=lists,
                zero_out=zero_out, env=env or {}, code_only=code_only)


Z = ("zero", "lines")  # ours on the -z lists, coreutils on the same lists newline-ended
CASES = [
    # Plain hashing: files, standard input, "-".
    case("files", ["plain", "empty", "with space", "data"]),
    case("standard input", [], stdin=b"piped"),
    case("dash", ["-"], stdin=b"piped"),
    case("dash between files", ["plain", "-", "empty"], stdin=b"piped"),
    case("dash twice", ["-", "-"], stdin=b"piped"),
    case("escaped names", ["back\\slash", "new\nline", "car\rreturn", "it's", "caf\u00e9"]),
    case("missing, directory, unreadable", ["plain", "absent", "dir", "with space/x", "it's gone"]),
    case("-- ends the options", ["--", "-b"]),
    case("options after the files", ["plain", "-b", "empty"]),
    case("POSIXLY_CORRECT: options after a file are files", ["plain", "--tag"], env={"POSIXLY_CORRECT": "1"}),
    # Binary and text markers, --tag, and the last of them deciding.
    case("-b", ["-b", "plain", "new\nline"]),
    case("--binary", ["--binary", "plain"]),
    case("-t", ["-t", "plain"]),
    case("--text", ["--text", "plain", "-"], stdin=b"piped"),
    case("-b then -t", ["-b", "-t", "plain"]),
    case("-t then -b", ["-tb", "plain"]),
    case("--tag", ["--tag", "plain", "back\\slash", "new\nline"]),
    case("--tag then -b", ["--tag", "-b", "plain"]),
    case("-t then --tag", ["-t", "--tag", "plain"]),
    case("--tag then -t: refused", ["--tag", "-t", "plain"]),
    # -z: NUL-ended lines, nothing escaped.
    case("-z", ["-z", "plain", "back\\slash", "new\nline", "car\rreturn"]),
    case("--zero --tag", ["--zero", "--tag", "plain", "new\nline"]),
    case("-zb, standard input", ["-zb"], stdin=b"piped"),
    case("-z with a missing file", ["-z", "absent", "plain"]),
    # --check: good, bad, missing and malformed lines, every option.
    case("-c good list", ["-c", "good"]),
    case("-c tagged list", ["--check", "tagged"]),
    case("-c CRLF list", ["-c", "crlf"]),
    case("-c list on standard input", ["-c"], stdin="good"),
    case("-c - with files", ["-c", "-", "tagged"], stdin="good"),
    case("-c mismatch", ["-c", "bad"]),
    case("-c missing files", ["-c", "missing"]),
    case("-c only missing", ["-c", "onlymissing"]),
    case("-c malformed lines", ["-c", "malformed"]),
    case("-c nothing but junk", ["-c", "junk"]),
    case("-c list absent", ["-c", "absent", "good"]),
    case("-c list is a directory", ["-c", "dir"]),
    case("-c several lists", ["-c", "good", "bad", "malformed"]),
    case("--ignore-missing", ["-c", "--ignore-missing", "missing"]),
    case("--ignore-missing, nothing verified", ["-c", "--ignore-missing", "onlymissing"]),
    case("--quiet", ["-c", "--quiet", "good", "bad"]),
    case("--status", ["-c", "--status", "bad"]),
    case("--status, all good", ["--status", "-c", "good"]),
    case("--strict", ["-c", "--strict", "malformed"]),
    case("--warn", ["-c", "--warn", "malformed"]),
    case("-cw bundled", ["-cw", "malformed", "junk"]),
    case("--warn then --status", ["-c", "-w", "--status", "malformed"]),
    case("--status then --quiet", ["-c", "--status", "--quiet", "bad"]),
    case("--quiet --warn --strict", ["-c", "--quiet", "--warn", "--strict", "malformed", "good"]),
    case("abbreviated --check and --ignore", ["--ch", "--ig", "missing"]),
    # A -z list read with -c alone, as md5sum 9.1 reads one: a line ends at its line feed, a
    # name at its NUL byte.
    case("-c on a -z list", ["-c", "good"], lists=("zero", "zero")),
    # -c -z reads NUL-separated lists and writes NUL-ended results; md5sum 9.1 refuses the
    # pair ("the --zero option is not supported when verifying checksums"). Compared with
    # md5sum -c of the same list newline-ended, its results turned into -z lines.
    case("-c -z good", ["-c", "-z", "good"], theirs=["-c", "good"], lists=Z, zero_out=True),
    case("-c -z mismatch", ["-cz", "bad"], theirs=["-c", "bad"], lists=Z, zero_out=True),
    case("-c -z missing", ["--zero", "-c", "missing"], theirs=["-c", "missing"], lists=Z, zero_out=True),
    case("-c -z --warn malformed", ["-c", "-z", "-w", "malformed"], theirs=["-c", "-w", "malformed"], lists=Z,
         zero_out=True),
    case("-c -z standard input", ["-c", "-z"], stdin="good", theirs=["-c"], lists=Z, zero_out=True),
    # Usage errors: exit 1 and coreutils' two lines.
    case("unknown long option", ["--bogus", "plain"]),
    case("unknown long option with a value", ["--bogus=1"]),
    case("unknown short option", ["-x", "plain"]),
    case("unknown short option in a bundle", ["-bx", "plain"]),
    case("-h is no option", ["-h"]),
    case("ambiguous --s", ["--s", "plain"]),
    case("ambiguous --t with a value", ["--t=1", "plain"]),
    case("flag with a value", ["--check=yes", "plain"]),
    case("abbreviated flag with a value", ["--che=1", "plain"]),
    case("--ignore-missing without --check", ["--ignore-missing", "plain"]),
    case("--status without --check", ["--status", "plain"]),
    case("--warn without --check", ["-w", "plain"]),
    case("--quiet without --check", ["--quiet", "plain"]),
    case("--strict without --check", ["--strict", "plain"]),
    case("--status --warn without --check", ["--status", "--warn", "plain"]),
    case("--tag with --check", ["--tag", "-c", "good"]),
    case("-b with --check", ["-b", "-c", "good"]),
    case("-t with --check", ["-c", "-t", "good"]),
    case("the first error wins", ["--bogus", "--status", "plain"]),
    case("--help first", ["--help", "--bogus"], code_only=True),
    case("--help after an error", ["--bogus", "--help"]),
    case("--version abbreviated", ["--vers"], code_only=True),
    # base64: encoding, wrapping as coreutils reads -w.
    case("encode", [], stdin=FILES["data"], programs=BASE64),
    case("encode a file", ["data"], programs=BASE64),
    case("encode -", ["-"], stdin=b"abc", programs=BASE64),
    case("encode empty", [], programs=BASE64),
    case("-w 0", ["-w", "0"], stdin=FILES["data"], programs=BASE64),
    case("-w0", ["-w0", "data"], programs=BASE64),
    case("-w 1", ["-w", "1"], stdin=b"foobar", programs=BASE64),
    case("--wrap 08 is 8", ["--wrap", "08"], stdin=FILES["data"], programs=BASE64),
    case("--wrap=5", ["--wrap=5"], stdin=b"foobar", programs=BASE64),
    case("--wr=7 abbreviated", ["--wr=7"], stdin=b"foobar", programs=BASE64),
    case("-w +5 and leading blanks", ["-w", " \t+5"], stdin=b"foobar", programs=BASE64),
    case("-w -0", ["-w", "-0"], stdin=b"foobar", programs=BASE64),
    case("-w: the last one counts", ["-w", "3", "-w", "5"], stdin=b"foobar", programs=BASE64),
    case("-w beyond 64 bits: no wrapping", ["-w", "99999999999999999999"], stdin=FILES["data"], programs=BASE64),
    case("-w INTMAX_MAX", ["-w", "9223372036854775807"], stdin=b"foobar", programs=BASE64),
    case("-w0x0: invalid", ["-w0x0"], stdin=b"foobar", programs=BASE64),
    case("-w -1: invalid", ["-w", "-1"], stdin=b"foobar", programs=BASE64),
    case("-w empty: invalid", ["--wrap="], stdin=b"foobar", programs=BASE64),
    case("-w 5k: invalid", ["-w", "5k"], stdin=b"foobar", programs=BASE64),
    case("-w with a trailing blank: invalid", ["-w", "5 "], stdin=b"foobar", programs=BASE64),
    case("-w huge negative: invalid", ["-w", "-99999999999999999999"], stdin=b"foobar", programs=BASE64),
    case("-w quoted with escapes", ["-w", "a\\b\n\t\udcff\u2019'\u00e9"], stdin=b"foobar", programs=BASE64),
    case("-w invalid before an unknown option", ["-w", "x", "--bogus"], programs=BASE64),
    case("-w missing its value", ["-w"], programs=BASE64),
    case("--wrap missing its value", ["--wrap"], programs=BASE64),
    case("-dw missing its value", ["-dw"], programs=BASE64),
    # base64 -d and -i.
    case("decode", ["-d"], stdin=b"Zm9vYmFy\n", programs=BASE64),
    case("decode a file", ["--decode", "text.b64"], programs=BASE64),
    case("decode wrapped", ["-d", "wrapped.b64"], programs=BASE64),
    case("decode garbage", ["-d"], stdin=b"Zm9v!mFy\n", programs=BASE64),
    case("decode -i garbage", ["-di"], stdin=b"Zm9v!mFy\n", programs=BASE64),
    case("decode --ignore-garbage", ["--ignore-garbage", "--decode", "garbage.b64"], programs=BASE64),
    case("decode padding in the middle", ["-d"], stdin=b"QQ==QQ==", programs=BASE64),
    case("decode truncated", ["-d"], stdin=b"Zm9vYm", programs=BASE64),
    case("decode CRLF", ["-d"], stdin=b"Zm9v\r\nYmFy\r\n", programs=BASE64),
    case("decode -w ignored", ["-d", "-w", "3"], stdin=b"Zm9vYmFy", programs=BASE64),
    case("decode absent", ["-d", "absent"], programs=BASE64),
    case("decode directory", ["-d", "dir"], programs=BASE64),
    case("encode absent", ["absent"], programs=BASE64),
    # base64 usage errors.
    case("extra operand", ["data", "text.b64"], programs=BASE64),
    case("extra operand after -d", ["-d", "text.b64", "a", "b"], programs=BASE64),
    case("file named -w after --", ["--", "-w"], programs=BASE64),
    case("unknown option", ["--bogus"], programs=BASE64),
    case("unknown short option", ["-x"], programs=BASE64),
    case("-h is no option", ["-h"], programs=BASE64),
    case("--d abbreviates --decode", ["--d"], stdin=b"Zm9v", programs=BASE64),
    case("flag with a value", ["--decode=1"], programs=BASE64),
    case("--help first", ["--help", "-x"], programs=BASE64, code_only=True),
    case("--version", ["--version"], programs=BASE64, code_only=True),
]


def coreutils_text(program, ours, text):
    """coreutils' standard error with our name: "zelencrypt: " for "md5sum: " and the
    command in its Try line."""
    text = re.sub(rb"(?m)^" + re.escape(program.encode()) + rb": ", b"zelencrypt: ", text)
    return text.replace(f"Try '{program} --help'".encode(), f"Try 'zelencrypt {ours} --help'".encode())


def masked(text, suffix):
    """crc16 against md5sum: digests (and their tag) masked in lines and messages."""
    hex_digits = 4 if suffix == "crc16" else 32
    label = b"CRC16" if suffix == "crc16" else b"MD5"
    d = rb"[0-9a-f]{%d}" % hex_digits
    text = re.sub(rb"(?m)(^|\0)(\\?)" + d + rb"(?= [ *])", rb"\1\2<digest>", text)
    text = re.sub(rb"(?m) = " + d + rb"(?=$|\0)", b" = <digest>", text)
    text = re.sub(rb"(?m)(^|\0)(\\?)" + label + rb" \(", rb"\1\2<tag> (", text)
    return text.replace(b"improperly formatted " + label + b" checksum", b"improperly formatted <tag> checksum")


class SideBySide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zelencrypt-coreutils-")
        for algorithm in ALGORITHMS:
            for kind in ("lines", "zero"):
                folder = os.path.join(cls.dir, algorithm, kind)
                os.makedirs(os.path.join(folder, "dir"))
                files = dict(FILES, **{"text.b64": b"Zm9vYmFy\n", "wrapped.b64": base64_of(FILES["data"]),
                                       "garbage.b64": b"#Zm9v\n*YmFy!\n"})
                for name, text in lists(algorithm).items():
                    if not name.startswith("z"):
                        files[name] = lists(algorithm)["z" + name] if kind == "zero" and "z" + name in lists(
                            algorithm) else text
                for name, data in files.items():
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_in_fixture(self, argv, folder, stdin, env):
        folder = os.path.join(self.dir, *folder)
        full_env = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="", **env)
        if isinstance(stdin, str):
            with open(os.path.join(folder, stdin), "rb") as f:
                stdin = f.read()
        p = subprocess.run(argv, input=stdin, capture_output=True, cwd=folder, env=full_env, timeout=60)
        return p.returncode, p.stdout, p.stderr

    def test_table(self):
        for row in CASES:
            for ours, program, algorithm, mask in row["programs"]:
                if ours not in ARGS.families:
                    continue
                theirs = row["theirs"] if row["theirs"] is not None else row["args"]
                with self.subTest(case=row["label"], program=ours):
                    mine = self.run_in_fixture([ARGS.tool, ours, *row["args"]], (algorithm, row["lists"][0]),
                                               row["stdin"], row["env"])
                    ref = self.run_in_fixture([program, *theirs], ("md5" if mask else algorithm, row["lists"][1]),
                                              row["stdin"], row["env"])
                    if row["code_only"]:
                        self.assertEqual(mine[0], ref[0])
                        continue
                    out, err = ref[1], coreutils_text(program, ours, ref[2])
                    if row["zero_out"]:
                        out = to_zero(out)
                    mine_out, mine_err = mine[1], mine[2]
                    if mask:
                        out, err = masked(out, "md5"), masked(err, "md5")
                        mine_out, mine_err = masked(mine_out, "crc16"), masked(mine_err, "crc16")
                    self.assertEqual((mine[0], mine_out, mine_err.decode(errors="replace")),
                                     (ref[0], out, err.decode(errors="replace")))


def base64_of(data):
    return subprocess.run(["base64"], input=data, capture_output=True, check=True).stdout


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *_REST], verbosity=1)
