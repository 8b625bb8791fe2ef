#!/bin/bash
# How MDL exports and the distillation grow with graphs whose nodes feed several inputs:
# bench/mdl_material_package.py writes a ladder (node i takes nodes i-1 and i-2) and a diamond
# (each node's one output feeds both inputs of the next) of NODES nodes each (default
# "16 32 64 128 256 512 950"; a node fed through more than 960 nodes in a row is refused), and
# each is run once through `vornik qlm-graph-export-mdle`, `qlm-pkg-export` and
# `qlm-graph-distill`. Per run: wall, user and system seconds and peak resident memory (GNU
# time). The in-run reference is the smallest graph of each shape, most of whose time is the
# program's start-up: for every larger one the user + system milliseconds per node above it,
# (time - smallest time) / (nodes - smallest nodes), which stays level for linear growth (a
# walk over every path instead of every node doubles the time per node instead).
# Usage: bench/mdl_shared_nodes_scaling.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/vornik"
sizes=(${NODES:-16 32 64 128 256 512 950})
[ -x "$program" ] || { echo "mdl_shared_nodes_scaling: no $program (build the tree first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-8s %-22s %6s %8s %8s %8s %9s %13s\n' shape action nodes wall user sys peak 'ms/node above'
for shape in ladder diamond; do
    for action in qlm-graph-export-mdle qlm-pkg-export qlm-graph-distill; do
        base=""
        for nodes in "${sizes[@]}"; do
            package="$work/$shape$nodes.qlm"
            [ -f "$package" ] || python3 "$here/mdl_material_package.py" "$package" --nodes "$nodes" --shape "$shape" --identifier "$shape"
            arguments=("$action" "$package" --od "$work/out")
            [ "$action" = qlm-pkg-export ] || arguments+=(--qlm-graph-url material0)
            rm -rf "$work/out"
            /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$program" "${arguments[@]}" > "$work/log" 2>&1 ||
                { echo "mdl_shared_nodes_scaling: failed: ${arguments[*]}" >&2; tail -20 "$work/log" >&2; exit 1; }
            read -r wall user sys peak < "$work/time"
            cpu=$(echo "$user + $sys" | bc -l)
            perNode="-"
            if [ -z "$base" ]; then
                base="$nodes $cpu"
            else
                read -r baseNodes baseCpu <<< "$base"
                perNode=$(printf '%.3f' "$(echo "1000 * ($cpu - $baseCpu) / ($nodes - $baseNodes)" | bc -l)")
            fi
            printf '%-8s %-22s %6d %7.2fs %7.2fs %7.2fs %5d MiB %13s\n' "$shape" "$action" "$nodes" "$wall" "$user" "$sys" \
                "$((peak / 1024))" "$perNode"
        done
    done
done
