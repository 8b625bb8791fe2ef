#!/bin/bash
# Reading a package of the 1.1.0.20173 format through the whole chain of format updaters:
# bench/old_baking_package.py writes packages of COPIES bitmap resources (default 200 and 800,
# 1.5 MB and 6.4 MB), each with a 7.7 KB Base64 value of baking options, and in the same run
# this script times
#   - `qlm-read` of the package (the reader, every format updater from 1.1.0.20174 on, the
#     import), the read every action of the program makes,
#   - `vornik qlm-pkg-export` of it (start-up and the same read; the package holds no MDL
#     graph, so the action ends there with "holds no MDL graph to export", exit 1),
#   - one XML parse of the same bytes by Python's ElementTree, the reference: the chain should
#     cost a small multiple of one pass over the text, whatever the number of updaters.
# Prints the median wall-clock seconds of RUNS runs (default 3) of each, and the CPU seconds.
# Usage: bench/old_package_read.sh [build folder (default: build)] [copies ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
copies=("${@:-200 800}")
read -r -a copies <<< "${copies[*]}"
program="$build/bin/vornik"
reader="$build/bin/tools/qlm-read"
runs="${RUNS:-3}"
for file in "$program" "$reader"; do
    [ -x "$file" ] || { echo "old_package_read: no $file (build the tree first)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# The median of RUNS runs of a command: "<wall s> <cpu s>" (a status of 0 or 1 counts as run).
median() {
    local i
    : > "$work/times"
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f "%e %U %S" -o "$work/time" env HOME="$work/home" VK_ICD_FILENAMES=/nonexistent "$@" \
            > "$work/log" 2>&1 || [ $? -eq 1 ] || { echo "old_package_read: failed: $*" >&2; cat "$work/log" >&2; exit 1; }
        tail -n 1 "$work/time" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }' >> "$work/times"
    done
    sort -n "$work/times" | sed -n "$(( (runs + 1) / 2 ))p"
}

printf "%-8s %-9s %-22s %-22s %-14s\n" copies MB "qlm-read s (cpu)" "qlm-pkg-export s (cpu)" "xml pass s"
for n in "${copies[@]}"; do
    package="$work/old$n.qlm"
    python3 "$here/old_baking_package.py" "$package" --copies "$n"
    size=$(awk -v b="$(stat -c %s "$package")" 'BEGIN { printf "%.1f", b / 1e6 }')
    read -r readWall readCpu <<< "$(median "$reader" --format-text "$package")"
    read -r exportWall exportCpu <<< "$(median "$program" qlm-pkg-export "$package" --od "$work/out")"
    read -r xmlWall _ <<< "$(median python3 -c 'import sys, xml.etree.ElementTree as e; e.parse(sys.argv[1])' "$package")"
    printf "%-8s %-9s %-22s %-22s %-14s\n" "$n" "$size" "$readWall ($readCpu)" "$exportWall ($exportCpu)" "$xmlWall"
done
