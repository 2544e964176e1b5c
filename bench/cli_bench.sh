#!/usr/bin/env bash
# zelencrypt per family against coreutils and openssl and against the library calls on the
# same bytes in memory: throughput and peak resident memory on 1 GiB and (--large) on a
# 5 GiB sparse file, interleaved rounds pinned to one core. Not run in CI.
# Usage: bench/cli_bench.sh [build dir, default build/dev] [cpu, default 1] [--large] [--rounds N]
#        [--only md5,base64,...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cpu=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
cmake --build "$build" --target zelencrypt_tool zel_cli_reference >/dev/null
exec /usr/bin/python3 bench/cli_bench.py --tool "$build/tools/zelencrypt/zelencrypt" \
  --reference "$build/bench/zel_cli_reference" --cpu "$cpu" "$@"
