#!/usr/bin/env python3
"""Writes zelencrypt's manual page and its bash and zsh completions from the built tool's
own --help, so that they list exactly the families, actions and options the tool has.

  zelencrypt_docs.py --tool PATH --help2man PATH --out-dir DIR [--sections FILE.h2m]

writes DIR/zelencrypt.1 (help2man: the synopsis and one section per command from the help,
the hand-written sections of zelencrypt.h2m beside this script), DIR/zelencrypt.bash and
DIR/_zelencrypt. The help is CLI11's: "Options:", "Positionals:" and "Subcommands:"
sections of two-space indented entries, their text from column 30 or on the next line.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# "Options:", "Positionals:", "Subcommands:", or the title of an option group ("Keys:").
SECTION = re.compile(r"^(\S[^:]*):\s*$")
# A value type as CLI11 prints it: TEXT, UINT, TEXT:{a,b}=a, UINT:UINT in [1 - 9]=2, ...
VALUE_TYPE = re.compile(r"^[A-Z][A-Z0-9_]*(?=$|[:=\s])")
FLAG_WORDS = ("REQUIRED", "Excludes:", "Needs:")


class Option:
    def __init__(self, names, value, choices, text, detail=""):
        self.names = names          # ["-o", "--output"]
        self.detail = detail        # what the help shows after the names: "TEXT:{a,b}=a REQUIRED"
        self.value = value          # the value type ("TEXT", "UINT") or None for a flag
        self.choices = choices      # the permitted values, when the tool lists them
        self.text = text

    def completion_kind(self):
        """What a value of this option is: its choices, a file, a variable name, or free."""
        if self.choices:
            return "choices"
        if self.value is None:
            return "flag"
        if any(n.endswith("-env") for n in self.names):
            return "env"
        if self.value == "TEXT":
            return "file"
        return "free"


class Command:
    def __init__(self, path, summary, usage):
        self.path = path            # [] for the tool itself, ["aes", "encrypt"]
        self.summary = summary
        self.usage = usage
        self.options = []
        self.positionals = []       # (name, takes several, text)
        self.subcommands = []       # (name, text), in the tool's order
        self.children = {}

    def walk(self):
        yield self
        for name, _ in self.subcommands:
            yield from self.children[name].walk()


def split_entry(line):
    """'  -o,--output TEXT            text' -> ('-o,--output TEXT', 'text')."""
    body = line[2:]
    m = re.search(r"\s{2,}", body)
    if not m:
        return body.strip(), ""
    return body[:m.start()].strip(), body[m.end():].strip()


def parse_help(text, path):
    lines = text.splitlines()
    summary = lines[0].strip() if lines else ""
    usage = next((l[len("Usage: "):].strip() for l in lines if l.startswith("Usage: ")), "")
    command = Command(path, summary, usage)
    section = None
    entries = []
    for line in lines:
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            continue
        if not line.strip():
            if section and entries and entries[-1][0] == section:
                section = None  # a blank line ends the section
            continue
        if section is None:
            continue
        if line.startswith("  ") and not line.startswith("   "):
            head, rest = split_entry(line)
            entries.append([section, head, rest])
        elif entries and line.startswith("   "):
            entries[-1][2] = (entries[-1][2] + " " + line.strip()).strip()
    for section, head, rest in entries:
        words = head.split()
        if section == "Subcommands":
            command.subcommands.append((words[0], rest))
        elif section == "Positionals":
            command.positionals.append((words[0], "..." in words, rest))
        elif words[0].startswith("-"):
            names = [n for n in words[0].split(",") if n]
            value = None
            choices = []
            if len(words) > 1 and words[1] not in FLAG_WORDS:
                m = VALUE_TYPE.match(words[1])
                if m:
                    value = m.group(0)
                    c = re.search(r":\{([^}]*)\}", head)
                    if c:
                        choices = [v for v in c.group(1).split(",") if v]
            command.options.append(Option(names, value, choices, rest, " ".join(words[1:])))
    return command


def run_help(tool, path, option="--help"):
    result = subprocess.run([tool, *path, option], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join([tool, *path, option])} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def read_tool(tool, path=()):
    command = parse_help(run_help(tool, list(path)), list(path))
    for name, _ in command.subcommands:
        command.children[name] = read_tool(tool, (*path, name))
    return command


# --- manual page ---------------------------------------------------------------------------

def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def synopsis_words(tail):
    """'[OPTIONS] [FILE...] [SUBCOMMAND]' -> roff, the metavariables in italics; the
    action placeholder goes, as every action has a line of its own."""
    words = []
    for word in tail.split():
        if word.strip("[]") == "SUBCOMMAND":
            continue
        m = re.match(r"^(\[?)([A-Z][A-Z0-9_]*)((?:\.\.\.)?)(\]?)$", word)
        words.append("%s\\fI%s\\fR%s%s" % m.groups() if m else roff(word))
    return " ".join(words)


def man_synopsis(root):
    """One line per family, and per group of its actions that take the same arguments."""
    out = []

    def line(path, names, tail):
        actions = "|".join("\\fB%s\\fR" % roff(n) for n in names)
        # "\\&" first: help2man would take a line "[...]" of its include file for a section title.
        out.extend([".B %s" % roff(" ".join(["zelencrypt", *path])),
                    "\\&" + " ".join(filter(None, [actions, synopsis_words(tail)])), ".br"])

    for family, _ in root.subcommands:
        command = root.children[family]
        prefix = "zelencrypt %s" % family
        if command.positionals or not command.subcommands:
            line([family], [], command.usage[len(prefix):])
        groups = {}
        for action, _ in command.subcommands:
            usage = command.children[action].usage
            groups.setdefault(usage[len("%s %s" % (prefix, action)):].strip(), []).append(action)
        for tail, actions in groups.items():
            line([family], actions, tail)
    flags = [n for o in root.options for n in o.names if n.startswith("--")]
    out.append(".B zelencrypt")
    out.append(" | ".join("\\fB%s\\fR" % roff(n) for n in flags))
    return out


def man_include(root):
    """The sections written from the help: SYNOPSIS, and COMMANDS with what every family
    and action prints for --help. The hand-written ones are in zelencrypt.h2m."""
    out = ["[SYNOPSIS]", *man_synopsis(root), "", "[COMMANDS]"]
    out.append("Every family and action takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR; "
               "this is what each one prints.")
    for command in root.walk():
        if not command.path:
            continue
        out.append('.SS "%s"' % roff("zelencrypt " + " ".join(command.path)))
        out.append(roff(command.summary))
        out.append(".br")
        out.append("Usage: \\fB%s\\fR" % roff(command.usage))
        for name, text in command.subcommands:
            out += [".TP", "\\fB%s\\fR" % roff(name), roff(text)]
        for name, many, text in command.positionals:
            out += [".TP", "\\fI%s\\fR%s" % (roff(name), " ..." if many else ""), roff(text)]
        for option in command.options:
            head = ", ".join("\\fB%s\\fR" % roff(n) for n in option.names)
            if option.detail:
                head += " \\fI%s\\fR" % roff(option.detail)
            out += [".TP", head, roff(option.text)]
    out.append("")
    return "\n".join(out)


def write_man(root, tool, help2man, sections, path):
    # The footer's source is "zelencrypt VERSION": the rest of the --version line (which
    # settings the build carries) would run into the date at 80 and 100 columns.
    words = run_help(tool, [], "--version").split()
    if len(words) < 2:
        sys.exit("zelencrypt --version printed no version")
    with tempfile.NamedTemporaryFile("w", suffix=".h2m", delete=False) as include:
        include.write(man_include(root))
    try:
        subprocess.run([help2man, "--no-info", "--no-discard-stderr", "--section=1",
                        "--version-string", " ".join(words[:2]),
                        "--include", include.name, "--include", sections, "--output", path, tool],
                       check=True)
    finally:
        os.unlink(include.name)


# --- bash ----------------------------------------------------------------------------------

def bash_words(words):
    return '"%s"' % " ".join(words)


def write_bash(root, path):
    commands, values = [], []
    for command in root.walk():
        key = " ".join(command.path)
        opts = [n for o in command.options for n in o.names]
        valued = [n for o in command.options if o.value for n in o.names]
        subs = [name for name, _ in command.subcommands]
        commands.append('    "%s") subs=%s opts=%s valued=%s files=%d ;;' % (
            key, bash_words(subs), bash_words(opts), bash_words(valued), 1 if command.positionals else 0))
        for o in command.options:
            kind = o.completion_kind()
            if kind == "flag":
                continue
            pattern = "|".join('"%s|%s"' % (key, n) for n in o.names)
            if kind == "choices":
                values.append("    %s) words=%s ;;" % (pattern, bash_words(o.choices)))
            else:
                values.append("    %s) kind=%s ;;" % (pattern, kind))
    script = BASH_TEMPLATE.replace("@COMMANDS@", "\n".join(commands)).replace("@VALUES@", "\n".join(values))
    with open(path, "w") as f:
        f.write(script)


BASH_TEMPLATE = r'''# bash completion for zelencrypt                                  -*- shell-script -*-
# Generated from the tool's --help at build time: edit zelencrypt_docs.py, not this file.

# Sets subs, opts, valued (the options that take a value) and files for a command path.
_zelencrypt_command() {
  subs= opts= valued= files=0
  case $1 in
@COMMANDS@
  esac
}

# Sets words (the permitted values) or kind (file, env, free) for an option's value.
_zelencrypt_value() {
  words= kind=free
  case "$1|$2" in
@VALUES@
  esac
}

_zelencrypt() {
  local cur=${COMP_WORDS[COMP_CWORD]} path= option= i w skip=0
  local subs opts valued files words kind
  COMPREPLY=()
  # Follow the words before the cursor: a subcommand extends the path, an option that
  # takes a value skips its value (given as the next word or after "=").
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((skip)); then
      skip=0
      [[ $w == = ]] && skip=1
      continue
    fi
    _zelencrypt_command "$path"
    if [[ " $subs " == *" $w "* ]]; then
      path=${path:+$path }$w
    elif [[ " $valued " == *" $w "* ]]; then
      skip=1
    fi
  done
  _zelencrypt_command "$path"
  w=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $w == = ]] && ((COMP_CWORD > 1)); then
    w=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    cur=
  fi
  [[ " $valued " == *" $w "* ]] && option=$w
  if [[ -n $option ]]; then
    _zelencrypt_value "$path" "$option"
    if [[ -n $words ]]; then
      COMPREPLY=($(compgen -W "$words" -- "$cur"))
    elif [[ $kind == file ]]; then
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
    elif [[ $kind == env ]]; then
      COMPREPLY=($(compgen -e -- "$cur"))
    fi
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  elif [[ -n $subs ]]; then
    COMPREPLY=($(compgen -W "$subs" -- "$cur"))
  elif ((files)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
  return 0
}
complete -F _zelencrypt zelencrypt
'''


# --- zsh -----------------------------------------------------------------------------------

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_text(text):
    return text.replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]").replace(":", "\\:")


def zsh_function(command):
    return "_zelencrypt" + "".join("__" + re.sub(r"\W", "_", p) for p in command.path)


def write_zsh(root, path):
    out = ["#compdef zelencrypt",
           "# zsh completion for zelencrypt. Generated from the tool's --help at build time:",
           "# edit zelencrypt_docs.py, not this file.", ""]
    for command in root.walk():
        arguments = []
        for o in command.options:
            kind = o.completion_kind()
            action = {"choices": "(%s)" % " ".join(o.choices), "file": "_files",
                      "env": "_parameters -g '*export*'", "free": " "}.get(kind)
            desc = "[%s]" % zsh_text(o.text)
            for n in o.names:
                if kind == "flag":
                    argument = n + desc
                else:
                    argument = "%s%s%s:%s:%s" % (n, "=" if n.startswith("--") else "+", desc,
                                                 zsh_text(max(o.names, key=len).lstrip("-")), action)
                arguments.append(zsh_quote(argument))
        if command.subcommands:
            arguments += [zsh_quote("1: :->command"), zsh_quote("*:: :->argument")]
        for name, many, text in command.positionals:
            arguments.append(zsh_quote("%s:%s:_files" % ("*" if many else "1", zsh_text(name))))
        out.append("%s() {" % zsh_function(command))
        out.append("  local curcontext=$curcontext state line ret=1")
        out.append("  typeset -A opt_args")
        out.append("  _arguments -C -s -S \\\n    " + " \\\n    ".join(arguments) + " && ret=0")
        if command.subcommands:
            items = " ".join(zsh_quote("%s:%s" % (name.replace(":", "\\:"), text))
                             for name, text in command.subcommands)
            label = " ".join(["zelencrypt", *command.path, "command"])
            out.append("  case $state in")
            out.append("    command)")
            out.append("      local -a commands=(%s)" % items)
            out.append("      _describe -t commands %s commands && ret=0 ;;" % zsh_quote(label))
            out.append("    argument)")
            out.append("      case $words[1] in")
            for name, _ in command.subcommands:
                out.append("        %s) %s && ret=0 ;;" % (zsh_quote(name), zsh_function(command.children[name])))
            out.append("      esac ;;")
            out.append("  esac")
        out.append("  return ret")
        out.append("}")
        out.append("")
    out.append('_zelencrypt "$@"')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--help2man", default="help2man")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--sections", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "zelencrypt.h2m"),
                        help="help2man include file of the hand-written sections")
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    root = read_tool(args.tool)
    if not root.subcommands:
        sys.exit("zelencrypt --help lists no families: has its help format changed?")
    write_bash(root, os.path.join(args.out_dir, "zelencrypt.bash"))
    write_zsh(root, os.path.join(args.out_dir, "_zelencrypt"))
    write_man(root, args.tool, args.help2man, args.sections, os.path.join(args.out_dir, "zelencrypt.1"))


if __name__ == "__main__":
    main()
