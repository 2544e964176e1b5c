#!/usr/bin/env bash
# Runs the fuzz targets for longer than CI does and prints, per target, the executions,
# the coverage reached (libFuzzer's "cov" edges and "ft" features), the corpus size and
# whether it found anything.
#
#   fuzz/run.sh [-t SECONDS] [-j PARALLEL] [TARGET...]     (default: 300 s each, all targets)
#
# New corpus entries are kept in build/fuzz/fuzz/work/<target> between runs; crashes go to
# build/fuzz/fuzz/artifacts/. Copy a small, useful entry into fuzz/corpus/<target>/ to keep it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
parallel=$(nproc)
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: fuzz/run.sh [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

scripts/deps.sh >&2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
bin=build/fuzz/fuzz
if (($# == 0)); then
  set -- $(cd fuzz/targets && ls *_fuzzer.cpp | sed 's/\.cpp$//')
fi

logs=$(mktemp -d)
run_one() {
  local t=$1
  mkdir -p "$bin/work/$t" "$bin/artifacts"
  local dict=()
  [[ -f fuzz/dict/$t.dict ]] && dict=(-dict="fuzz/dict/$t.dict")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$bin/artifacts/$t-" "${dict[@]}" "$bin/work/$t" "fuzz/corpus/$t" >"$logs/$t.log" 2>&1
  echo $? >"$logs/$t.rc"
}
for t in "$@"; do
  [[ -x $bin/$t ]] || { echo "no such fuzz target: $t" >&2; exit 2; }
done
running=0
for t in "$@"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
total=0
printf '%-30s %14s %8s %8s %10s  %s\n' target executions cov ft corpus result
for t in "$@"; do
  log=$logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$line")
  result=ok
  if [[ $(cat "$logs/$t.rc") != 0 ]]; then
    result="FAILED (see $log)"
    failed=1
  fi
  total=$((total + ${execs:-0}))
  printf '%-30s %14s %8s %8s %10s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
echo "total executions: $total"
((failed)) || rm -rf "$logs"
exit $failed
