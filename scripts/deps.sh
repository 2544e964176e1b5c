#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
#   scripts/deps.sh            what building the library and the tool needs, and what the tests,
#                              benchmarks, fuzz targets and package build need
#   scripts/deps.sh --build    only what building the library and the tool needs (scripts/run.sh)
#   scripts/deps.sh PKG...     those packages (scripts/deps-windows.sh passes the Windows leg's)
set -euo pipefail

build_packages=(cmake g++ make pkg-config libcrypto++-dev nlohmann-json3-dev
  libcli11-dev                          # the zelencrypt tool's argument parser
  python3 help2man                      # the tool's manual page and completions, from its --help
  python3-dev)                          # the Python package's extension module
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
  openssl                               # the tool's tests check it against openssl
  zsh                                   # the zsh completion's syntax check
  man-db                                # the manual page rendered with man --warnings (tool.docs)
  tmux                                  # the --progress meter's test in a real terminal
  clang-format                          # the code style check (scripts/check-format.sh)
  python3-pytest                        # the Python module's tests (python/tests)
  python3-hypothesis python3-cryptography python3-numpy  # its property, reference and buffer checks
  mypy                                  # its annotations under mypy --strict
  python3-venv python3-pip python3-setuptools python3-wheel  # pip install of python/ (test-package.sh)
  valgrind                              # the ct preset: memcheck and its client-request headers
  clang libclang-rt-14-dev              # the fuzz preset: libFuzzer and the sanitizer runtimes
  libssl-dev libisal-dev libbotan-2-dev # benchmark references (OpenSSL also for the differential fuzz targets)
  build-essential dpkg-dev debhelper dh-python lintian)  # the Debian packages (scripts/test-package.sh)
if [[ ${1:-} == --build ]]; then
  packages=("${build_packages[@]}")
elif (($#)); then
  packages=("$@")
else
  packages=("${build_packages[@]}" "${test_packages[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
