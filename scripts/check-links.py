#!/usr/bin/python3
"""Checks that every link of the project's Markdown documents resolves: a relative link to a
file or directory that exists, and an anchor ("#section") to a heading of the Markdown file
it names (or of the same file), as GitHub makes anchors from headings. Links to other sites
(http:, https:, mailto:) are not followed: the check needs no network.

  scripts/check-links.py [FILE.md...]

Without arguments: README.md, CHANGELOG.md, SECURITY.md, CONTRIBUTING.md, docs/*.md,
python/README.md and bench/README.md. Prints each broken link as FILE:LINE: and exits 1
when there is one.
"""
import glob
import os
import re
import sys
import unicodedata
from urllib.parse import unquote

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT = [
    "README.md", "CHANGELOG.md", "SECURITY.md", "CONTRIBUTING.md", "docs/*.md", "python/README.md", "bench/README.md"
]

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
# [text](target "title"), ![alt](target); the text may hold one level of brackets.
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.I)
EXTERNAL = re.compile(r"^[a-z][a-z0-9+.-]*:", re.I)


def slug(heading):
    """GitHub's anchor for a heading: its text as rendered, lowercase, punctuation dropped
    (letters, digits, '_', '-' and spaces stay), each space a '-'."""
    text = re.sub(r"!?\[((?:[^\[\]]|\[[^\]]*\])*)\]\([^)]*\)", r"\1", heading)  # links: their text
    text = re.sub(r"<[^>]+>", "", text)                                         # inline HTML
    text = text.lower()
    kept = []
    for ch in text:
        cat = unicodedata.category(ch)
        if ch in " -_" or cat[0] in "LN" or cat == "Mn":
            kept.append(ch)
    return "".join(kept).replace(" ", "-")


def scan(path):
    """The anchors of a Markdown file and its links as (line number, target)."""
    anchors, links, counts = set(), [], {}
    fence = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            continue
        if m:
            fence = m.group(1)
            continue
        for name in HTML_ANCHOR.findall(line):
            anchors.add(name)
        h = HEADING.match(line)
        if h:
            base = slug(h.group(2))
            n = counts.get(base, 0)
            counts[base] = n + 1
            anchors.add(base if n == 0 else "%s-%d" % (base, n))
        text = CODE_SPAN.sub("", line)
        for target in INLINE.findall(text):
            links.append((number, target))
        r = REFERENCE.match(text)
        if r:
            links.append((number, r.group(1)))
    return anchors, links


def check(files):
    cache, broken = {}, []

    def anchors_of(path):
        if path not in cache:
            cache[path] = scan(path)[0]
        return cache[path]

    for path in files:
        rel = os.path.relpath(path)
        if not os.path.isfile(path):
            broken.append("%s: missing (a document the links check expects)" % rel)
            continue
        _, links = scan(path)
        for number, target in links:
            target = target[1:-1] if target.startswith("<") else target
            if EXTERNAL.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part)
            dest = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            where = "%s:%d: %s" % (rel, number, target)
            if not os.path.exists(dest):
                broken.append("%s: no such file or directory" % where)
            elif anchor:
                if not dest.endswith(".md") or os.path.isdir(dest):
                    broken.append("%s: an anchor into a file that is not Markdown" % where)
                elif unquote(anchor) not in anchors_of(dest):
                    broken.append("%s: no heading '#%s' in %s" % (where, anchor, os.path.relpath(dest)))
    return broken


def main(argv):
    if argv:
        files = [os.path.abspath(a) for a in argv]
    else:
        files = []
        for pattern in DEFAULT:
            found = sorted(glob.glob(os.path.join(ROOT, pattern)))
            files += found if found or "*" in pattern else [os.path.join(ROOT, pattern)]
    broken = check(files)
    for line in broken:
        print(line)
    print("check-links: %d file(s), %d broken link(s)" % (len(files), len(broken)),
          file=sys.stderr if broken else sys.stdout)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
