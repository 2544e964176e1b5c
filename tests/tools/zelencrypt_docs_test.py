#!/usr/bin/env python3
"""The manual page and the bash and zsh completions against the tool's own --help: every
family, action and option the tool lists must be in each, and bash's completion, run in a
bash, must offer exactly what the help lists.

  zelencrypt_docs_test.py --tool PATH --man zelencrypt.1[.gz] --bash FILE --zsh FILE [unittest args]

The help is read here with a parser of its own, so that a fault in the generator's reading
of it does not hide itself.
"""
import argparse
import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

ARGS = None


def help_text(path):
    result = subprocess.run([ARGS.tool, *path, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True, timeout=30)
    assert result.returncode == 0, f"{path} --help exited {result.returncode}: {result.stderr}"
    return result.stdout


def section_entries(text, titles):
    """The heads of the two-space indented entries under the headings accepted by titles."""
    heads, inside, seen = [], False, False
    for line in text.splitlines():
        if re.match(r"^\S[^:]*:\s*$", line):
            inside, seen = titles(line.strip()[:-1]), False
        elif not line.strip():
            inside = inside and not seen
        elif inside and re.match(r"^  \S", line):
            heads.append(re.split(r"\s{2,}", line.strip())[0])
            seen = True
    return heads


class Help:
    """Every command path of the tool with its subcommands, options and option values."""

    def __init__(self):
        self.commands = {}
        pending = [()]
        while pending:
            path = pending.pop(0)
            text = help_text(list(path))
            subs = [h.split()[0] for h in section_entries(text, lambda t: t == "Subcommands")]
            options, choices = [], {}
            # "Options:" and any option group's own heading.
            other = lambda t: t not in ("Subcommands", "Positionals", "Usage")
            for head in (h for h in section_entries(text, other) if h.startswith("-")):
                names = re.findall(r"(?:^|,)(--?[A-Za-z0-9][\w-]*)", head.split()[0])
                options += names
                m = re.search(r":\{([^}]*)\}", head)
                if m:
                    for n in names:
                        choices[n] = m.group(1).split(",")
            self.commands[path] = (subs, options, choices)
            pending += [(*path, s) for s in subs]


HELP = None


def setUpModule():
    global HELP
    HELP = Help()


class HelpReading(unittest.TestCase):
    def test_the_help_lists_families_actions_and_options(self):
        # Guards the other cases against a help format this reader no longer understands.
        subs, options, _ = HELP.commands[()]
        self.assertIn("selftest", subs)
        self.assertIn("--version", options)
        self.assertTrue(any(len(path) == 2 for path in HELP.commands), "no family has actions")
        self.assertTrue(any(c for _, _, c in HELP.commands.values()), "no option lists its values")


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        opener = gzip.open if ARGS.man.endswith(".gz") else open
        with opener(ARGS.man, "rt") as f:
            text = f.read()
        # roff to plain words: escaped hyphens, font changes, zero-width joins.
        text = text.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
        text = re.sub(r"\\f[BIRP]|\\,|\\/", "", text)
        cls.sections = {}
        for chunk in re.split(r'^\.SS\s+"?', text, flags=re.M)[1:]:
            title, _, body = chunk.partition("\n")
            cls.sections[title.strip().strip('"')] = body
        cls.text = text

    def test_every_family_and_action_has_a_section(self):
        for path in HELP.commands:
            if path:
                self.assertIn("zelencrypt " + " ".join(path), self.sections)

    def test_every_section_names_its_actions_and_options(self):
        for path, (subs, options, choices) in HELP.commands.items():
            body = self.sections["zelencrypt " + " ".join(path)] if path else self.text
            words = set(re.findall(r"--?[A-Za-z0-9][\w-]*|[\w-]+", body))
            for word in subs + options:
                self.assertIn(word, words, f"zelencrypt {' '.join(path)}: {word} missing from the manual page")
            for option, values in choices.items():
                for value in values:
                    self.assertIn(value, words, f"zelencrypt {' '.join(path)} {option}: value {value} missing")


class ManPageRendering(unittest.TestCase):
    """The page as man shows it: no groff warning at 80 and 100 columns, no line wider than
    the terminal, a footer whose source, date and title stand apart, and the sections a
    reader looks for."""

    SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS", "SECURITY",
                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO")

    @classmethod
    def setUpClass(cls):
        if not shutil.which("man"):
            raise unittest.SkipTest("man (man-db) is not installed")
        opener = gzip.open if ARGS.man.endswith(".gz") else open
        with opener(ARGS.man, "rt") as f:
            th = next(l for l in f if l.startswith(".TH "))
        # .TH TITLE SECTION DATE SOURCE MANUAL
        cls.title, cls.section, cls.date, cls.source, _ = shlex.split(th[4:])[:5]

    def render(self, width):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("MAN", "GROFF"))}
        env.update(MANWIDTH=str(width), MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
        result = subprocess.run(["man", "--warnings", "-l", os.path.abspath(ARGS.man)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, universal_newlines=True, env=env, timeout=60, cwd="/")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "", f"man --warnings at {width} columns")
        return result.stdout.rstrip("\n").split("\n")

    def test_header_and_footer_stand_apart(self):
        page = "%s(%s)" % (self.title, self.section)
        for width in (80, 100):
            lines = self.render(width)
            footer = r"^%s {2,}%s {2,}%s$" % (re.escape(self.source), re.escape(self.date), re.escape(page))
            self.assertRegex(lines[-1], footer, f"the footer at {width} columns")
            self.assertRegex(lines[0], r"^%s {2,}\S.*\S {2,}%s$" % (re.escape(page), re.escape(page)),
                             f"the header at {width} columns")

    def test_no_line_wider_than_the_terminal(self):
        for width in (80, 100):
            wide = [l for l in self.render(width) if len(l) > width]
            self.assertEqual(wide, [], f"lines wider than {width} columns")

    def test_the_sections_a_reader_looks_for(self):
        lines = self.render(80)
        headings = [l for l in lines[1:-1] if re.match(r"^[A-Z][A-Z ]*$", l)]
        for name in self.SECTIONS:
            self.assertIn(name, headings)
            body = lines[lines.index(name) + 1:]
            self.assertTrue(body and body[0].startswith("       "), f"{name} is empty")
        self.assertEqual([h for h in headings if h in self.SECTIONS], list(self.SECTIONS), "section order")


class BashCompletion(unittest.TestCase):
    def complete(self, lines):
        """Completes each command line (the cursor at its end) in one bash; lists of words."""
        script = ["source " + shlex.quote(os.path.abspath(ARGS.bash))]
        for line in lines:
            words = line.split(" ")
            script.append("COMP_WORDS=(%s); COMP_CWORD=%d; COMPREPLY=(); _zelencrypt; echo \"${COMPREPLY[*]}\""
                          % (" ".join(shlex.quote(w) for w in words), len(words) - 1))
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                timeout=60, cwd="/")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        replies = result.stdout.split("\n")[:len(lines)]
        return [sorted(r.split()) for r in replies]

    def test_the_families_starting_with_a_letter(self):
        families = HELP.commands[()][0]
        self.assertEqual(self.complete(["zelencrypt a"]), [sorted(f for f in families if f.startswith("a"))])

    def test_exactly_the_actions_and_options_of_each_command(self):
        lines, expected = [], []
        for path, (subs, options, _) in HELP.commands.items():
            prefix = " ".join(["zelencrypt", *path])
            lines += [prefix + " -", prefix + " "] if subs else [prefix + " -"]
            expected += [sorted(options), sorted(subs)] if subs else [sorted(options)]
        for line, got, want in zip(lines, self.complete(lines), expected):
            self.assertEqual(got, want, f"completing '{line}'")

    def test_the_values_of_an_option_and_what_follows_them(self):
        lines, expected = [], []
        for path, (_, options, choices) in HELP.commands.items():
            prefix = " ".join(["zelencrypt", *path])
            for option, values in choices.items():
                lines += [f"{prefix} {option} ", f"{prefix} {option} = ", f"{prefix} {option} {values[0]} -"]
                # bash splits "--mode=" at "=", so the value is completed after it too; after a
                # value the options are offered again, the value not taken for a command.
                expected += [sorted(values), sorted(values), sorted(options)]
        self.assertTrue(lines)
        for line, got, want in zip(lines, self.complete(lines), expected):
            self.assertEqual(got, want, f"completing '{line}'")


