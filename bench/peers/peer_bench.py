#!/usr/bin/env python3
"""Whole-process renders against libvips: each one-filter graph (levels, box blur, multiply blend,
curve, HSL, gradient map), the copy (a file read and written), levels-blur-curve ("lbc"), chains
of three and ten pointwise filters ("chain3", "chain10": levels, HSL and curve in turn) and a
50-node chain of the filters, PNG in and PNG out, run as `vornik-graph
render` and as the libvips program `vips_peer` (built beside the benchmarks with
-DVORNIK_BUILD_BENCH=ON when libvips is installed), which computes what each graph computes;
interleaved, each round in another order of the sides, with the same thread count
(QUELM_ENGINE_THREADS, VIPS_CONCURRENCY) and the CPUs this script runs on. Prints per case the
median wall time of both, the ratio vornik / libvips and the load average, and the peak resident size of each above its baseline (a 16 x 16 render)
in images of SIZE x SIZE RGBA8; with a reference build folder also the reference's time, ratio
and peak, and whether its PNG has the same pixels as ours; and each PNG's size over libvips'.
Each round also times what igzip and libdeflate alone take of our render on one CPU (igzip
inflating the inputs' image data, libdeflate deflating our output's filtered rows as our PNG
writer does, checked against the file's bytes, and zlib's level 6 over the same rows): the
least a render that keeps those bytes can take there.

Usage: bench/peers/peer_bench.py [build folder] [reference build folder]
Environment: RUNS (default 5), THREADS (default: the CPUs this script may use; pin it with
taskset, one CPU for a one-thread comparison), SIZE (default 2048), INPUTS (a folder with
a<n>.png, b<n>.png (RGBA8) and g<n>.png (gray8) of one size n dividing SIZE, repeated to SIZE;
default: seeded noise), INPUT_SIZE (the inputs' size, at least SIZE and with INPUTS a multiple of n: the
graphs then read inputs larger than their nodes, reduced as they are read; default SIZE),
RESIZE (the bitmap nodes' resize method: bilinear, the default, or nearest, which reduces
with the box filter), KEEP (a
folder that receives each case's PNG of our side), CASES (a comma-separated subset).
"""
import itertools
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def param(name, kind, value):
    return (f'<parameter><name v="{name}"/><paramValue><constantValue{kind} v="{value}"/>'
            f'</paramValue></parameter>')


def cells(array, rows):
    body = "".join(f'<paramsArrayCell><uid v="{900 + i}"/><parameters>{row}</parameters></paramsArrayCell>'
                   for i, row in enumerate(rows))
    return f'<paramsArrays><paramsArray><name v="{array}"/><uid v="899"/><paramsArrayCells>{body}</paramsArrayCells></paramsArray></paramsArrays>'


# The filters, with the parameters vips_peer.cpp computes from.
CURVE = cells("curveluminance", [
    param("position", "Float2", "0 0") + param("left", "Float2", "0 0") + param("right", "Float2", "0.3 0"),
    param("position", "Float2", "1 1") + param("left", "Float2", "0.7 1") + param("right", "Float2", "1 1"),
])
GRADIENT = cells("gradientrgba", [
    param("position", "Float1", "0") + param("value", "Float4", "1 0 0.2 1"),
    param("position", "Float1", "1") + param("value", "Float4", "0 0.8 0.8 1"),
])
LEVELS = param("levelinlow", "Float4", "0.1 0.1 0.1 0.1") + param("levelinhigh", "Float4", "0.9 0.9 0.9 0.9")
# case: (filter, its inputs in the order of the sources given, parameters, arrays)
FILTERS = {
    "levels": ("levels", ["input1"], LEVELS, ""),
    "blur": ("blur", ["input1"], param("intensity", "Float1", "1"), ""),
    "blur8": ("blur", ["input1"], param("intensity", "Float1", "8"), ""),
    "multiply": ("blend", ["source", "destination"], param("blendingmode", "Int1", "3"), ""),
    "curve": ("curve", ["input1"], "", CURVE),
    "hsl": ("hsl", ["input1"], param("hue", "Float1", "0.6"), ""),
    "gradient": ("gradient", ["input1"], "", GRADIENT),
}
CHAIN = ["levels", "hsl", "blur", "multiply", "curve"]
POINTWISE_CHAIN = ["levels", "hsl", "curve"]
RESOURCES = ["a", "b", "g"]


