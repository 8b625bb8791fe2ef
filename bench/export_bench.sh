#!/bin/bash
# MDLE export of a rendered QLM graph: bench/qlm_instance_package.py writes a 50-node QLM graph
# (8-bit outputs "basecolor", "normal", "roughness" at 2048 x 2048) instanced by a small MDL
# material, and in the same run this script times
#   - `vornik qlm-graph-export-mdle` of that material (cook, link, render, texture encoding and
#     MDLE writing, plus the program's start-up),
#   - the same action on "plain", the same material with constants only (start-up and MDLE
#     writing without any rendering: the difference to the first is the cost of the instance),
#   - `vornik-graph render` of the graph at the same size (cook, link, render, PNG writing),
#     with the engine's own time (the sum of its --profile node times),
# with all engine workers and with two (QUELM_ENGINE_THREADS). Prints the median wall-clock
# seconds of RUNS runs (default 3) of each.
# Usage: bench/export_bench.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/vornik"
tool="$build/bin/tools/vornik-graph"
mdlRoot="$here/../tests/data/e2e/qlm_instances/mdl"
runs="${RUNS:-3}"
for file in "$program" "$tool"; do
    [ -x "$file" ] || { echo "export_bench: no $file (build the tree first)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/qlm_instance_package.py" "$work/bench.qlm" --nodes 50 --size 11

# One timed run of a command (its log in $work/log, a failure ends the benchmark); appends
# "<wall seconds> <engine seconds>" to $work/times.
timed() {
    local start end engine
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$@" > "$work/log" 2>&1 || { echo "export_bench: failed: $*" >&2; cat "$work/log" >&2; exit 1; }
    end=$(date +%s.%N)
    engine=$(awk '$1 == "node" && $4 == "s" { sum += $3 } END { printf "%.6f", sum }' "$work/log")
    echo "$(echo "$end - $start" | bc -l) $engine" >> "$work/times"
}

# The median of RUNS timed runs, by wall time, into $work/median (no subshell: a failed run
# ends the script).
median() {
    local i
    : > "$work/times"
    for ((i = 0; i < runs; i++)); do
        timed "$@"
    done
    sort -g "$work/times" | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }' > "$work/median"
}

exportMdle() {
    "$program" qlm-graph-export-mdle "$work/bench.qlm" --mdl-root-dir "$mdlRoot" --qlm-graph-url "$1" --od "$work/out"
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for threads in "" 2; do
    label="${threads:-all} threads"
    if [ -n "$threads" ]; then export QUELM_ENGINE_THREADS="$threads"; else unset QUELM_ENGINE_THREADS; fi
    median exportMdle instanced
    read -r exported _ < "$work/median"
    median exportMdle plain
    read -r plain _ < "$work/median"
    median "$tool" render "$work/bench.qlm" --graph bench --od "$work/out" --size 11 11 --profile
    read -r render engine < "$work/median"
    printf 'bench 2048x2048 %-11s qlm-graph-export-mdle %.3f s (without the instance %.3f s, instance %.3f s)\n' \
        "$label" "$exported" "$plain" "$(echo "$exported - $plain" | bc -l)"
    printf 'bench 2048x2048 %-11s vornik-graph render   %.3f s (engine %.3f s)\n' "$label" "$render" "$engine"
done