class ZshCompletion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.zsh) as f:
            cls.text = f.read()
        # One function per command: _zelencrypt, _zelencrypt__aes, _zelencrypt__aes__encrypt, ...
        cls.functions = dict(re.findall(r"^(_zelencrypt\w*)\(\) \{\n(.*?)^\}", cls.text, flags=re.M | re.S))

    def test_every_command_offers_its_actions_and_options(self):
        for path, (subs, options, choices) in HELP.commands.items():
            name = "_zelencrypt" + "".join("__" + re.sub(r"\W", "_", p) for p in path)
            self.assertIn(name, self.functions, f"no zsh function for zelencrypt {' '.join(path)}")
            body = self.functions[name]
            for option in options:
                self.assertRegex(body, r"'%s[=+\[]" % re.escape(option), f"{name}: {option}")
            for sub in subs:
                self.assertIn("'%s:" % sub, body, f"{name}: action {sub}")
            for option, values in choices.items():
                self.assertIn("(%s)" % " ".join(values), body, f"{name}: values of {option}")

    def test_the_script_is_valid_zsh(self):
        if not shutil.which("zsh"):
            self.skipTest("zsh is not installed")
        result = subprocess.run(["zsh", "-n", ARGS.zsh], stderr=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.text.startswith("#compdef zelencrypt\n"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("--tool", "--man", "--bash", "--zsh"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
