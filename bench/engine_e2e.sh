#!/bin/bash
# End-to-end engine benchmark: a generated 50-node graph mixing the filter kinds, cooked,
# linked and rendered at 2048 x 2048 by `vornik-graph render` with all engine workers, two
# workers and one worker (QUELM_ENGINE_THREADS), in the same run. Prints the wall-clock
# seconds of each run (median of RUNS, default 3; cooking, linking and writing the PNG files
# included), the engine's own time (the sum of the --profile node times of that run) and the
# rest of that run outside the engine (start-up, cook, link, delivery, PNG writing, teardown),
# with the ratios to the all-workers run.
# Usage: bench/engine_e2e.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
tool="$build/bin/tools/vornik-graph"
runs="${RUNS:-3}"
[ -x "$tool" ] || { echo "engine_e2e: no $tool (build the tree first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The graph: four uniform sources, then 46 filter nodes, each reading the previous node (and
# for two-input kinds an earlier one); every tenth node also feeds a graph output.
python3 - "$work/bench50.qlm" <<'PY'
import sys
kinds = [
    ("levels", ["input1"], '<parameter><name v="levelinmid"/><paramValue><constantValueFloat4 v="0.4 0.4 0.4 0.5"/></paramValue></parameter>'),
    ("hsl", ["input1"], '<parameter><name v="hue"/><paramValue><constantValueFloat1 v="0.6"/></paramValue></parameter>'),
    ("blur", ["input1"], '<parameter><name v="intensity"/><paramValue><constantValueFloat1 v="3"/></paramValue></parameter>'),
    ("blend", ["source", "destination"], '<parameter><name v="blendingmode"/><paramValue><constantValueInt1 v="10"/></paramValue></parameter>'),
    ("sharpen", ["input1"], ''),
    ("transformation", ["input1"], '<parameter><name v="offset"/><paramValue><constantValueFloat2 v="0.1 0.05"/></paramValue></parameter>'),
    ("warp", ["input1", "inputgradient"], ''),
    ("emboss", ["input1", "inputgradient"], ''),
    ("dirmotionblur", ["input1"], '<parameter><name v="intensity"/><paramValue><constantValueFloat1 v="4"/></paramValue></parameter>'),
    ("curve", ["input1"], ''),
    ("gradient", ["input1"], ''),
    ("directionalwarp", ["input1", "inputintensity"], ''),
]
colours = ["0.9 0.2 0.1 1", "0.1 0.7 0.3 1", "0.2 0.3 0.8 1", "0.5 0.5 0.5 1"]
nodes, outputs, bridges = [], [], []
for i, colour in enumerate(colours, start=1):
    nodes.append(f'<compNode><uid v="{i}"/><compOutputs><compOutput><uid v="{i}1"/><comptype v="1"/></compOutput></compOutputs>'
                 f'<compImplementation><compFilter><filter v="uniform"/><parameters><parameter><name v="outputcolor"/>'
                 f'<paramValue><constantValueFloat4 v="{colour}"/></paramValue></parameter></parameters></compFilter></compImplementation></compNode>')
for n in range(5, 51):
    kind, inputs, params = kinds[(n - 5) % len(kinds)]
    sources = [n - 1, max(1, n - 3)]
    conns = "".join(f'<connection><identifier v="{name}"/><connRef v="{src}"/><connRefOutput v="{src}1"/></connection>'
                    for name, src in zip(inputs, sources))
    nodes.append(f'<compNode><uid v="{n}"/><connections>{conns}</connections><compOutputs><compOutput><uid v="{n}1"/>'
                 f'<comptype v="1"/></compOutput></compOutputs><compImplementation><compFilter><filter v="{kind}"/>'
                 f'<parameters>{params}</parameters></compFilter></compImplementation></compNode>')
    if n % 10 == 0:
        out = 600 + n
        outputs.append(f'<graphoutput><identifier v="out{n}"/><uid v="{out}"/><usages><usage><components v="RGBA"/>'
                       f'<name v="out{n}"/></usage></usages></graphoutput>')
        bridges.append(f'<compNode><uid v="{1000 + n}"/><connections><connection><identifier v="inputNodeOutput"/>'
                       f'<connRef v="{n}"/><connRefOutput v="{n}1"/></connection></connections><compImplementation>'
                       f'<compOutputBridge><output v="{out}"/></compOutputBridge></compImplementation></compNode>')
open(sys.argv[1], "w").write(f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="bench50"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{bench50}}"/><versionUID v="1"/><dependencies/><content><graph><identifier v="bench50"/><uid v="100"/>
<paraminputs></paraminputs><graphOutputs>{"".join(outputs)}</graphOutputs><compNodes>{"".join(nodes + bridges)}</compNodes>
<baseParameters><parameter><name v="outputsize"/><relativeTo v="0"/><paramValue><constantValueInt2 v="11 11"/></paramValue></parameter></baseParameters>
<root/></graph></content></package>
''')
PY

# Median "wall engine" seconds of RUNS renders; the threads argument empty = all workers.
measure() {
    local threads="$1" times=() i start end engine
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/out"
        start=$(date +%s.%N)
        if [ -n "$threads" ]; then
            QUELM_ENGINE_THREADS="$threads" "$tool" render "$work/bench50.qlm" --graph bench50 --od "$work/out" \
                --size 11 11 --profile > "$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
        else
            "$tool" render "$work/bench50.qlm" --graph bench50 --od "$work/out" --size 11 11 --profile > "$work/log" 2>&1 \
                || { cat "$work/log" >&2; exit 1; }
        fi
        end=$(date +%s.%N)
        engine=$(awk '$1 == "node" && $4 == "s" { sum += $3 } END { printf "%.6f", sum }' "$work/log")
        times+=("$(echo "$end - $start" | bc -l) $engine")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }'
}

read -r all allEngine <<< "$(measure "")"
read -r two twoEngine <<< "$(measure 2)"
read -r one oneEngine <<< "$(measure 1)"
allRest=$(echo "$all - $allEngine" | bc -l)
echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
report() {
    local rest
    rest=$(echo "$2 - $3" | bc -l)
    printf 'bench50 2048x2048 %-11s wall %.3f s (%.2fx), engine %.3f s (%.2fx), outside the engine %.3f s (%.2fx)\n' \
        "$1" "$2" "$(echo "$2 / $all" | bc -l)" "$3" "$(echo "$3 / $allEngine" | bc -l)" "$rest" \
        "$(echo "$rest / $allRest" | bc -l)"
}
report "all threads" "$all" "$allEngine"
report "2 threads" "$two" "$twoEngine"
report "1 thread" "$one" "$oneEngine"
