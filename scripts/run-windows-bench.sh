#!/usr/bin/env bash
# Runs the Windows module's benchmark (build-windows/bench/quorv.exe) under Wine, pinned to one
# CPU like the Linux benchmark, in the environment of the Windows test suites. The table is
# also kept in build-bench/bench-win.txt, for `make plot`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/wine-env.sh"
cd "$top/build-windows/bench"
echo "The Windows module (32-bit DLL) under Wine:"
mkdir -p "$top/build-bench"
taskset -c "${BENCH_CPU:-1}" wine quorv.exe "$top/build-windows/plugins/filter.qvx" 2>/dev/null |
  tee "$top/build-bench/bench-win.txt"
