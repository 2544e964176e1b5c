#!/usr/bin/env bash
# zelencrypt on a 1 GiB file against the same library calls on the bytes in memory
# (zel_cli_reference), and against md5sum, sha1sum and openssl enc, side by side in one run.
# Not run in CI. Usage: bench/cli_bench.sh [build dir, default build/dev] [cpu, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cpu=${2:-2}
cmake --build "$build" --target zelencrypt_tool zel_cli_reference >/dev/null
tool="$build/tools/zelencrypt/zelencrypt"
reference="$build/bench/zel_cli_reference"
file=/tmp/zelencrypt-bench-1GiB
[[ -f $file && $(stat -c %s "$file") -eq 1073741824 ]] || head -c 1073741824 /dev/urandom >"$file"
# Into the page cache as a file read from disk is (readahead fills it in large folios, which
# map cheaply); freshly written pages would be small ones. Every contender reads from memory.
dd if="$file" iflag=nocache count=0 status=none
cat "$file" >/dev/null
key=2b7e151628aed2a6abf7158809cf4f3c  # the dev preset's default AES key and IV
iv=000102030405060708090a0b0c0d0e0f
runs=3
pin=(taskset -c "$cpu")

# Best wall time of $runs runs, in seconds.
best() {
  local best=0
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    if ((best == 0 || end - start < best)); then best=$((end - start)); fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

declare -A floor
while read -r name seconds; do floor[$name]=$seconds; done < <("${pin[@]}" "$reference" "$file" "$runs")

printf '%-10s %12s %12s %8s   %-28s %12s\n' operation "library s" "zelencrypt s" ratio reference "reference s"
row() {
  local name=$1 ours=$2 theirs_name=$3 theirs=$4
  awk -v n="$name" -v f="${floor[$name]}" -v o="$ours" -v tn="$theirs_name" -v t="$theirs" \
    'BEGIN { printf "%-10s %12.3f %12.3f %8.3f   %-28s %12.3f\n", n, f, o, f / o, tn, t }'
}
row md5 "$(best "${pin[@]}" "$tool" md5 "$file")" md5sum "$(best "${pin[@]}" md5sum "$file")"
row sha1 "$(best "${pin[@]}" "$tool" sha1 "$file")" sha1sum "$(best "${pin[@]}" sha1sum "$file")"
row crc16 "$(best "${pin[@]}" "$tool" crc16 "$file")" "(none)" 0
row aes-cbc "$(best "${pin[@]}" "$tool" aes encrypt --mode cbc "$file" -o /dev/null)" \
  "openssl enc -aes-128-cbc" \
  "$(best "${pin[@]}" openssl enc -aes-128-cbc -K "$key" -iv "$iv" -in "$file" -out /dev/null)"
echo "ratio = library seconds / zelencrypt seconds (1.0: the tool adds nothing); 1 GiB = 1073.7 MB"
