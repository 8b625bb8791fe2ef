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
# seconds of RUNS runs (default 3) of each, and the largest peak resident size of a run of
# the export and of the render (the child's own maximum RSS), with the user and system CPU
# seconds of the median run. SIZE is the graph's log2 size
# (default 11; 13 for 8192 x 8192). With a reference build folder its export and render run
# in the same rounds, each run after ours, and print beside ours.
# Usage: bench/export_bench.sh [build folder (default: build)] [reference build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/vornik"
tool="$build/bin/tools/vornik-graph"
mdlRoot="$here/../tests/data/e2e/qlm_instances/mdl"
reference="${2:-}"
runs="${RUNS:-3}"
size="${SIZE:-11}"
side=$((1 << size))
for file in "$program" "$tool" ${reference:+"$reference/bin/vornik" "$reference/bin/tools/vornik-graph"}; do
    [ -x "$file" ] || { echo "export_bench: no $file (build the tree first)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/qlm_instance_package.py" "$work/bench.qlm" --nodes 50 --size "$size"

# One timed run of a command (its log in $work/log, a failure ends the benchmark); appends
# "<wall seconds> <engine seconds> <peak MB> <user seconds> <system seconds>" to
# $work/times.<side> (side: $timing).
timed() {
    local measured engine
    rm -rf "$work/out"
    # Wall seconds, the child's peak resident size and CPU times, from its own resource usage.
    measured=$(python3 -c '
import os, subprocess, sys, time
start = time.perf_counter()
with open(sys.argv[1], "w") as log:
    child = subprocess.Popen(sys.argv[2:], stdout=log, stderr=subprocess.STDOUT)
    _, status, usage = os.wait4(child.pid, 0)
print(f"{time.perf_counter() - start:.6f} {usage.ru_maxrss / 1024:.0f} {usage.ru_utime:.3f} {usage.ru_stime:.3f}")
sys.exit(os.waitstatus_to_exitcode(status))' "$work/log" "$@") ||
        { echo "export_bench: failed: $*" >&2; cat "$work/log" >&2; exit 1; }
    engine=$(awk '$1 == "node" && $4 == "s" { sum += $3 } END { printf "%.6f", sum }' "$work/log")
    read -r wall peak user system <<< "$measured"
    echo "$wall $engine $peak $user $system" >> "$work/times.$timing"
}

# RUNS rounds of the given sides (each one command line, of words without spaces), one run of
# each side a round in turn; then per side the median of its runs by wall time and their
# largest peak (then the median run's user and system seconds), into $work/median.<n> (no subshell: a failed run ends the script).
rounds() {
    local i n
    local sides=("$@")
    for ((n = 0; n < ${#sides[@]}; n++)); do : > "$work/times.$n"; done
    for ((i = 0; i < runs; i++)); do
        for ((n = 0; n < ${#sides[@]}; n++)); do
            timing=$n
            # shellcheck disable=SC2086 # a side is its words
            timed ${sides[$n]}
        done
    done
    for ((n = 0; n < ${#sides[@]}; n++)); do
        sort -g "$work/times.$n" | awk '{ a[NR] = $0; if ($3 > peak) peak = $3 }
            END { split(a[int((NR + 1) / 2)], m, " "); print m[1], m[2], peak, m[4], m[5] }' > "$work/median.$n"
    done
}

# The command lines of the sides.
exportMdle() {
    echo "$1/bin/vornik qlm-graph-export-mdle $work/bench.qlm --mdl-root-dir $mdlRoot --qlm-graph-url $2 --od $work/out"
}
renderGraph() {
    echo "$1/bin/tools/vornik-graph render $work/bench.qlm --graph bench --od $work/out --size $size $size --profile"
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for threads in "" 2; do
    label="${threads:-all} threads"
    if [ -n "$threads" ]; then export QUELM_ENGINE_THREADS="$threads"; else unset QUELM_ENGINE_THREADS; fi
    sides=("$(exportMdle "$build" instanced)" "$(exportMdle "$build" plain)" "$(renderGraph "$build")")
    [ -z "$reference" ] || sides+=("$(exportMdle "$reference" instanced)" "$(renderGraph "$reference")")
    rounds "${sides[@]}"
    read -r exported _ exportPeak exportUser exportSystem < "$work/median.0"
    read -r plain _ < "$work/median.1"
    read -r render engine renderPeak renderUser renderSystem < "$work/median.2"
    printf 'bench %dx%d %-11s qlm-graph-export-mdle %.3f s (user %.2f s, sys %.2f s), peak %d MB (without the instance %.3f s, instance %.3f s)\n' \
        "$side" "$side" "$label" "$exported" "$exportUser" "$exportSystem" "$exportPeak" "$plain" \
        "$(echo "$exported - $plain" | bc -l)"
    printf 'bench %dx%d %-11s vornik-graph render   %.3f s (user %.2f s, sys %.2f s), peak %d MB (engine %.3f s)\n' \
        "$side" "$side" "$label" "$render" "$renderUser" "$renderSystem" "$renderPeak" "$engine"
    if [ -n "$reference" ]; then
        read -r exported _ exportPeak exportUser exportSystem < "$work/median.3"
        read -r render engine renderPeak renderUser renderSystem < "$work/median.4"
        printf 'reference %-16s qlm-graph-export-mdle %.3f s (user %.2f s, sys %.2f s), peak %d MB; vornik-graph render %.3f s (user %.2f s, sys %.2f s), peak %d MB (engine %.3f s)\n' \
            "$label" "$exported" "$exportUser" "$exportSystem" "$exportPeak" "$render" "$renderUser" "$renderSystem" \
            "$renderPeak" "$engine"
    fi
    echo "load $(cut -d' ' -f1 /proc/loadavg)"
done
