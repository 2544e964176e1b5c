#!/usr/bin/env python3
"""The coreutils forms of md5, sha1 and base64 against md5sum, sha1sum and base64, run side by
side over matrices: every option against every list form, names that need escaping or
quoting, inputs across the read pieces. Standard output, standard error (the program's name
replaced by ours) and the exit code are compared byte for byte. zelencrypt_coreutils_test.py
holds the hand-written table of the same comparison.

Usage: zelencrypt_coreutils_matrix_test.py --tool PATH --families aes,des,... --aes-iv HEX
       --aes-key HEX [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import subprocess
import unittest

import tool_support
from tool_support import ARGS, Result, ToolCase, has, pattern, vector_case


# ---------------------------------------------------------------------------------------
def coreutils_run(program, *args, stdin=b"", cwd=None):
    """Runs a coreutils program in a UTF-8 locale, its messages in English, and returns what
    ours should print: its program name in messages replaced by ours."""
    env = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="")
    p = subprocess.run([program, *args], input=stdin, capture_output=True, cwd=cwd, env=env)
    err = p.stderr.decode(errors="replace").replace(program + ": ", "zelencrypt: ")
    # A usage error's second line names the command that gives the help.
    family = {"md5sum": "md5", "sha1sum": "sha1"}.get(program, program)
    err = err.replace(f"Try '{program} --help'", f"Try 'zelencrypt {family} --help'")
    return Result(p.returncode, p.stdout, err)


class CoreutilsCase(ToolCase):
    """Runs both tools in the test directory, so that messages show the names as given."""
    def run_tool(self, *args, stdin=b"", env=None, timeout=120):
        p = subprocess.run([ARGS.tool, *args], input=stdin, capture_output=True, cwd=self.dir, timeout=timeout,
                           env={**os.environ, **(env or {})})
        return Result(p.returncode, p.stdout, p.stderr.decode(errors="replace"))

    def same_as(self, program, ours, theirs=None, stdin=b""):
        """Our family with `ours` and `program` with `theirs` (by default the same arguments)
        print the same bytes and exit with the same code, run in the test directory."""
        theirs = ours[1:] if theirs is None else theirs
        mine = self.run_tool(*ours, stdin=stdin)
        ref = coreutils_run(program, *theirs, stdin=stdin, cwd=self.dir)
        self.assertEqual((mine.code, mine.out, mine.err), (ref.code, ref.out, ref.err),
                         f"{ours} stdin {stdin[:80]!r}")
        return mine


@unittest.skipUnless(has("md5") and has("sha1"), "digest families not built")
class CoreutilsDigests(CoreutilsCase):
    """md5 and sha1 against md5sum and sha1sum: every option, list form and message."""
    TOOLS = (("md5", "md5sum"), ("sha1", "sha1sum"))
    # Names that exercise the escaping of lines and the quoting of names in messages.
    NAMES = ["plain", "with space", "back\\slash", "new\nline", "car\rreturn", "it's", "tab\tbed",
             "a:b", "~home", "caf\u00e9", "-", "empty"]

    def setUp(self):
        super().setUp()
        for i, name in enumerate(self.NAMES):
            if name != "-":
                self.write(name, b"" if name == "empty" else pattern(700 * i + 5, seed=i))
        os.mkdir(self.path("dir"))
        self.raw = os.fsdecode(b"raw\xff")  # not UTF-8: quoted byte by byte
        self.write(self.raw, b"raw")

    def test_sum_lines_and_failures(self):
        files = [n for n in self.NAMES if n != "-"] + [self.raw]
        for family, tool in self.TOOLS:
            for options in ((), ("-b",), ("-t",), ("--binary",), ("--tag",), ("--tag", "-b"), ("-t", "--tag"),
                            ("-b", "-t")):
                with self.subTest(family=family, options=options):
                    self.same_as(tool, [family, *options, *files])
                    self.same_as(tool, [family, *options], stdin=b"piped")
                    self.same_as(tool, [family, *options, "-", "plain"], stdin=b"piped")
            with self.subTest(family=family, failures=True):
                self.same_as(tool, [family, "plain", "absent", "dir", "with space/x", "it's gone", "plain"])

    def lists(self, family):
        """Checksum lists of every form md5sum reads, with what makes it complain."""
        good = self.ok(family, *[n for n in self.NAMES if n != "-"]).out
        tagged = self.ok(family, "--tag", "plain", "new\nline", "back\\slash").out
        binary = self.ok(family, "-b", "plain", "it's").out
        digest = good.split(b" ", 1)[0]
        bad = bytes([digest[0] ^ 1]) + digest[1:]
        return {
            "standard": good,
            "tagged": tagged,
            "mixed": binary + tagged + good.upper().replace(b"\\N", b"\\n"),
            "crlf": good.replace(b"\n", b"\r\n"),
            "comments and blank lines": b"# made by hand\n\n" + binary + b"\n#\n",
            "no final line feed": binary.rstrip(b"\n"),
            "mismatch": bad + b"  plain\n" + binary,
            "missing and dir": digest + b"  absent\n" + digest + b"  dir\n" + binary,
            "only missing": digest + b"  absent\n",
            "malformed": binary + b"junk\n" + digest[:-1] + b"  plain\n" + digest + b"plain\n"
                         + b"\\" + digest + b"  bad\\escape\n" + b"MD5(plain)= " + digest + b"\n"
                         + b"SHA1 (plain) =" + digest + b" \n" + b"(plain) = " + digest + b"\n",
            "blanks": b"  " + digest + b"  plain\n\t" + digest + b"\t plain\n",
            "bsd tight": b"MD5(plain)=" + digest + b"\nSHA1(plain)=" + digest + b"\n",
            "reversed": digest + b" plain\n" + digest + b"  plain\n",
            "standard then reversed": digest + b"  plain\n" + digest + b" plain\n",
            "one-letter reversed": digest + b" x\n",
            "name with parenthesis": b"MD5 (a) b) = " + digest + b"\nSHA1 (a) b) = " + digest + b"\n",
            "stdin named": digest + b"  -\n" + binary,
            "empty": b"",
            "nothing but junk": b"junk\n\n#c\n",
            "nul in name": digest + b"  pla\x00in\n",
        }

    def test_check_every_list_and_option(self):
        for family, tool in self.TOOLS:
            for name, listing in self.lists(family).items():
                self.write("list", listing)
                for options in ((), ("--quiet",), ("--status",), ("--warn",), ("--strict",), ("--ignore-missing",),
                                ("-w", "--status"), ("--status", "--quiet"), ("--quiet", "--warn", "--strict")):
                    with self.subTest(family=family, list=name, options=options):
                        self.same_as(tool, [family, "-c", *options, "list"], stdin=b"piped")
                        self.same_as(tool, [family, "--check", *options], stdin=listing)

    def test_several_lists(self):
        for family, tool in self.TOOLS:
            lists = self.lists(family)
            self.write("one", lists["standard"])
            self.write("two", lists["tagged"])
            self.write("three", lists["reversed"])
            with self.subTest(family=family):
                # The reversed form, once chosen, holds for the lists after it too.
                for names in (("one", "two"), ("one", "absent", "two"), ("three", "one"), ("one", "three"),
                              ("dir", "one"), ("one", "-", "two")):
                    self.same_as(tool, [family, "-c", *names], stdin=lists["tagged"])

    def test_refused_combinations(self):
        for options in (("--tag", "-c"), ("-b", "-c"), ("-t", "-c"), ("--tag", "-t"), ("--status",), ("--warn",),
                        ("--quiet",), ("--strict",), ("--ignore-missing",), ("--status", "--warn")):
            with self.subTest(options=options):
                # Exit 1 and md5sum's two lines (exit 2 and "(see --help)" before).
                self.assertEqual(self.same_as("md5sum", ["md5", *options, "plain"]).code, 1)

    def test_crc16_takes_the_same_options(self):
        import binascii
        names = ["plain", "new\nline", "it's"]
        crcs = []
        for n in names:
            with open(self.path(n), "rb") as f:
                crcs.append(binascii.crc_hqx(f.read(), 0))
        tagged = self.run_tool("crc16", "--tag", *[self.path(n) for n in names])
        expected = b""
        for n, crc in zip(names, crcs):
            p = self.path(n)
            escaped = p.replace("\\", "\\\\").replace("\n", "\\n")
            expected += (("\\" if escaped != p else "") + f"CRC16 ({escaped}) = {crc:04x}\n").encode()
        self.assertEqual((tagged.code, tagged.out), (0, expected))
        # Its lists of both forms check; a wrong CRC fails as a digest does.
        plain = self.ok("crc16", "-b", *[self.path(n) for n in names]).out
        r = self.ok("crc16", "-c", stdin=tagged.out + plain)
        self.assertEqual(r.out.count(b": OK\n"), 2 * len(names))
        wrong = f"CRC16 ({self.path('plain')}) = {crcs[0] ^ 1:04x}\n".encode()
        r = self.run_tool("crc16", "-c", "--warn", stdin=wrong + b"MD5 (x) = 1234\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(r.out, self.path("plain").encode() + b": FAILED\n")
        self.assertIn("'standard input': 2: improperly formatted CRC16 checksum line", r.err)
        self.assertIn("WARNING: 1 computed checksum did NOT match", r.err)

    def test_empty_name_is_no_file(self):
        # "MD5 () = ..." and a name cut to nothing at a NUL byte name no file, as md5sum finds
        # on opening it; the tool once read standard input for them.
        for family, tool in self.TOOLS:
            digest = self.ok(family, stdin=b"piped").out.split(b" ")[0]
            tag = family.upper().encode()
            for listing in (tag + b" () = " + digest + b"\n", digest + b"  \x00x\n",
                            tag + b" () = " + digest + b"\n" + self.ok(family, "plain").out):
                for options in ((), ("--ignore-missing",), ("--status",)):
                    with self.subTest(family=family, listing=listing, options=options):
                        self.write("list", listing)
                        self.same_as(tool, [family, "-c", *options, "list"], stdin=b"piped")

    def test_names_quoted_with_escapes_before_an_apostrophe(self):
        # An apostrophe right after a $'...' run closes it within its own '\'' (coreutils'
        # quoting); the tool once wrote an empty '' between them.
        names = ["new\n'line", "\n'", "a\t''b", "'\n'", "x\x01'\x02'y", "caf\u00e9\n'"]
        for family, tool in self.TOOLS:
            with self.subTest(family=family):
                self.same_as(tool, [family, *names])

    def test_long_lines_do_not_hold_the_list(self):
        # A line of 3 MiB is malformed, and the lines after it still count.
        digest = self.ok("md5", "plain").out.split(b" ")[0]
        listing = b"x" * (3 << 20) + b"\n" + digest + b"  plain\n"
        self.same_as("md5sum", ["md5", "-c", "--warn"], stdin=listing)


@unittest.skipUnless(has("base64"), "base64 family not built")
class CoreutilsBase64(CoreutilsCase):
    """The family without an action against coreutils' base64, on a table of inputs."""
    DATA = [b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"\x00\xff\x80", pattern(57), pattern(58), pattern(1000),
            pattern(9000, seed=3)]

    def test_encode(self):
        f = self.write("data", pattern(333))
        for data in self.DATA:
            for options in ((), ("-w", "0"), ("-w", "1"), ("-w", "76"), ("--wrap", "5"), ("-i",)):
                with self.subTest(n=len(data), options=options):
                    self.same_as("base64", ["base64", *options], stdin=data)
        self.same_as("base64", ["base64", "-w", "4", "data"])
        self.same_as("base64", ["base64", "-"], stdin=b"abc")
        self.assertTrue(f)

    def texts(self):
        texts = []
        for data in self.DATA:
            wrapped = coreutils_run("base64", stdin=data).out
            texts += [wrapped, wrapped.rstrip(b"\n"), coreutils_run("base64", "-w", "0", stdin=data).out,
                      wrapped.replace(b"\n", b"\r\n"), wrapped.replace(b"\n", b"\n\n")]
        garbage = coreutils_run("base64", "-w", "7", stdin=pattern(6000)).out
        texts += [
            b"QQ==QQ==", b"QUJ=QUJD", b"QR==", b"QQ", b"QUI", b"Q", b"QQ=A", b"Q=Q=", b"====", b"=", b"QUJDRA=",
            b"QUJDREVG!", b"QUJD RA==", b"QU\nJD", b"QUJD\x00", b"\xffQUJD", b"QU JD\tRA==\n", b"QUJD-_8=",
            b"Zm9v\nYmFy\n====\n", b"\n\n", garbage.replace(b"\n", b"*\n#"), b"!" * 5000 + b"QUJD",
        ]
        return texts

    def test_decode(self):
        for text in self.texts():
            for options in (("-d",), ("-d", "-i"), ("--decode", "--ignore-garbage"), ("-i", "-d", "-w", "0")):
                with self.subTest(text=text[:40], options=options):
                    self.same_as("base64", ["base64", *options], stdin=text)
        foobar = vector_case("base64/rfc4648.txt", PLAIN=b"foobar".hex())  # RFC 4648's BASE64("foobar")
        self.write("text", foobar["ENCODED"].encode() + b"\n")
        self.same_as("base64", ["base64", "-d", "text"])

    def test_decode_across_read_and_slice_boundaries(self):
        # Text longer than one read piece (4 MiB) and many filtering slices (64 KiB), with the
        # fault or the padded group just before, at and after those edges.
        data = pattern(3 << 20 | 1234, seed=9)
        wrapped = coreutils_run("base64", stdin=data).out
        line = coreutils_run("base64", "-w", "0", stdin=data).out
        edges = [65535, 65536, 65537, (4 << 20) - 1, 4 << 20, (4 << 20) + 2]
        texts = [wrapped, line, wrapped.rstrip(b"\n"), wrapped.replace(b"\n", b"\r\n"), wrapped[:-2], line[:-1]]
        for at in edges:
            texts.append(wrapped[:at] + b"!" + wrapped[at:])
            texts.append(line[:at] + b"\xc3\xa9" + line[at:])
        start = (4 << 20) // 77 * 77  # a line's start, on a group boundary of the text less line feeds
        texts.append(wrapped[:start] + b"QQ==\n" + wrapped[start:])
        texts.append(wrapped[:start] + b"QQ=\n=" + wrapped[start:])
        texts.append(line[:4 << 20] + b"QUI=" + line[4 << 20:])
        texts.append(line[:4 << 20] + b"QUI=A" + line[4 << 20:])
        for i, text in enumerate(texts):
            for options in (("-d",), ("-d", "-i")):
                with self.subTest(case=i, options=options):
                    self.same_as("base64", ["base64", *options], stdin=text)

    def test_unreadable_input(self):
        for options in ((), ("-d",)):
            with self.subTest(options=options):
                self.same_as("base64", ["base64", *options, "absent"])
                self.same_as("base64", ["base64", *options, "no such"])
                os.mkdir(self.path("dir"))
                self.same_as("base64", ["base64", *options, "dir"])
                os.rmdir(self.path("dir"))
        self.fails(1, "base64", "encode", self.path("absent"))


if __name__ == "__main__":
    tool_support.main()
