#!/usr/bin/env python3
"""Holds the tree to its size rules.

- A file of the tool (tools/) holds at most 450 lines, a file of the library (src/) 600.
- A function holds at most 80 lines, from its first line to its closing brace, unless the
  comment just above it says it is kept whole ("Kept whole:" then why: a circuit, unrolled
  rounds, a table), since cutting those would hide their shape.

Functions are found by their braces in clang-formatted code (scripts/check-format.sh holds
the tree to that), which is enough to tell a body from a namespace, a class or a table.
scripts/test.sh runs it; it prints each fault as FILE[:LINE]: and exits 1 when there is one.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FILE_LIMITS = {"tools": 450, "src": 600}
FUNCTION_LIMIT = 80
FUNCTION_DIRS = ["src", "include", "tools", "tests", "bench", "fuzz", "python/native", "examples"]
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
MARK = "Kept whole:"
CONTROL = re.compile(r"^(if|for|while|switch|catch|do|else)\b")
# A function's header ends with its parameter list and the qualifiers that may follow it.
SIGNATURE = re.compile(r"\)\s*(const|noexcept(\([^()]*\))?|override|final|mutable|&|&&|->\s*[\w:<>,\s*&]+|\s)*$")


def sources(dirs):
    try:
        out = subprocess.run(["git", "ls-files", "--", *dirs], cwd=ROOT, check=True, capture_output=True,
                             text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        out = [str(p.relative_to(ROOT)) for d in dirs for p in (ROOT / d).rglob("*") if p.is_file()]
    return sorted(p for p in out if SOURCE.search(p) and "/corpus/" not in p)


def code_only(text):
    """The text with comments, strings and preprocessor lines blanked, newlines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n" or text[:i].rsplit("\n", 1)[-1].strip() == ""):
            # A preprocessor line, with its continuations.
            j = i
            while True:
                e = text.find("\n", j)
                if e < 0:
                    j = n
                    break
                if text[e - 1] != "\\":
                    j = e
                    break
                j = e + 1
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(first line, last line) of every outermost function body, lines counted from 1."""
    code = code_only(text)
    found, stack = [], []  # stack of (is_function, start line)
    header_start = 0
    inside = 0  # how many open bodies are functions
    for i, c in enumerate(code):
        if c in ";{}":
            if c == "{":
                header = code[header_start:i]
                head = " ".join(header.split())
                is_function = (inside == 0 and bool(SIGNATURE.search(head)) and not CONTROL.match(head) and
                               "=" not in head.split("(")[0])
                if is_function:
                    lead = len(header) - len(header.lstrip())
                    start = code.count("\n", 0, header_start + lead) + 1
                    stack.append((True, start))
                    inside += 1
                else:
                    stack.append((False, 0))
            elif c == "}" and stack:
                is_function, start = stack.pop()
                if is_function:
                    inside -= 1
                    found.append((start, code.count("\n", 0, i) + 1))
            header_start = i + 1
    return found


def marked(lines, start):
    """Whether the comment block just above line `start` carries the mark."""
    k = start - 2
    while k >= 0 and lines[k].lstrip().startswith(("//", "template", "[[")):
        if MARK in lines[k]:
            return True
        k -= 1
    return False


def main():
    faults = []
    for top, limit in FILE_LIMITS.items():
        for path in sources([top]):
            count = (ROOT / path).read_text(errors="replace").count("\n")
            if count > limit:
                faults.append(f"{path}: {count} lines, over the {limit} a file under {top}/ may hold")
    for path in sources(FUNCTION_DIRS):
        text = (ROOT / path).read_text(errors="replace")
        lines = text.split("\n")
        for start, end in functions(text):
            length = end - start + 1
            if length > FUNCTION_LIMIT and not marked(lines, start):
                faults.append(f"{path}:{start}: a function of {length} lines, over {FUNCTION_LIMIT} "
                              f"(split it, or say '{MARK} <why>' above it if it is a circuit, unrolled rounds "
                              "or a table)")
    for f in faults:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
