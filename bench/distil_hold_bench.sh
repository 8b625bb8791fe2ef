#!/bin/bash
# The hold between the render and the bake of an 8192 x 8192 distil: bench/qlm_instance_package.py
# writes the 50-node graph of bench/export_bench.sh (three 8-bit outputs at 2^SIZE, default 13)
# under an MDL material, and `vornik qlm-graph-distill` of it runs RUNS times (default 3), each
# run of ours followed by one of the reference build when one is given. Per run: wall, user and
# system seconds of the whole process and, under `perf record` (a second run; needs perf), the
# seconds from the engine's last render sample to the baker's first (the compiled material's
# texture decoding lies between), then the medians per side.
# Usage: bench/distil_hold_bench.sh [build folder (default: build)] [reference build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
builds=("${1:-$here/../build}")
[ -n "${2:-}" ] && builds+=("$2")
runs="${RUNS:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/qlm_instance_package.py" "$work/bench.qlm" --nodes 50 --size "${SIZE:-13}"
for ((round = 0; round < runs; ++round)); do
    for build in "${builds[@]}"; do
        args=("$build/bin/vornik" qlm-graph-distill "$work/bench.qlm" --qlm-graph-url instanced
              --mdl-root-dir "$here/../tests/data/e2e/qlm_instances/mdl" --od "$work/out")
        rm -rf "$work/out"
        times=$(python3 -c '
import os, subprocess, sys, time
start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
_, status, usage = os.wait4(child.pid, 0)
print(f"{time.perf_counter() - start:.2f} {usage.ru_utime:.2f} {usage.ru_stime:.2f}")
sys.exit(os.waitstatus_to_exitcode(status))' "${args[@]}")
        hold=-
        if command -v perf > /dev/null; then
            rm -rf "$work/out"
            perf record -q -F 999 -g -o "$work/perf.data" "${args[@]}" > /dev/null 2>&1
            hold=$(perf script -i "$work/perf.data" -F time,ip,sym 2>/dev/null | python3 -c '
import re, sys
render = bake = None
t = None
for line in sys.stdin:
    m = re.match(r"\s*(\d+\.\d+):", line)
    if m:
        t = float(m.group(1))
    elif "QuelmCpu" in line:
        render = t if render is None or t > render else render
    elif "Baker::bake" in line and (bake is None or t < bake):
        bake = t
print(f"{bake - render:.2f}" if render is not None and bake is not None else "-")')
        fi
        echo "$build $times $hold" >> "$work/times"
    done
done
for build in "${builds[@]}"; do
    awk -v b="$build" '$1 == b { print $2, $3, $4, $5 }' "$work/times" | sort -n | awk -v b="$build" \
        '{ w[NR] = $1; u[NR] = $2; s[NR] = $3; h[NR] = $4 } END { m = int((NR + 1) / 2);
           printf "%s: wall %s s (user %s, sys %s) of the median run; render to bake %s s\n", b, w[m], u[m], s[m], h[m] }'
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
