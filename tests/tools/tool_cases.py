"""The one runner of the case tables in tests/tools/cases/. Each [[case]] of a table is one run
of the tool: this argv and this input give this output, these messages and this exit code.
A test class takes a table with `test_table = tool_cases.table("aes")`, which runs every case
as a subTest named for it (`Aes.test_table (case='...')`).

A case says what goes in:
  name          what the case shows, unique in its table: the subTest's id
  args          the tool's arguments; "{dir}" stands for the case's own folder, new for
                each case, which holds its files
  needs         the families it needs besides its class's; without them it is skipped by name
  stdin         standard input: "text", or {text|hex|pattern, seed, repeat}
  env           variables added to the environment (values may hold "{dir}")
  files         files written into {dir} first: NAME = what stdin may be, plus a mode
  timeout       seconds before the run counts as hung (120)
and what comes out, each checked exactly as written:
  code          the exit code: a number, or "usage" (2), "io" (3), "bad-key" (4), "refused" (5)
  stdout        standard output, given as stdin is
  stderr        standard error; stderr_has: texts it holds
  error         the failure line: standard error holds only the tool's own lines and ends
                with one "zelencrypt: " line holding this text ("" for any text)
  files_after   NAME = what the file holds after the run (as stdin is given), or false
                where there is none
Every case also leaves no temporary file behind. Top-level [files] of a table are written
for each of its cases, under the case's own. {pattern = N, seed = S} is pattern(N, S) of
tool_support; repeat = N repeats the bytes N times.
"""
import os
import shutil
import tempfile
import tomllib

from tool_support import BAD_KEY, IO, REFUSED, USAGE, has, pattern

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")
CODES = {"usage": USAGE, "io": IO, "bad-key": BAD_KEY, "refused": REFUSED}
INPUTS = {"name", "args", "needs", "stdin", "env", "files", "timeout"}
OUTPUTS = {"code", "stdout", "stderr", "stderr_has", "error", "files_after"}


def load(name):
    """The shared files and the cases of cases/<name>.toml, checked for what a typo breaks."""
    path = os.path.join(CASES, name + ".toml")
    with open(path, "rb") as f:
        table = tomllib.load(f)
    unknown = set(table) - {"files", "case"}
    if unknown:
        raise ValueError(f"{path}: unknown top-level keys {sorted(unknown)}")
    names = set()
    for case in table.get("case", []):
        label = f"{path}: case {case.get('name')!r}"
        unknown = set(case) - INPUTS - OUTPUTS
        if unknown or not {"name", "args", "code"} <= set(case):
            raise ValueError(f"{label}: needs name, args and code; unknown keys {sorted(unknown)}")
        if case["name"] in names:
            raise ValueError(f"{label}: a second case of that name")
        if isinstance(case["code"], str) and case["code"] not in CODES:
            raise ValueError(f"{label}: code is a number or one of {sorted(CODES)}")
        names.add(case["name"])
    return table.get("files", {}), table.get("case", [])


def table(name):
    """A test method that runs every case of cases/<name>.toml, each as a subTest."""
    shared, cases = load(name)  # on import: a broken table fails before any test

    def test_table(self):
        for case in cases:
            with self.subTest(case=case["name"]):
                missing = [f for f in case.get("needs", []) if not has(f)]
                if missing:
                    self.skipTest(f"{', '.join(missing)} not built")
                folder = tempfile.mkdtemp(prefix="zelencrypt-test-")
                try:
                    run_case(self, case, shared, folder)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)
    test_table.__doc__ = f"Every case of cases/{name}.toml."
    return test_table


def in_dir(value, folder):
    return value.replace("{dir}", folder)


def content(given, folder):
    """The bytes a file or an input is made of: text, or {text|hex|pattern, seed, repeat}."""
    if isinstance(given, str):
        return in_dir(given, folder).encode()
    if "hex" in given:
        data = bytes.fromhex(given["hex"])
    elif "pattern" in given:
        data = pattern(given["pattern"], given.get("seed", 1))
    else:
        data = in_dir(given["text"], folder).encode()
    return data * given.get("repeat", 1)


def run_case(test, case, shared, folder):
    for name, given in {**shared, **case.get("files", {})}.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(content(given, folder))
        if isinstance(given, dict) and "mode" in given:
            os.chmod(path, given["mode"])
    r = test.run_tool(*(in_dir(a, folder) for a in case["args"]), stdin=content(case.get("stdin", ""), folder),
                      env={k: in_dir(v, folder) for k, v in case.get("env", {}).items()},
                      timeout=case.get("timeout", 120))
    check_outputs(test, case, r, folder)
    test.no_leftovers(folder)


def check_outputs(test, case, r, folder):
    code = CODES.get(case["code"], case["code"])
    test.assertEqual(r.code, code, r)
    if "error" in case:
        test.assertFailure(r, code)
        test.assertIn(in_dir(case["error"], folder), r.err.splitlines()[-1], r)
    if "stdout" in case:
        test.assertEqual(r.out, content(case["stdout"], folder), r)
    if "stderr" in case:
        test.assertEqual(r.err, in_dir(case["stderr"], folder), r)
    for text in case.get("stderr_has", []):
        test.assertIn(in_dir(text, folder), r.err, r)
    for name, expected in case.get("files_after", {}).items():
        path = os.path.join(folder, name)
        if expected is False:
            test.assertFalse(os.path.exists(path), f"{name} exists")
        else:
            with open(path, "rb") as f:
                test.assertEqual(f.read(), content(expected, folder), name)
