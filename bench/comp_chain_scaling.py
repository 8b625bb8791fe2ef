#!/usr/bin/env python3
"""How a package export grows with a chain of connected compositing nodes whose results are small.

Writes examples/ceramic.qlm with a chain of SIZES levels nodes (default "10000 100000") in its
graph "glaze", the first fed by the graph's node 1 and the last feeding its roughness output,
and runs `vornik qlm-pkg-export` of each, as whole processes taking turns with a reference build
when one is given: the median of RUNS runs (default 3) of wall, user and system seconds, the peak
resident memory, and the growth exponent of each size against the first, log(time ratio) /
log(size ratio) (1 for linear growth). A result cache that walked all its results at each
completion made it quadratic (100,000 nodes: 8 s where 10,000 took 0.3).

Usage: bench/comp_chain_scaling.py [build folder (default: build)] [reference build folder]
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


def chain_package(path, nodes):
    with open(os.path.join(HERE, "..", "examples", "ceramic.qlm"), encoding="utf-8") as f:
        text = f.read()
    chain = []
    source, output = 1, 11
    for i in range(nodes):
        uid = 1000 + i
        chain.append(
            '<compNode><uid v="%d"/><connections><connection><identifier v="input1"/><connRef v="%d"/>'
            '<connRefOutput v="%d"/></connection></connections><compOutputs><compOutput><uid v="%d"/>'
            '<comptype v="1"/></compOutput></compOutputs><compImplementation><compFilter>'
            '<filter v="levels"/><parameters/></compFilter></compImplementation></compNode>\n'
            % (uid, source, output, 10000000 + uid))
        source, output = uid, 10000000 + uid
    # The roughness output reads the chain's end.
    text, count = re.subn(r'<connRef v="6"/><connRefOutput v="61"/>(</connection></connections>\s*'
                          r'<compImplementation><compOutputBridge><output v="601"/>)',
                          r'<connRef v="%d"/><connRefOutput v="%d"/>\1' % (source, output), text)
    assert count == 1, "the roughness bridge of ceramic.qlm moved"
    at = text.index("</compNodes>")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:at] + "".join(chain) + text[at:])


def measured(program, package, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.monotonic()
    process = subprocess.Popen([program, "qlm-pkg-export", package, "--od", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit("comp_chain_scaling: %s failed on %s" % (program, package))
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    builds = [sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")]
    if len(sys.argv) > 2:
        builds.append(sys.argv[2])
    programs = [os.path.join(b, "bin", "vornik") for b in builds]
    sizes = [int(s) for s in os.environ.get("SIZES", "10000 100000").split()]
    runs = int(os.environ.get("RUNS", "3"))
    work = tempfile.mkdtemp()
    try:
        first = {}
        for nodes in sizes:
            package = os.path.join(work, "chain%d.qlm" % nodes)
            chain_package(package, nodes)
            samples = {p: [] for p in programs}
            for _ in range(runs):
                for program in programs:  # in turn, so that a loaded machine moves both
                    samples[program].append(measured(program, package, os.path.join(work, "out")))
            for label, program in zip(("build", "reference"), programs):
                wall, user, system, peak = (statistics.median(s[i] for s in samples[program]) for i in range(4))
                line = "%-9s %7d nodes  wall %7.2f s  user %7.2f s  system %6.2f s  peak %7.0f MB" % (
                    label, nodes, wall, user, system, peak)
                if program in first:
                    smaller, seconds = first[program]
                    line += "  exponent %.2f" % (math.log(wall / seconds) / math.log(nodes / smaller))
                else:
                    first[program] = (nodes, wall)
                print(line, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
