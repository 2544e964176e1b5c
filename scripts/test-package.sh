#!/usr/bin/env bash
# The Debian packages: builds them from a copy of the tree (dpkg-buildpackage -us -uc -b),
# checks them with lintian, installs them, builds examples/consumer (C++) and examples/c (C)
# against the installed -dev package through find_package and pkg-config, runs the installed
# tool, checks its manual page and completions against its --help, and removes the packages
# again.
#
# The deployment settings come from ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and ZEL_DEFAULT_DES_KEY
# when they are set; otherwise this test makes throwaway random ones (never ship those).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
packages=(libzelencrypt1 libzelencrypt-dev zelencrypt)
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

random_hex() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }
export ZEL_DEFAULT_AES_KEY="${ZEL_DEFAULT_AES_KEY:-$(random_hex 16)}"
export ZEL_AES_IV="${ZEL_AES_IV:-$(random_hex 16)}"
export ZEL_DEFAULT_DES_KEY="${ZEL_DEFAULT_DES_KEY:-$(random_hex 24)}"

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

echo "--- remove the packages"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null
installed=0
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "test-package: $p is still installed" >&2; exit 1
  fi
done
echo "=== packages: built, lintian clean of errors, installed, consumed, removed"
