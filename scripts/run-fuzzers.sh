#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 60), all at once, each on a working copy
# of its seed corpus (fuzz/corpus/NAME stays as it is). Fails on any finding; prints each
# target's coverage.
set -uo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
targets=(fuzz_split_lines fuzz_mask fuzz_disguise fuzz_processor fuzz_word_file fuzz_own_lists)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  "$build/fuzz/$t/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$top/fuzz/corpus/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    cov=$(grep -a -E '#[0-9]+.*DONE' "$build/$t.log" | tail -n 1 | grep -o -E 'cov: [0-9]+ ft: [0-9]+')
    runs=$(grep -a -E 'stat::number_of_executed_units' "$build/$t.log" | grep -o -E '[0-9]+$')
    echo "$t: ok, $runs runs in ${seconds}s, $cov"
  else
    echo "$t: FAILED, see $build/$t.log and $build/artifacts/$t/"
    grep -a -E 'ERROR|SUMMARY|Test unit written' "$build/$t.log" | head -n 5
    failed=1
  fi
done
exit $failed
