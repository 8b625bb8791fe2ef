#!/usr/bin/env python3
"""How the actions that read a package grow with the nodes of its compositing graph.

Writes examples/ceramic.qlm with SIZES nodes (default "10000 100000") in its graph "glaze" and
runs ACTIONS on each (default "pkg": `vornik qlm-pkg-export`; "mdle": `vornik
qlm-graph-export-mdle` of its MDL graph "ceramic"), as whole processes taking turns with a
reference build when one is given: the median of RUNS runs (default 3) of wall, user and system
seconds and the peak resident memory. Each size is set against the first: the growth exponent of
wall time, log(time ratio) / log(size ratio) (1 for linear growth), and the memory a node costs,
the peaks' difference over the nodes' difference.

SHAPE picks the nodes: "chain" (default), levels nodes each fed by the one before, the first by
the graph's node 1 and the last feeding its roughness output (a result cache that walked all its
results at each completion made it quadratic: 100,000 nodes 8 s where 10,000 took 0.3);
"unconnected", uniform-colour nodes that nothing reads (what the package keeps of a node, its
controllers and the cooker's records, with no render to share the peak).

Usage: bench/comp_graph_scaling.py [build folder (default: build)] [reference build folder]
"""

import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

ACTIONS = {
    "pkg": lambda package, out: ["qlm-pkg-export", package, "--od", out],
    "mdle": lambda package, out: ["qlm-graph-export-mdle", package, "--qlm-graph-url", "ceramic", "--od", out],
}


def comp_node(uid, connections, filter_name):
    return ('<compNode><uid v="%d"/>%s<compOutputs><compOutput><uid v="%d"/><comptype v="1"/></compOutput>'
            '</compOutputs><compImplementation><compFilter><filter v="%s"/><parameters/></compFilter>'
            '</compImplementation></compNode>\n' % (uid, connections, 10000000 + uid, filter_name))


def chain(text, nodes):
    made = []
    source, output = 1, 11
    for i in range(nodes):
        uid = 1000 + i
        made.append(comp_node(uid, '<connections><connection><identifier v="input1"/><connRef v="%d"/>'
                              '<connRefOutput v="%d"/></connection></connections>' % (source, output), "levels"))
        source, output = uid, 10000000 + uid
    # The roughness output reads the chain's end.
    text, count = re.subn(r'<connRef v="6"/><connRefOutput v="61"/>(</connection></connections>\s*'
                          r'<compImplementation><compOutputBridge><output v="601"/>)',
                          r'<connRef v="%d"/><connRefOutput v="%d"/>\1' % (source, output), text)
    assert count == 1, "the roughness bridge of ceramic.qlm moved"
    return text, made


def unconnected(text, nodes):
    return text, [comp_node(1000 + i, "", "uniform") for i in range(nodes)]


SHAPES = {"chain": chain, "unconnected": unconnected}


def write_package(path, shape, nodes):
    with open(os.path.join(HERE, "..", "examples", "ceramic.qlm"), encoding="utf-8") as f:
        text, made = SHAPES[shape](f.read(), nodes)
    at = text.index("</compNodes>")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:at] + "".join(made) + text[at:])


def measured(program, arguments, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.monotonic()
    process = subprocess.Popen([program] + arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit("comp_graph_scaling: %s %s failed" % (program, " ".join(arguments)))
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    builds = [sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")]
    if len(sys.argv) > 2:
        builds.append(sys.argv[2])
    programs = [os.path.join(b, "bin", "vornik") for b in builds]
    sizes = [int(s) for s in os.environ.get("SIZES", "10000 100000").split()]
    runs = int(os.environ.get("RUNS", "3"))
    shape = os.environ.get("SHAPE", "chain")
    actions = os.environ.get("ACTIONS", "pkg").split()
    if shape not in SHAPES or any(a not in ACTIONS for a in actions):
        sys.exit("comp_graph_scaling: SHAPE is one of %s, ACTIONS of %s" % (" ".join(SHAPES), " ".join(ACTIONS)))
    work = tempfile.mkdtemp()
    try:
        first = {}
        for nodes in sizes:
            package = os.path.join(work, "%s%d.qlm" % (shape, nodes))
            write_package(package, shape, nodes)
            for action in actions:
                arguments = ACTIONS[action](package, os.path.join(work, "out"))
                samples = {p: [] for p in programs}
                for _ in range(runs):
                    for program in programs:  # in turn, so that a loaded machine moves both
                        samples[program].append(measured(program, arguments, os.path.join(work, "out")))
                for label, program in zip(("build", "reference"), programs):
                    wall, user, system, peak = (statistics.median(s[i] for s in samples[program]) for i in range(4))
                    line = "%-9s %-4s %7d nodes  wall %7.2f s  user %7.2f s  system %6.2f s  peak %7.0f MB" % (
                        label, action, nodes, wall, user, system, peak)
                    if (program, action) in first:
                        smaller, seconds, smaller_peak = first[(program, action)]
                        line += "  exponent %.2f  %.2f KB a node" % (math.log(wall / seconds) / math.log(nodes / smaller),
                                                                     (peak - smaller_peak) * 1024 / (nodes - smaller))
                    else:
                        first[(program, action)] = (nodes, wall, peak)
                    print(line, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