# The bitmap nodes' resize method: 0 bilinear, 1 nearest (a box filter on a reduction).
RESIZE_METHODS = {"bilinear": "0", "nearest": "1"}


def bitmap_node(uid, resource, comptype=1):
    method = RESIZE_METHODS[os.environ.get("RESIZE", "bilinear")]
    return (f'<compNode><uid v="{uid}"/><compOutputs><compOutput><uid v="{uid}1"/><comptype v="{comptype}"/></compOutput>'
            f'</compOutputs><compImplementation><compFilter><filter v="bitmap"/><parameters>'
            f'{param("bitmapresourcepath", "String", "pkg:///" + resource)}{param("resizemethod", "Int1", method)}'
            f'</parameters></compFilter></compImplementation></compNode>')


def filter_node(uid, case, sources):
    kind, inputs, params, arrays = FILTERS[case]
    conns = "".join(f'<connection><identifier v="{name}"/><connRef v="{src}"/><connRefOutput v="{src}1"/></connection>'
                    for name, src in zip(inputs, sources))
    return (f'<compNode><uid v="{uid}"/><connections>{conns}</connections><compOutputs><compOutput>'
            f'<uid v="{uid}1"/><comptype v="1"/></compOutput></compOutputs><compImplementation><compFilter>'
            f'<filter v="{kind}"/><parameters>{params}</parameters>{arrays}</compFilter></compImplementation></compNode>')


