#!/bin/bash
# End-to-end engine benchmark: a generated 50-node graph mixing the filter kinds, cooked,
# linked and rendered at 2048 x 2048 by `vornik-graph render` with 8 engine workers (the
# target's count), all workers, two and one (QUELM_ENGINE_THREADS), in the same run. Prints
# per worker count the median of RUNS runs (default 5) of: the wall-clock seconds of the whole
# process (start-up, load, cook, link, render, PNG writing, teardown), the engine's own time
# (the sum of the --profile node times), the tool's steps (`step` lines of --profile: cook,
# link, start, compute, release, save = waiting for the PNG files after the render) and the
# rest outside the engine, with ratios to the 8-worker run.
# With a reference build folder (for example a build of main), every run of this build is
# paired with a run of the reference right before it, and each figure is also given as
# this / reference (the in-run reference: both see the same machine load).
# Usage: bench/engine_e2e.sh [build folder (default: build)] [reference build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
tool="$build/bin/tools/vornik-graph"
reference="${2:+$2/bin/tools/vornik-graph}"
runs="${RUNS:-5}"
[ -x "$tool" ] || { echo "engine_e2e: no $tool (build the tree first)" >&2; exit 1; }
[ -z "$reference" ] || [ -x "$reference" ] || { echo "engine_e2e: no $reference" >&2; exit 1; }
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

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
python3 - "$work" "$runs" "$tool" "$reference" <<'PY'
import os, statistics, subprocess, sys, time
work, runs, tool, reference = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
counts = [("8 threads", "8"), ("all threads", ""), ("2 threads", "2"), ("1 thread", "1")]
steps = ["cook", "link", "start", "compute", "release", "save"]

def run(binary, threads):
    env = dict(os.environ)
    env.pop("QUELM_ENGINE_THREADS", None)
    if threads:
        env["QUELM_ENGINE_THREADS"] = threads
    out = os.path.join(work, "out")
    subprocess.run(["rm", "-rf", out], check=True)
    start = time.perf_counter()
    done = subprocess.run([binary, "render", os.path.join(work, "bench50.qlm"), "--graph", "bench50", "--od", out,
                           "--size", "11", "11", "--profile"], env=env, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("engine_e2e: %s failed:\n%s%s" % (binary, done.stdout, done.stderr))
    figures = {"wall": wall, "engine": 0.0}
    for line in done.stdout.splitlines():
        words = line.split()
        if len(words) == 4 and words[3] == "s" and words[0] in ("node", "step"):
            key = "engine" if words[0] == "node" else words[1]
            figures[key] = figures.get(key, 0.0) + float(words[2])
    figures["outside"] = wall - figures["engine"]
    return figures

def median(samples, key):
    values = [s[key] for s in samples if key in s]
    return statistics.median(values) if values else None

keys = ["wall", "engine"] + steps + ["outside"]
results = {}
for name, threads in counts:
    mine, theirs = [], []
    for _ in range(runs):
        if reference:
            theirs.append(run(reference, threads))
        mine.append(run(tool, threads))
    results[name] = ({k: median(mine, k) for k in keys}, {k: median(theirs, k) for k in keys} if reference else None)

base = results["8 threads"][0]
for name, _ in counts:
    mine, theirs = results[name]
    parts = []
    for k in keys:
        if mine[k] is None:
            continue
        text = "%s %.3f s" % (k, mine[k])
        if name != "8 threads" and base[k]:
            text += " (%.2fx)" % (mine[k] / base[k])
        if theirs and theirs.get(k):
            text += " [%.2f of ref %.3f s]" % (mine[k] / theirs[k], theirs[k])
        parts.append(text)
    print("bench50 2048x2048 %-11s %s" % (name, ", ".join(parts)))
PY
