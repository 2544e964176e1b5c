#!/usr/bin/env bash
# The Windows leg: cross-builds zelencrypt.dll and the tests with MinGW-w64, checks the
# DLL's export table, runs the test suite under Wine (the C example and the MSVC-target
# example against zelencrypt.lib among it), compares the outputs with those of the Linux dev
# build (run that first: scripts/test.sh does) and checks the installed tree. Consumer
# projects then build against the installed package through ZelEncrypt::zelencrypt_c: with
# clang for x86_64-pc-windows-msvc and with clang-cl (zelencrypt.lib), and with MinGW-w64
# (libzelencrypt.dll.a).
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
cleanup() {
  if [[ -x /usr/lib/wine/wineserver ]]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock" "$stage"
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

echo "--- Windows leg done in $((SECONDS - start)) s"
