#!/usr/bin/env bash
# The main job: builds the library and runs the demonstration program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh >&2
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset dev >/dev/null
cmake --build --preset dev --target aes_roundtrip >/dev/null
exec build/dev/examples/aes_roundtrip "$@"
