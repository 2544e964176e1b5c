#!/usr/bin/env bash
# Installs what the build needs, checks the documents' links, the code style and the sizes
# of files and functions, then configures, builds and runs every test: the dev build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the portable-only build that runs
# every fallback path, the concurrency tests under ThreadSanitizer, the constant-time probes
# under Valgrind memcheck (secrets marked undefined: ZEL_CT_VALIDATION), the fuzz targets
# (corpus replay, then a bounded fuzzing session of each, ZEL_FUZZ_SECONDS seconds; clang
# with libFuzzer, ASan and UBSan), the Python package installed by pip into a venv and the
# Debian packages (built, linted, installed, consumed and removed: scripts/test-package.sh),
# and the Windows DLL cross-built with MinGW-w64 and tested under Wine (ZEL_SKIP_WINDOWS=1
# leaves that one out).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
echo "=== links: every link of README.md and docs/ resolves"
/usr/bin/python3 scripts/check-links.py
echo "=== style: every C and C++ file is as clang-format writes it"
scripts/check-format.sh
echo "=== sizes: files and functions within their limits"
/usr/bin/python3 scripts/check-sizes.py
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in dev asan-ubsan portable tsan ct fuzz; do
  echo "=== workflow: $preset"
  cmake --workflow --preset "$preset" --fresh
done
echo "=== packages: pip install into a venv; dpkg-buildpackage, lintian, install, consumers, removal"
scripts/test-package.sh
if [[ "${ZEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  echo "=== windows: MinGW-w64 cross-build, tests under Wine"
  scripts/test-windows.sh
fi
echo "=== all tests passed"
