#!/usr/bin/env bash
# Installs what the build needs, then configures, builds and runs every test: the dev build,
# the AddressSanitizer + UndefinedBehaviorSanitizer build, and the portable-only build that
# runs every fallback path.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in dev asan-ubsan portable; do
  echo "=== workflow: $preset"
  cmake --workflow --preset "$preset" --fresh
done
echo "=== all tests passed"
