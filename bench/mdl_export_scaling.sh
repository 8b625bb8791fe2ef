#!/bin/bash
# How MDL exports grow with the graph: bench/mdl_material_package.py writes material graphs of
# chained max(a, b) calls (every tenth node an exposed constant), and in the same run this script
# times, as whole processes,
#   - `vornik qlm-graph-export-mdle` of one graph of 5, 800 and 3200 nodes,
#   - `vornik qlm-pkg-export` of a package of 10 and of 50 graphs of 100 nodes,
# and prints the median wall-clock seconds of RUNS runs (default 3) of each with the ratios that
# show the growth: 3200 / 800 nodes (4 for linear growth) and 50 / 10 graphs (5 for linear
# growth; the program's start-up, the 5-node time, weighs on both). Then packages of MATERIALS
# (default "1000 4000") materials of 10 nodes each: their `qlm-pkg-export` seconds and peak
# resident memory (GNU time's maximum), and the growth exponent of each size against the
# first, log(time ratio) / log(size ratio) (1 for linear growth; the goal is at most 1.05).
# Usage: bench/mdl_export_scaling.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/vornik"
mdlRoot="$here/../tests/data/mdl_export/mdl"
runs="${RUNS:-3}"
[ -x "$program" ] || { echo "mdl_export_scaling: no $program (build the tree first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The median wall-clock seconds of RUNS runs of a command (a failure ends the benchmark), into
# the variable named first.
median() {
    local result="$1" i start end
    shift
    : > "$work/times"
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/out"
        mkdir -p "$work/out"
        start=$(date +%s.%N)
        "$@" > "$work/log" 2>&1 || { echo "mdl_export_scaling: failed: $*" >&2; tail -20 "$work/log" >&2; exit 1; }
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l >> "$work/times"
    done
    printf -v "$result" '%s' "$(sort -g "$work/times" | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }')"
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
declare -A graphTime
for nodes in 5 800 3200; do
    python3 "$here/mdl_material_package.py" "$work/nodes$nodes.qlm" --nodes "$nodes"
    median "graphTime[$nodes]" "$program" qlm-graph-export-mdle "$work/nodes$nodes.qlm" --mdl-root-dir "$mdlRoot" \
        --qlm-graph-url material0 --od "$work/out"
    printf 'qlm-graph-export-mdle %5d nodes   %.3f s\n' "$nodes" "${graphTime[$nodes]}"
done
declare -A packageTime
for graphs in 10 50; do
    python3 "$here/mdl_material_package.py" "$work/graphs$graphs.qlm" --nodes 100 --graphs "$graphs"
    median "packageTime[$graphs]" "$program" qlm-pkg-export "$work/graphs$graphs.qlm" --mdl-root-dir "$mdlRoot" \
        --od "$work/out"
    printf 'qlm-pkg-export        %5d graphs  %.3f s\n' "$graphs" "${packageTime[$graphs]}"
done
printf 'ratio 3200 / 800 nodes: %.2f (linear: 4), 3200 / 5 nodes: %.2f\n' \
    "$(echo "${graphTime[3200]} / ${graphTime[800]}" | bc -l)" "$(echo "${graphTime[3200]} / ${graphTime[5]}" | bc -l)"
printf 'ratio 50 / 10 graphs:   %.2f (linear: 5)\n' "$(echo "${packageTime[50]} / ${packageTime[10]}" | bc -l)"
first=""
for materials in ${MATERIALS:-1000 4000}; do
    python3 "$here/mdl_material_package.py" "$work/materials.qlm" --nodes 10 --graphs "$materials"
    median seconds "$program" qlm-pkg-export "$work/materials.qlm" --mdl-root-dir "$mdlRoot" --od "$work/out"
    peak=$(/usr/bin/time -f %M "$program" qlm-pkg-export "$work/materials.qlm" --mdl-root-dir "$mdlRoot" \
        --od "$work/out" 2>&1 >/dev/null | tail -1)
    if [ -z "$first" ]; then
        first="$materials $seconds"
        printf 'qlm-pkg-export %6d materials  %.3f s  peak %d MiB\n' "$materials" "$seconds" "$((peak / 1024))"
    else
        read -r firstCount firstSeconds <<< "$first"
        printf 'qlm-pkg-export %6d materials  %.3f s  peak %d MiB  exponent against %d: %.3f\n' "$materials" \
            "$seconds" "$((peak / 1024))" "$firstCount" \
            "$(echo "l($seconds / $firstSeconds) / l($materials / $firstCount)" | bc -l)"
    fi
done