def package(name, nodes, last, log2):
    bridge = (f'<compNode><uid v="9999"/><connections><connection><identifier v="inputNodeOutput"/>'
              f'<connRef v="{last}"/><connRefOutput v="{last}1"/></connection></connections><compImplementation>'
              f'<compOutputBridge><output v="600"/></compOutputBridge></compImplementation></compNode>')
    resources = "".join(f'<resource><identifier v="{r}"/><uid v="{10 + i}"/><type v="bitmap"/><format v="png"/>'
                        f'<filepath v="resources/{r}.png"/></resource>' for i, r in enumerate(RESOURCES))
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="{name}"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{{name}}}"/><versionUID v="1"/><dependencies/><content>{resources}<graph><identifier v="{name}"/><uid v="100"/>
<graphOutputs><graphoutput><identifier v="out"/><uid v="600"/><usages><usage><components v="RGBA"/><name v="out"/></usage></usages></graphoutput></graphOutputs>
<compNodes>{"".join(nodes)}{bridge}</compNodes>
<baseParameters>{param("outputsize", "Int2", f"{log2} {log2}").replace("<paramValue>", '<relativeTo v="0"/><paramValue>')}</baseParameters>
<root/></graph></content></package>
'''


def write_packages(work, log2):
    """The one-filter graphs and the chain, with the bitmap nodes they read: node 1 reads a.png,
    node 2 b.png (the multiply's destination), node 3 g.png (gray, the gradient map's input)."""
    cases = {}
    for case in FILTERS:
        if case == "gradient":
            nodes, sources = [bitmap_node(3, "g", 2)], [3]
        else:
            nodes, sources = [bitmap_node(1, "a")] + ([bitmap_node(2, "b")] if case == "multiply" else []), [1, 2]
        cases[case] = package(case, nodes + [filter_node(4, case, sources)], 4, log2)
    # The copy (the file alone, read and written) and a chain holding a blur.
    cases["copy"] = package("copy", [bitmap_node(1, "a")], 1, log2)
    cases["lbc"] = package("lbc", [bitmap_node(1, "a"), filter_node(2, "levels", [1]), filter_node(3, "blur", [2]),
                                   filter_node(4, "curve", [3])], 4, log2)
    # Chains of three and ten pointwise filters: levels, HSL and curve in turn.
    for count in (3, 10):
        nodes = [bitmap_node(1, "a")]
        for n in range(2, count + 2):
            nodes.append(filter_node(n, POINTWISE_CHAIN[(n - 2) % len(POINTWISE_CHAIN)], [n - 1]))
        cases[f"chain{count}"] = package(f"chain{count}", nodes, count + 1, log2)
    nodes = [bitmap_node(1, "a")]
    for n in range(2, 51):
        case = CHAIN[(n - 2) % len(CHAIN)]
        nodes.append(filter_node(n, case, [n - 1, max(1, n - 3)]))
    cases["chain50"] = package("chain50", nodes, 50, log2)
    for case, text in cases.items():
        with open(os.path.join(work, case + ".qlm"), "w") as f:
            f.write(text)
    return list(cases)


def write_inputs(peer, folder, size, inputs):
    os.makedirs(folder)
    for seed, name in enumerate(RESOURCES, start=1):
        path = os.path.join(folder, name + ".png")
        if inputs:
            given = [f for f in os.listdir(inputs) if re.fullmatch(name + r"\d+\.png", f)]
            if not given:
                sys.exit(f"peer_bench: no {name}<n>.png in {inputs}")
            subprocess.run([peer, "tile", os.path.join(inputs, given[0]), str(size), path], check=True)
        else:
            subprocess.run([peer, "make", path, str(size), str(seed)] + (["gray"] if name == "g" else []), check=True)


def timed(command, env):
    """Wall seconds, peak resident bytes (the child's own maximum RSS) and user and system
    seconds of one run."""
    start = time.perf_counter()
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            sys.exit(f"peer_bench: {' '.join(command)} failed ({child.returncode}): {errors.read().decode()[-400:]}")
    return seconds, usage.ru_maxrss * 1024, usage.ru_utime, usage.ru_stime


def same_pixels(peer, first, second):
    """Whether two PNG files hold the same pixels, whatever their row filters and compression,
    by vips_peer in a process of its own: a child inherits its parent's peak resident size, and
    the decoded images would raise every later side's."""
    done = subprocess.run([peer, "same", first, second], check=True, capture_output=True, text=True)
    return done.stdout.strip() == "1"


# How our PNG writer deflates at the default compression (image/png/PngRowWriter.cpp), as png_deflate names it.
WRITER_DEFLATE = "libdeflate-writer"


def timed_zlib_floor(deflate_tool, inputs, output):
    """What igzip and libdeflate alone take of a render on one CPU, by png_deflate (built beside
    vips_peer): the inputs' image data inflated, our output's filtered rows deflated as our PNG
    writer deflates them (libdeflate's bands as image/png/PngBands.h cuts them, joined) and at zlib's level
    6, and whether the first are the file's image data byte for byte. Run in a process of its
    own, as same_rows is."""
    done = subprocess.run([deflate_tool, "--candidates", f"{WRITER_DEFLATE},zlib-6", output] + inputs,
                          check=True, capture_output=True, text=True)
    lines = {fields[0]: fields[1:] for fields in (line.split() for line in done.stdout.splitlines())}
    return (float(lines["inflate"][0]), float(lines[WRITER_DEFLATE][0]), lines[WRITER_DEFLATE][2] == "same",
            float(lines["zlib-6"][0]), int(lines[WRITER_DEFLATE][1]) / int(lines["zlib-6"][1]))


class Side:
    """One program of the comparison: how it renders a case, and where its PNG lands."""

    def __init__(self, name, binary, peer, folder, size_limit=None):
        self.name, self.binary, self.peer, self.folder = name, binary, peer, folder
        # The cook's largest log2 of a side where SIZE passes its default (8192): without it the
        # cook would render the graphs at 8192 x 8192, with a warning only.
        self.size_limit = size_limit

    def at(self, folder):
        return Side(self.name, self.binary, self.peer, folder, self.size_limit)

    def inputs(self, case):
        res = os.path.join(self.folder, "resources")
        return [os.path.join(res, name + ".png") for name in
                (["g"] if case == "gradient" else ["a", "b"] if case == "multiply" else ["a"])]

    def command(self, case, out):
        if self.binary is None:
            return [self.peer, case] + self.inputs(case) + [os.path.join(out, "out.png")]
        return ([self.binary, "render", os.path.join(self.folder, case + ".qlm"), "--graph", case, "--od", out]
                + (["--size-limit", str(self.size_limit)] if self.size_limit else []))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))
    reference = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    runs, size = int(os.environ.get("RUNS", "5")), int(os.environ.get("SIZE", "2048"))
    input_size = int(os.environ.get("INPUT_SIZE", str(size)))
    threads = os.environ.get("THREADS", str(len(os.sched_getaffinity(0))))
    keep = os.environ.get("KEEP")
    log2 = size.bit_length() - 1
    if 1 << log2 != size or size < 256:
        sys.exit("peer_bench: SIZE must be a power of two, at least 256")
    if input_size < size:
        sys.exit("peer_bench: INPUT_SIZE must be at least SIZE")
    if os.environ.get("RESIZE", "bilinear") not in RESIZE_METHODS:
        sys.exit("peer_bench: RESIZE must be bilinear or nearest")
    tool, peer = os.path.join(build, "bin", "tools", "vornik-graph"), os.path.join(build, "bench", "vips_peer")
    deflate_tool = os.path.join(build, "bench", "png_deflate")
    if not os.access(peer, os.X_OK) or not os.access(deflate_tool, os.X_OK):
        print("peer_bench: skipped: no vips_peer or png_deflate (libvips, ISA-L or libdeflate not installed,"
              " or built without -DVORNIK_BUILD_BENCH=ON)")
        return
    binaries = [("vornik", tool)] + ([("reference", os.path.join(reference, "bin", "tools", "vornik-graph"))] if reference else [])
    for _, binary in binaries:
        if not os.access(binary, os.X_OK):
            sys.exit(f"peer_bench: no {binary}")
    env = dict(os.environ, QUELM_ENGINE_THREADS=threads, VIPS_CONCURRENCY=threads)
    if input_size != size:
        env["VIPS_PEER_SIZE"] = str(size)
    work = tempfile.mkdtemp(prefix="peer_bench.")
    try:
        # The cases at SIZE, and the same graphs at 16 x 16 for each process's baseline.
        full, small = os.path.join(work, "full"), os.path.join(work, "small")
        write_inputs(peer, os.path.join(full, "resources"), input_size, os.environ.get("INPUTS"))
        write_inputs(peer, os.path.join(small, "resources"), 16 * input_size // size, None)
        cases = write_packages(full, log2)
        write_packages(small, 4)
        if os.environ.get("CASES"):
            cases = [c for c in cases if c in os.environ["CASES"].split(",")]
        size_limit = log2 if log2 > 13 else None
        sides = ([Side(name, binary, peer, full, size_limit) for name, binary in binaries]
                 + [Side("libvips", None, peer, full)])
        image = size * size * 4
        print(f"{size} x {size} RGBA8" + (f" of {input_size} x {input_size} inputs" if input_size != size else "")
              + f", {threads} threads, CPUs {sorted(os.sched_getaffinity(0))}, {runs} runs")
        print("ratio: median wall time of vornik over libvips'; user, sys (vuser, vsys): vornik's (libvips') median user and"
              " system seconds; load: the 1-minute load average after the case")
        print("peak: the largest resident size of a run in MB, and above the process's 16 x 16 render in images of SIZE x SIZE RGBA8")
        print("inflate, deflate: what igzip and libdeflate alone take of our render on one CPU, over libvips' time (igzip inflating"
              " the inputs; libdeflate deflating our output's rows as the file has them, in the writer's bands; a timing a round,"
              " their median); remade: whether that deflate gave the file's bytes; level6: the same rows deflated at zlib's level 6,"
              " over libvips' time, and the file's image data over that size; file: our PNG's size over libvips' PNG's")
        header = (f"{'case':10s} {'vornik s':>9s} {'libvips s':>9s} {'ratio':>6s} {'user':>6s} {'sys':>6s} {'vuser':>6s}"
                  f" {'vsys':>6s} {'load':>5s} {'peak MB':>8s} {'images':>6s}"
                  f" {'vips MB':>8s} {'images':>6s} {'inflate':>7s} {'deflate':>7s} {'remade':>6s} {'level6':>6s} {'size':>5s}"
                  f" {'file':>5s}")
        print(header + (f" {'ref s':>7s} {'ref/vips':>8s} {'ref MB':>7s} {'images':>6s} {'file':>5s} {'pixels':>6s}"
                        if reference else ""))
        for case in cases:
            out = os.path.join(work, "out")
            times = {side.name: [] for side in sides}
            cpu = {side.name: ([], []) for side in sides}
            peaks, bases = dict.fromkeys(times, 0), dict.fromkeys(times, 0)
            for side in sides:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                bases[side.name] = timed(side.at(small).command(case, out), env)[1]
            outputs, inflates, deflates, remakes, level6s, sizes = {}, [], [], [], [], []
            # Each round takes the sides in another order, every order in turn, so that no side
            # always runs after the same one: in a fixed order, at 8192² on one CPU, the same
            # build took up to a tenth longer as the side run after libvips.
            orders = list(itertools.permutations(sides))
            for run in range(runs):
                for side in orders[run % len(orders)]:
                    target = os.path.join(out, side.name)
                    shutil.rmtree(target, ignore_errors=True)
                    os.makedirs(target)
                    seconds, peak, user, system = timed(side.command(case, target), env)
                    times[side.name].append(seconds)
                    cpu[side.name][0].append(user)
                    cpu[side.name][1].append(system)
                    peaks[side.name] = max(peaks[side.name], peak)
                    outputs[side.name] = os.path.join(target, "out.png")
                inflating, deflating, remade, level6, size_ratio = timed_zlib_floor(deflate_tool, sides[0].inputs(case),
                                                                                    outputs["vornik"])
                inflates.append(inflating)
                deflates.append(deflating)
                remakes.append(remade)
                level6s.append(level6)
                sizes.append(size_ratio)
            med = {name: statistics.median(values) for name, values in times.items()}
            file_ratio = lambda name: os.path.getsize(outputs[name]) / os.path.getsize(outputs["libvips"])
            above = {name: (peaks[name] - bases[name]) / image for name in peaks}
            user = {name: statistics.median(values[0]) for name, values in cpu.items()}
            system = {name: statistics.median(values[1]) for name, values in cpu.items()}
            line = (f"{case:10s} {med['vornik']:9.3f} {med['libvips']:9.3f} {med['vornik'] / med['libvips']:6.2f}"
                    f" {user['vornik']:6.3f} {system['vornik']:6.3f} {user['libvips']:6.3f} {system['libvips']:6.3f}"
                    f" {os.getloadavg()[0]:5.1f} {peaks['vornik'] / 1e6:8.0f} {above['vornik']:6.2f}"
                    f" {peaks['libvips'] / 1e6:8.0f} {above['libvips']:6.2f}"
                    f" {statistics.median(inflates) / med['libvips']:7.2f} {statistics.median(deflates) / med['libvips']:7.2f}"
                    f" {'same' if all(remakes) else 'DIFF':>6s} {statistics.median(level6s) / med['libvips']:6.2f}"
                    f" {sizes[-1]:5.3f} {file_ratio('vornik'):5.3f}")
            if reference:
                same = same_pixels(peer, outputs["vornik"], outputs["reference"])
                line += (f" {med['reference']:7.3f} {med['reference'] / med['libvips']:8.2f} {peaks['reference'] / 1e6:7.0f}"
                         f" {above['reference']:6.2f} {file_ratio('reference'):5.3f} {'same' if same else 'DIFF':>6s}")
            if keep:
                os.makedirs(keep, exist_ok=True)
                shutil.copyfile(outputs["vornik"], os.path.join(keep, case + ".png"))
            print(line, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
