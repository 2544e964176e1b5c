#!/usr/bin/env bash
# The Python package through pip: installs python/ into a fresh venv of Debian's interpreter
# as python/README.md says (no network, no environment: the dev preset's settings), runs
# python/tests and mypy --strict against the installed copy, then installs it again with
# deployment settings from the environment and checks that the library it bundles has them.
#
# The Debian packages: builds them from a copy of the tree (dpkg-buildpackage -us -uc -b),
# checks them with lintian, installs them, checks what pkg-config prints for the /usr install
# (no system directory), builds examples/consumer (C++) and examples/c (C) against the
# installed -dev package through find_package and pkg-config, runs the installed
# tool, checks its manual page and completions against its --help, imports the installed
# Python package, and removes the packages again.
#
# The deployment settings come from ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and ZEL_DEFAULT_DES_KEY
# when they are set; otherwise this test makes throwaway random ones (never ship those).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
packages=(libzelencrypt1 libzelencrypt-dev zelencrypt python3-zelencrypt)
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "test-package: $p is already installed on this machine; remove it first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

pip_section() {
  echo "--- pip: python/ into a fresh venv, from another directory, with no environment"
  local venv="$work/venv" log="$work/pip.log" scratch="$work/scratch" before
  mkdir "$scratch"
  /usr/bin/python3 -m venv --system-site-packages "$venv"
  local py="$venv/bin/python"
  # What the build writes into the checkout must be ignored by git: the listing of python/,
  # ignored folders apart, is the same before and after.
  tree_state() {
    git status --porcelain --ignored --untracked-files=all -- python 2>/dev/null |
      grep -v -e '^!! python/build/' -e '^!! python/zelencrypt\.egg-info/' || true
  }
  before=$(tree_state)
  # The README's command, with an empty environment but PATH and HOME (and the job count).
  pip_install() {
    (cd "$scratch" && env -i PATH="$PATH" HOME="$HOME" \
      ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} "$@" \
      "$py" -m pip install -v --no-index --no-build-isolation "$root/python") >"$log" 2>&1
  }
  if pip_install ZEL_AES_IV=000102030405060708090a0b0c0d0e0f; then
    echo "test-package: pip built the package with only one deployment setting" >&2; exit 1
  fi
  grep -q "all three or none" "$log"
  local start=$SECONDS
  if ! pip_install; then tail -n 60 "$log" >&2; exit 1; fi
  echo "pip: built and installed in $((SECONDS - start)) s"
  grep -q "WARNING: zelencrypt is built with the dev preset's DEVELOPMENT settings" "$log" ||
    { echo "test-package: no warning of the development settings in the pip build" >&2; exit 1; }

  local package
  package=$(cd "$scratch" && "$py" -c 'import os, zelencrypt; print(os.path.dirname(zelencrypt.__file__))')
  [[ $package == "$venv"/lib/python3*/site-packages/zelencrypt ]] ||
    { echo "test-package: zelencrypt imported from $package, not the venv" >&2; exit 1; }
  # The package carries its own library, found through the module's RUNPATH alone.
  local module
  module=$(ls "$package"/_native*.so)
  [[ -f $package/libzelencrypt.so.1 && ! -L $package/libzelencrypt.so.1 ]] ||
    { echo "test-package: the venv's package has no libzelencrypt.so.1 of its own" >&2; exit 1; }
  [[ $(readelf -d "$module" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p') == '$ORIGIN' ]] ||
    { echo "test-package: the venv's module has a RUNPATH other than \$ORIGIN" >&2; exit 1; }
  (cd "$scratch" && env -i PATH="$PATH" "$py" -c '
import os, sys, zelencrypt
print("pip: zelencrypt", zelencrypt.version(), "with", zelencrypt.library_path)
assert os.path.realpath(zelencrypt.library_path) == os.path.join(sys.argv[1], "libzelencrypt.so.1")
' "$(realpath "$package")")

  echo "--- pip: python/tests and mypy --strict against the installed package"
  local -A dev
  local name
  for name in ZEL_AES_IV ZEL_DEFAULT_AES_KEY ZEL_DEFAULT_DES_KEY; do
    dev[$name]=$(/usr/bin/python3 -c 'import json, sys
presets = json.load(open(sys.argv[1]))["configurePresets"]
print(next(p for p in presets if p["name"] == "dev-settings")["cacheVariables"][sys.argv[2]])' \
      CMakePresets.json "$name")
  done
  local version
  version=$(sed -n '/^project(ZelEncrypt/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
  (cd "$scratch" && env PYTHONDONTWRITEBYTECODE=1 ZEL_VERSION="$version" ZEL_AES_IV="${dev[ZEL_AES_IV]}" \
    ZEL_DEFAULT_AES_KEY="${dev[ZEL_DEFAULT_AES_KEY]}" ZEL_DEFAULT_DES_KEY="${dev[ZEL_DEFAULT_DES_KEY]}" \
    "$py" -m pytest -q -p no:cacheprovider --basetemp="$work/pytest" "$root/python/tests") \
    >"$work/pytest.log" 2>&1 ||
    { tail -n 60 "$work/pytest.log" >&2; echo "test-package: python/tests fail against the pip install" >&2
      exit 1; }
  tail -n 1 "$work/pytest.log"
  (cd "$scratch" && "$py" -m mypy --strict --cache-dir "$work/mypy-cache" "$package") ||
    { echo "test-package: mypy --strict fails on the installed package" >&2; exit 1; }

  echo "--- pip: again with deployment settings from the environment"
  if ! pip_install ZEL_DEFAULT_AES_KEY="$ZEL_DEFAULT_AES_KEY" ZEL_AES_IV="$ZEL_AES_IV" \
      ZEL_DEFAULT_DES_KEY="$ZEL_DEFAULT_DES_KEY"; then
    tail -n 60 "$log" >&2; exit 1
  fi
  if grep -qiF -e "$ZEL_DEFAULT_AES_KEY" -e "$ZEL_AES_IV" -e "$ZEL_DEFAULT_DES_KEY" "$log" ||
     grep -qF "DEVELOPMENT settings" "$log"; then
    echo "test-package: the pip build printed a setting or the development warning" >&2; exit 1
  fi
  # Keyless calls give what the given settings give explicitly; CBC's first block shows the IV.
  (cd "$scratch" && "$py" -c '
import sys, zelencrypt as z
aes_key, iv, des_key = (bytes.fromhex(v) for v in sys.argv[1:])
block = bytes(range(16))
ecb = lambda data, key=None: z.aes_encrypt(z.AesMode.ECB, z.AesPadding.NONE, data, key=key).data
assert ecb(block) == ecb(block, aes_key)
first = z.aes_encrypt(z.AesMode.CBC, z.AesPadding.NONE, block).data[:16]
assert first == ecb(bytes(a ^ b for a, b in zip(block, iv)), aes_key)
des = lambda key=None: z.des_encrypt(z.DesVariant.DES3, block, key=key).data
assert des() == des(des_key)
print("pip: the bundled library carries the deployment settings of the environment")
' "$ZEL_DEFAULT_AES_KEY" "$ZEL_AES_IV" "$ZEL_DEFAULT_DES_KEY")
  [[ $(tree_state) == "$before" ]] ||
    { echo "test-package: the pip build left files in python/ that git does not ignore:" >&2
      diff <(echo "$before") <(tree_state) >&2; exit 1; }
}

random_hex() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }
export ZEL_DEFAULT_AES_KEY="${ZEL_DEFAULT_AES_KEY:-$(random_hex 16)}"
export ZEL_AES_IV="${ZEL_AES_IV:-$(random_hex 16)}"
export ZEL_DEFAULT_DES_KEY="${ZEL_DEFAULT_DES_KEY:-$(random_hex 24)}"

pip_section

# dpkg-buildpackage writes the packages beside the source tree: build in a copy of the tree
# (tracked and new files, no build directories) so that they land in the scratch directory.
version=$(dpkg-parsechangelog -S Version)
src="$work/zelencrypt-$version"
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build --exclude=./.cache -cf - . | tar -xf - -C "$src"
fi

build() { (cd "$src" && dpkg-buildpackage -us -uc -b "$@") >"$work/build.log" 2>&1; }

echo "--- the package build refuses to run without the deployment settings or with the dev preset's"
if (unset ZEL_AES_IV; build); then
  echo "test-package: the package built without ZEL_AES_IV" >&2; exit 1
fi
grep -q "ZEL_AES_IV is not set in the environment" "$work/build.log"
if (ZEL_DEFAULT_AES_KEY=2b7e151628aed2a6abf7158809cf4f3c; build); then
  echo "test-package: the package built with the dev preset's AES key" >&2; exit 1
fi
grep -q "ZEL_DEFAULT_AES_KEY is the dev preset's public test value" "$work/build.log"

echo "--- dpkg-buildpackage -us -uc -b"
start=$SECONDS
if ! DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" build; then
  tail -n 60 "$work/build.log" >&2
  exit 1
fi
echo "built in $((SECONDS - start)) s:" "$(cd "$work" && ls ./*.deb | xargs -n1 basename | tr '\n' ' ')"
for value in "$ZEL_DEFAULT_AES_KEY" "$ZEL_AES_IV" "$ZEL_DEFAULT_DES_KEY"; do
  if grep -qiF "$value" "$work/build.log"; then
    echo "test-package: a deployment setting appears in the build log" >&2; exit 1
  fi
done
debs=()
for p in "${packages[@]}"; do debs+=("$(ls "$work"/"${p}"_"${version}"_*.deb)"); done
for deb in "${debs[@]}"; do
  if dpkg-deb -c "$deb" | grep -q deployment_settings; then
    echo "test-package: $deb ships the deployment settings header" >&2; exit 1
  fi
done

echo "--- lintian"
changes=$(ls "$work"/zelencrypt_"${version}"_*.changes)
lintian --fail-on error --tag-display-limit 0 --display-info "$changes" || { echo "test-package: lintian errors" >&2; exit 1; }

echo "--- install"
installed=1
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in "/usr/lib/$multiarch/libzelencrypt.so.1" "/usr/include/zelencrypt/ZelEncrypt.h" \
         /usr/include/zelencrypt/{zelencrypt.h,ZelCInterface.h,ZelClasses.h} \
         "/usr/lib/$multiarch/cmake/ZelEncrypt/ZelEncryptConfig.cmake" \
         "/usr/lib/$multiarch/pkgconfig/zelencrypt.pc" /usr/bin/zelencrypt; do
  [[ -e $f ]] || { echo "test-package: not installed: $f" >&2; exit 1; }
done
for p in "${packages[@]}"; do
  grep -q "Copyright: .* ZelEncrypt developers" "/usr/share/doc/$p/copyright"
  grep -q "^License: Expat" "/usr/share/doc/$p/copyright"
done
# The tool carries Project Wycheproof's vectors (its selftest), which keep their licence.
grep -q "^Files: tests/data/wycheproof/\*" /usr/share/doc/zelencrypt/copyright
grep -q "^License: Apache-2.0" /usr/share/doc/zelencrypt/copyright

echo "--- pkg-config: the /usr prefix, and none of pkg-config's system directories printed"
pc_check() {
  local got
  got=$(pkg-config "$@" zelencrypt | sed 's/ *$//')
  [[ $got == "$expected" ]] || { echo "test-package: pkg-config $* zelencrypt gives '$got', not '$expected'" >&2; exit 1; }
}
expected=/usr pc_check --variable=prefix
expected=/usr/include pc_check --variable=includedir
expected="/usr/lib/$multiarch" pc_check --variable=libdir
expected=-lzelencrypt pc_check --cflags --libs
expected=$(sed -n '/^project(ZelEncrypt/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt) pc_check --modversion

echo "--- examples/consumer and examples/c against the installed -dev package"
cmake -DSOURCE_DIR="$root" -DWORK_DIR="$work/consumer" -DCXX="$(command -v c++)" -DCC="$(command -v cc)" \
  -P tests/install/build_consumer.cmake

echo "--- the installed tool"
/usr/bin/zelencrypt selftest
# A package never carries the dev preset's settings, and the tool says so.
[[ $(/usr/bin/zelencrypt --version) == *"(deployment settings)" ]] ||
  { echo "test-package: the installed tool does not report deployment settings" >&2; exit 1; }
# The library in the package carries the settings of the build environment: the keyless
# operation gives what the same key gives explicitly.
keyless=$(printf 'package check' | /usr/bin/zelencrypt aes encrypt --default-key --mode ecb --out hex 2>/dev/null)
keyed=$(printf 'package check' | ZEL_PACKAGE_KEY=$ZEL_DEFAULT_AES_KEY /usr/bin/zelencrypt aes encrypt \
  --mode ecb --padding default --key-env ZEL_PACKAGE_KEY --out hex 2>/dev/null)
[[ -n $keyless && $keyless == "$keyed" ]] || { echo "test-package: default AES key is not the build's" >&2; exit 1; }
# Manual page and completions as the package ships them (read from the .deb: a minimal
# system may be set to leave manual pages out when installing).
mkdir "$work/tool"
dpkg-deb -x "$(ls "$work"/zelencrypt_"${version}"_*.deb)" "$work/tool"
python3 tests/tools/zelencrypt_docs_test.py --tool /usr/bin/zelencrypt \
  --man "$work/tool/usr/share/man/man1/zelencrypt.1.gz" \
  --bash "$work/tool/usr/share/bash-completion/completions/zelencrypt" \
  --zsh "$work/tool/usr/share/zsh/vendor-completions/_zelencrypt" 2>&1 | tail -n 3

echo "--- the installed Python package, from another directory"
python_dir=/usr/lib/python3/dist-packages/zelencrypt
module=$(ls "$python_dir"/_native*.so)
if readelf -d "$module" | grep -qE '\((RPATH|RUNPATH)\)'; then
  echo "test-package: the packaged module has an RPATH or RUNPATH" >&2; exit 1
fi
# The loader may name it through /lib, a link to /usr/lib.
loaded=$(ldd "$module" | sed -n 's/^[[:space:]]*libzelencrypt\.so\.1 => \([^ ]*\) .*/\1/p')
[[ -n $loaded && $(realpath "$loaded") == $(realpath "/usr/lib/$multiarch/libzelencrypt.so.1") ]] ||
  { echo "test-package: the packaged module loads '$loaded', not /usr/lib/$multiarch/libzelencrypt.so.1" >&2; exit 1; }
depends=$(dpkg-deb -f "$(ls "$work"/python3-zelencrypt_"${version}"_*.deb)" Depends)
[[ $depends == *libzelencrypt1* && $depends == *python3* ]] ||
  { echo "test-package: python3-zelencrypt depends on: $depends" >&2; exit 1; }
(cd "$work" && env -i PATH=/usr/bin:/bin /usr/bin/python3 -c '
import hashlib, os, sys, zelencrypt
assert os.path.dirname(zelencrypt.__file__) == sys.argv[1], zelencrypt.__file__
assert os.path.realpath(zelencrypt.library_path) == os.path.realpath(sys.argv[2]), zelencrypt.library_path
assert zelencrypt.md5(b"abc") == hashlib.md5(b"abc").digest()
print("python3-zelencrypt:", zelencrypt.version(), "with", zelencrypt.library_path)
' "$python_dir" "/usr/lib/$multiarch/libzelencrypt.so.1")

echo "--- remove the packages"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null
installed=0
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "test-package: $p is still installed" >&2; exit 1
  fi
done
echo "=== packages: built, lintian clean of errors, installed, consumed, removed"
