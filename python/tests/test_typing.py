"""The package's annotations and the README's examples, under mypy --strict, and the
README's examples run as written."""
import os
import re
import subprocess
import sys

import pytest

import zelencrypt as z

README = os.path.join(os.path.dirname(__file__), "..", "README.md")


def readme_examples():
    with open(README) as f:
        return re.findall(r"```python\n(.*?)```", f.read(), flags=re.S)


def mypy(tmp_path, search_path, *targets):
    pytest.importorskip("mypy", reason="mypy (Debian's mypy package) is not installed")
    env = dict(os.environ)
    # An installed package (py.typed) is found by mypy itself, which refuses site-packages
    # on MYPYPATH; the build tree's staged package needs the path.
    if os.path.basename(search_path) not in ("site-packages", "dist-packages"):
        env["MYPYPATH"] = search_path
    p = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                        "--cache-dir", str(tmp_path / "cache"), *targets],
                       capture_output=True, text=True, timeout=240, cwd=tmp_path, env=env)
    assert p.returncode == 0, p.stdout + p.stderr


def test_package_and_readme_examples_are_clean_under_mypy_strict(tmp_path):
    package = os.path.dirname(z.__file__)
    files = []
    for i, code in enumerate(readme_examples()):
        path = tmp_path / f"example_{i}.py"
        path.write_text(code)
        files.append(str(path))
    assert files, "no example found in the README"
    # The package is checked as the installed (or staged) one that the examples import.
    mypy(tmp_path, os.path.dirname(package), package, *files)


@pytest.mark.parametrize("index", range(len(readme_examples())))
def test_readme_examples_run(index, capsys):
    exec(compile(readme_examples()[index], f"README example {index}", "exec"), {})
