"""Builds the zelencrypt package's compiled module with CMake, from the checkout this folder
belongs to (the repository root is python/..), and bundles the library it was built with.

    python3 -m venv --system-site-packages env
    env/bin/python -m pip install --no-index --no-build-isolation ./python

The deployment settings (default AES key, AES IV, default DES key, in hex) come from the
environment variables ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and ZEL_DEFAULT_DES_KEY, all three or
none. With none, the build takes the dev preset's public development values and says so.
"""
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
SETTINGS = ("ZEL_DEFAULT_AES_KEY", "ZEL_AES_IV", "ZEL_DEFAULT_DES_KEY")
CMAKE_OPTIONS = (
    "-DCMAKE_BUILD_TYPE=Release",
    "-DZEL_BUILD_TESTS=OFF",
    "-DZEL_BUILD_BENCHMARKS=OFF",
    "-DZEL_BUILD_EXAMPLES=OFF",
    "-DZEL_BUILD_TOOLS=OFF",
    "-DZEL_PYTHON_BUNDLE=ON",
)


class BuildError(SystemExit):
    def __init__(self, message):
        super().__init__(f"zelencrypt setup.py: {message}")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"\bproject\s*\(\s*ZelEncrypt\b[^)]*?\bVERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if not match:
        raise BuildError(f"no project(ZelEncrypt VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return match.group(1)


def deployment_settings():
    """The settings as {name: hex}: the environment's, or the dev preset's with a warning."""
    given = {name: os.environ[name] for name in SETTINGS if os.environ.get(name)}
    if given and len(given) < len(SETTINGS):
        missing = ", ".join(name for name in SETTINGS if name not in given)
        raise BuildError(
            f"the deployment settings are {', '.join(SETTINGS)}, all three or none; "
            f"{missing} not set in the environment")
    presets = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
    dev = next(p["cacheVariables"] for p in presets["configurePresets"] if p["name"] == "dev-settings")
    dev = {name: dev[name] for name in SETTINGS}
    if not given or all(given[name].lower() == dev[name].lower() for name in SETTINGS):
        bar = "*" * 78
        sys.stderr.write(
            f"{bar}\n"
            "WARNING: zelencrypt is built with the dev preset's DEVELOPMENT settings: public\n"
            "test keys and IV that anyone can read in CMakePresets.json. Not for deployment:\n"
            f"set {', '.join(SETTINGS)} (hex) in the environment.\n"
            f"{bar}\n")
        sys.stderr.flush()
        return dev
    return given


class CMakeBuild(build_ext):
    """Configures and builds the checkout's CMake project in build_temp, then copies the
    module and the library it links (under its SONAME, as a real file) into build_lib."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        settings_file = build_dir / "deployment-settings.cmake"
        self.write_settings(settings_file, deployment_settings())
        # The values reach CMake only through this file, never on a command line. FORCE: a
        # build folder kept from an earlier install takes the settings of this one.
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-C", str(settings_file),
                     *CMAKE_OPTIONS, f"-DPython3_EXECUTABLE={sys.executable}"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        build = ["cmake", "--build", str(build_dir), "--target", "zelencrypt_python", "--parallel", jobs]
        for command in (configure, build):
            print(" ".join(command), flush=True)
            subprocess.run(command, check=True)

        modules = sorted((build_dir / "python" / "zelencrypt").glob("_native*.so"))
        if len(modules) != 1:
            raise BuildError(f"expected one _native*.so in {build_dir / 'python' / 'zelencrypt'}, found {len(modules)}")
        # SOVERSION is the project's major version (CMakeLists.txt).
        soname = f"libzelencrypt.so.{project_version().split('.')[0]}"
        library = build_dir / soname
        if not library.exists():
            raise BuildError(f"the build made no {library}")

        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        if modules[0].name != target.name:
            raise BuildError(f"CMake built {modules[0].name}, this interpreter loads {target.name}")
        shutil.copyfile(modules[0], target)
        # copyfile follows the SONAME link: the package holds the library file itself.
        shutil.copyfile(library, target.parent / soname)
        os.chmod(target, 0o755)
        os.chmod(target.parent / soname, 0o755)

    @staticmethod
    def write_settings(path, values):
        # CMake checks the lengths; only hex digits may reach the file's quoted strings.
        for name in SETTINGS:
            if not re.fullmatch(r"[0-9A-Fa-f]+", values[name]):
                raise BuildError(f"{name} must be hexadecimal digits")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.fchmod(fd, 0o600)  # an older file of wider mode keeps it through O_CREAT
        with os.fdopen(fd, "w", encoding="ascii") as out:
            for name in SETTINGS:
                out.write(f'set({name} "{values[name]}" CACHE STRING "deployment setting" FORCE)\n')


# The rest of the metadata is in pyproject.toml.
setup(
    version=project_version(),
    packages=["zelencrypt"],
    package_data={"zelencrypt": ["py.typed", "*.pyi"]},
    zip_safe=False,
    # No sources here: CMake builds the module (CMakeBuild).
    ext_modules=[Extension("zelencrypt._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
