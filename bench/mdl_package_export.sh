#!/bin/bash
# Time and peak memory of `vornik qlm-pkg-export` on the large packages that
# bench/mdl_material_package.py writes, with two references measured in the same run:
#   - `qlm-read` of the same package (the package read into the data model, which every export
#     starts with: the floor under the export's peak), from the same build;
#   - when a reference build is given, its `qlm-pkg-export` of the package, run in turn with this
#     build's (interleaved, so that a change of load moves both); the two output folders must hold
#     the same bytes.
# Cases (CASES, default all three): "graphs50" (50 graphs of 3200 nodes, 113 MB), "materials10k"
# (10000 materials of 10 nodes, 79 MB), "graphs20" (20 graphs of 3200 nodes, 45 MB). Per case it
# prints the median of RUNS runs (default 5) of the wall seconds and of the maximum resident size
# (GNU time), the peak in bytes per byte of package, the ratios against the references, and the
# load average before and after the case.
# Usage: bench/mdl_package_export.sh [build folder (default: build)] [reference build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
reference="${2:-}"
mdlRoot="$here/../tests/data/mdl_export/mdl"
runs="${RUNS:-5}"
for program in "$build/bin/vornik" "$build/bin/tools/qlm-read" ${reference:+"$reference/bin/vornik"}; do
    [ -x "$program" ] || { echo "mdl_package_export: no $program (build the tree first)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run under GNU time; appends "<wall seconds> <peak KiB>" to the file named first (a failure
# ends the benchmark).
measure() {
    local times="$1"
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/log" 2>&1 ||
        { echo "mdl_package_export: failed: $*" >&2; tail -20 "$work/log" >&2; exit 1; }
    tail -1 "$work/time" >> "$times"
}

# The median of column $2 of the file $1.
median() {
    sort -g -k "$2" "$1" | awk -v column="$2" '{ a[NR] = $column } END { print a[int((NR + 1) / 2)] }'
}

# One export of the package by the program into the folder, measured into the file named first.
measureExport() {
    local times="$1" program="$2" out="$3"
    rm -rf "$out"
    measure "$times" "$program" qlm-pkg-export "$work/package.qlm" --mdl-root-dir "$mdlRoot" --od "$out"
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for name in ${CASES:-graphs50 materials10k graphs20}; do
    case "$name" in
        graphs50) shape=(--nodes 3200 --graphs 50) ;;
        materials10k) shape=(--nodes 10 --graphs 10000) ;;
        graphs20) shape=(--nodes 3200 --graphs 20) ;;
        *) echo "mdl_package_export: unknown case '$name'" >&2; exit 1 ;;
    esac
    python3 "$here/mdl_material_package.py" "$work/package.qlm" "${shape[@]}"
    bytes=$(stat -c %s "$work/package.qlm")
    loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
    : > "$work/export" && : > "$work/read" && : > "$work/earlier"
    for ((i = 0; i < runs; i++)); do
        [ -z "$reference" ] || measureExport "$work/earlier" "$reference/bin/vornik" "$work/out-earlier"
        measureExport "$work/export" "$build/bin/vornik" "$work/out"
        measure "$work/read" "$build/bin/tools/qlm-read" "$work/package.qlm"
    done
    seconds=$(median "$work/export" 1)
    peak=$(median "$work/export" 2)
    readSeconds=$(median "$work/read" 1)
    readPeak=$(median "$work/read" 2)
    printf '%-12s %6.1f MB  export %7.2f s  peak %6d MiB  %5.2f bytes per package byte\n' "$name" \
        "$(echo "$bytes / 1000000" | bc -l)" "$seconds" "$((peak / 1024))" "$(echo "$peak * 1024 / $bytes" | bc -l)"
    printf '%-12s qlm-read %7.2f s  peak %6d MiB  export / read: time %.2f, peak %.2f\n' "" "$readSeconds" \
        "$((readPeak / 1024))" "$(echo "$seconds / $readSeconds" | bc -l)" "$(echo "$peak / $readPeak" | bc -l)"
    if [ -n "$reference" ]; then
        earlierSeconds=$(median "$work/earlier" 1)
        earlierPeak=$(median "$work/earlier" 2)
        same=same
        diff -r -q "$work/out" "$work/out-earlier" > /dev/null || same=DIFFERENT
        printf '%-12s earlier  %7.2f s  peak %6d MiB  this / earlier: time %.2f, peak %.2f  modules %s\n' "" \
            "$earlierSeconds" "$((earlierPeak / 1024))" "$(echo "$seconds / $earlierSeconds" | bc -l)" \
            "$(echo "$peak / $earlierPeak" | bc -l)" "$same"
    fi
    printf '%-12s load average before %s, after %s (%d runs each)\n' "" "$loadBefore" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
    rm -rf "$work/out" "$work/out-earlier" "$work/package.qlm"
done
