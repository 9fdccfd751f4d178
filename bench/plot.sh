#!/usr/bin/env bash
# Plots time per 15,001-byte message (with about 10 roots) against the number of roots, from
# the JSON that `make bench` writes: literal procedure, the module's processor warm and with
# cold caches, memchr floor; and the Windows DLL under Wine, from the table beside it
# (bench-win.txt), where it ran.
# Usage: bench/plot.sh [bench.json] [out.png]
set -euo pipefail
json=${1:-build-bench/bench.json}
png=${2:-bench/time-per-message.png}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
python3 - "$json" >"$data" <<'PY'
import json, os, sys
dll = {}
win = os.path.join(os.path.dirname(sys.argv[1]), "bench-win.txt")
if os.path.exists(win):
    for line in open(win):
        f = line.split()
        if f and f[0].endswith("/roots15001"):
            dll[f[0].split("/")[0]] = f[1].removesuffix("ns")
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    name = b["run_name"].split("/min_time")[0].split("/iterations")[0]
    runs[name] = b["real_time"]
for roots in ("24", "1024", "10024"):
    tag = roots + "/roots15001"
    print(roots, runs["literal/" + tag], runs["processor/" + tag], runs["floor/" + tag],
          dll.get(roots, "NaN"), runs.get("cold/" + tag, "NaN"))
PY
gnuplot <<GP
set terminal pngcairo size 800,500 font "sans,11"
set output "$png"
set title "Time per 15,001-byte message"
set xlabel "roots in the word list"
set ylabel "time per message (ns)"
set logscale xy
set grid
set datafile missing "NaN"
set key top left
plot "$data" using 1:2 with linespoints lw 2 title "literal procedure", \
     "$data" using 1:3 with linespoints lw 2 title "processor (Linux module)", \
     "$data" using 1:6 with linespoints lw 2 title "processor (Linux module), cold caches", \
     "$data" using 1:5 with linespoints lw 2 title "processor (Windows DLL under Wine)", \
     "$data" using 1:4 with linespoints lw 2 title "memchr floor (Linux)"
GP
echo "wrote $png"
