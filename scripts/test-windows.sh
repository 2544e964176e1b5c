#!/usr/bin/env bash
# The Windows leg: cross-builds zelencrypt.dll and the tests with MinGW-w64, checks the
# DLL's export table, runs the test suite under Wine (the C example and the MSVC-target
# example against zelencrypt.lib among it), compares the outputs with those of the Linux dev
# build (run that first: scripts/test.sh does) and checks the installed tree. Consumer
# projects then build against the installed package through ZelEncrypt::zelencrypt_c: with
# clang for x86_64-pc-windows-msvc and with clang-cl (zelencrypt.lib), and with MinGW-w64
# (libzelencrypt.dll.a). Last, scripts/windows-deployment.sh builds the DLL and the tool under
# deployment settings from the environment (those of ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and
# ZEL_DEFAULT_DES_KEY when set, otherwise throwaway random ones), after refusing a missing
# setting and the dev preset's, and the installed tool is checked to use them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps-windows.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

if [[ ! -f build/dev/known_outputs.txt ]]; then
  echo "build/dev/known_outputs.txt missing: run the dev workflow first" >&2
  exit 1
fi

start=$SECONDS
scripts/cryptopp-mingw.sh >/dev/null
echo "--- Crypto++ for MinGW-w64 ready after $((SECONDS - start)) s"

# A throwaway Wine prefix for this run.
export WINEDEBUG=-all
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/zelencrypt-wine.XXXXXX")"
export WINEPREFIX
stage="$(mktemp -d "${TMPDIR:-/tmp}/zelencrypt-stage.XXXXXX")"
deploy_stage="$(mktemp -d "${TMPDIR:-/tmp}/zelencrypt-deployment.XXXXXX")"
cleanup() {
  if [[ -x /usr/lib/wine/wineserver ]]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock" "$stage" "$deploy_stage"
}
trap cleanup EXIT

cmake --workflow --preset windows --fresh

tool="$(find build/windows -name zelencrypt.exe -type f -print -quit)"
if [[ -z "$tool" ]]; then
  echo "build/windows has no zelencrypt.exe: the windows preset builds the tool" >&2
  exit 1
fi
echo "--- zelencrypt.exe selftest under Wine"
# zelencrypt.dll is in bin/, beside the tool unless the tool was put elsewhere.
WINEPATH="Z:${PWD}/build/windows/bin" scripts/wine-run.sh "$tool" selftest
echo "--- the installed tree: zelencrypt.dll, its import libraries for MinGW and MSVC, the C headers"
cmake --install build/windows --prefix "$stage" >/dev/null
for f in bin/zelencrypt.dll lib/libzelencrypt.dll.a lib/zelencrypt.lib include/zelencrypt/zelencrypt.h \
         include/zelencrypt/ZelCInterface.h include/zelencrypt/ZelExport.h include/zelencrypt/ZelVersion.h \
         lib/cmake/ZelEncrypt/ZelEncryptConfig.cmake lib/cmake/ZelEncrypt/ZelEncryptCInterface.cmake; do
  [[ -f "$stage/$f" ]] || { echo "not installed: $f" >&2; exit 1; }
done

echo "--- consumers of the installed package: clang for x86_64-pc-windows-msvc, clang-cl, MinGW-w64"
cmake -DSOURCE_DIR="$PWD" -DPREFIX="$stage" -DWORK_DIR="$PWD/build/windows/consumers" \
  -DOBJDUMP=x86_64-w64-mingw32-objdump -P tests/install/check_windows_consumers.cmake

echo "--- a deployment build: scripts/windows-deployment.sh, the settings from the environment"
random_hex() { od -An -tx1 -N"$1" /dev/urandom | tr -d ' \n'; }
aes_key=${ZEL_DEFAULT_AES_KEY:-$(random_hex 16)}
aes_iv=${ZEL_AES_IV:-$(random_hex 16)}
des_key=${ZEL_DEFAULT_DES_KEY:-$(random_hex 24)}
log="$deploy_stage/build.log"
# deployment [NAME=VALUE...]: the build with the settings above, changed by the arguments.
deployment() { env ZEL_DEFAULT_AES_KEY="$aes_key" ZEL_AES_IV="$aes_iv" ZEL_DEFAULT_DES_KEY="$des_key" "$@" \
                 scripts/windows-deployment.sh "$deploy_stage/prefix" >"$log" 2>&1; }
if deployment ZEL_AES_IV=; then
  echo "test-windows: the deployment build ran without ZEL_AES_IV" >&2; exit 1
fi
grep -q "ZEL_AES_IV is not set in the environment" "$log"
dev_aes_key=$(sed -n 's/^ *"ZEL_DEFAULT_AES_KEY": *"\([0-9a-fA-F]*\)".*/\1/p' CMakePresets.json | head -n 1)
if deployment ZEL_DEFAULT_AES_KEY="$dev_aes_key"; then
  echo "test-windows: the deployment build ran with the dev preset's AES key" >&2; exit 1
fi
grep -q "ZEL_DEFAULT_AES_KEY is the dev preset's public test value" "$log"
deploy_start=$SECONDS
deployment || { tail -n 40 "$log" >&2; exit 1; }
echo "built and installed in $((SECONDS - deploy_start)) s"
if grep -qiF -e "$aes_key" -e "$aes_iv" -e "$des_key" "$log"; then
  echo "test-windows: a deployment setting appears in the deployment build's log" >&2; exit 1
fi
[[ ! -e build/windows-deploy/deployment-settings.cmake && $(stat -c %a build/windows-deploy) == 700 ]] ||
  { echo "test-windows: the settings file is left behind, or the build tree is open to others" >&2; exit 1; }
# The keyless operations of the installed tool give what the settings give explicitly; the
# first block of CBC over a zero block is the IV encrypted under the key.
exe="$deploy_stage/prefix/bin/zelencrypt.exe"
tool() { scripts/wine-run.sh "$exe" "$@" 2>/dev/null; }
[[ $(tool --version) == *"(deployment settings)"* ]] ||
  { echo "test-windows: the deployment build's tool does not report deployment settings" >&2; exit 1; }
same() {
  [[ -n $2 && $2 == "$3" ]] || { echo "test-windows: the deployment build's $1 is not the environment's" >&2; exit 1; }
}
same "AES key" "$(printf 'deployment' | tool aes encrypt --default-key --mode ecb --out hex)" \
  "$(printf 'deployment' | ZEL_CHECK_KEY=$aes_key tool aes encrypt --key-env ZEL_CHECK_KEY --mode ecb --padding default --out hex)"
cbc=$(printf '%032d' 0 | tool aes encrypt --default-key --in hex --mode cbc --out hex)
same "AES IV" "${cbc:0:32}" \
  "$(printf '%s' "$aes_iv" | ZEL_CHECK_KEY=$aes_key tool aes encrypt --key-env ZEL_CHECK_KEY --in hex --mode ecb --padding none --out hex)"
same "DES key" "$(printf 'deployment' | tool des encrypt --default-key --out hex)" \
  "$(printf 'deployment' | ZEL_CHECK_KEY=$des_key tool des encrypt --key-env ZEL_CHECK_KEY --out hex)"
echo "the deployment build carries the environment's AES key, IV and DES key"
echo "--- Windows leg done in $((SECONDS - start)) s"
