#!/usr/bin/env python3
"""Whole-process renders against libvips: each one-filter graph (levels, box blur of radius 8,
multiply blend, curve, HSL, gradient map) and a 50-node chain of them, PNG in and PNG out, run
as `vornik-graph render` and as the libvips program `vips_peer` (built beside the benchmarks
with -DVORNIK_BUILD_BENCH=ON when libvips is installed), interleaved, with the same thread count
(QUELM_ENGINE_THREADS, VIPS_CONCURRENCY). Prints per case the median wall time of both and the
ratio vornik / libvips, and the peak resident size of each (also in images of SIZE x SIZE RGBA8);
with a reference build folder also the reference's time, ratio and peak.

Usage: bench/peers/peer_bench.py [build folder] [reference build folder]
Environment: RUNS (default 5), THREADS (default: all), SIZE (default 2048).
"""
import os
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


# The filters, with the parameters vips_peer.cpp reproduces.
CURVE = cells("curveluminance", [
    param("position", "Float2", "0 0.1") + param("left", "Float2", "0 0.1") + param("right", "Float2", "0.333333 0.366667"),
    param("position", "Float2", "1 0.9") + param("left", "Float2", "0.666667 0.633333") + param("right", "Float2", "1 0.9"),
])
GRADIENT = cells("gradientrgba", [
    param("position", "Float1", "0") + param("value", "Float4", "0 0 0 1"),
    param("position", "Float1", "1") + param("value", "Float4", "1 0.5 0.1 1"),
])
FILTERS = {
    "levels": ("levels", ["input1"], param("levelinmid", "Float4", "0.4 0.4 0.4 0.5"), ""),
    "blur": ("blur", ["input1"], param("intensity", "Float1", "1"), ""),
    "multiply": ("blend", ["destination", "source"], param("blendingmode", "Int1", "3"), ""),
    "curve": ("curve", ["input1"], "", CURVE),
    "hsl": ("hsl", ["input1"], param("hue", "Float1", "0.6"), ""),
    "gradient": ("gradient", ["input1"], "", GRADIENT),
}
CHAIN = ["levels", "blur", "multiply", "curve", "hsl", "gradient"]


def bitmap_node(uid, resource):
    return (f'<compNode><uid v="{uid}"/><compOutputs><compOutput><uid v="{uid}1"/><comptype v="1"/></compOutput>'
            f'</compOutputs><compImplementation><compFilter><filter v="bitmap"/><parameters>'
            f'{param("bitmapresourcepath", "String", "pkg:///" + resource)}</parameters></compFilter>'
            f'</compImplementation></compNode>')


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
                        f'<filepath v="resources/{r}.png"/></resource>' for i, r in enumerate(["a", "b"]))
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="{name}"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{{name}}}"/><versionUID v="1"/><dependencies/><content>{resources}<graph><identifier v="{name}"/><uid v="100"/>
<graphOutputs><graphoutput><identifier v="out"/><uid v="600"/><usages><usage><components v="RGBA"/><name v="out"/></usage></usages></graphoutput></graphOutputs>
<compNodes>{"".join(nodes)}{bridge}</compNodes>
<baseParameters>{param("outputsize", "Int2", f"{log2} {log2}").replace("<paramValue>", '<relativeTo v="0"/><paramValue>')}</baseParameters>
<root/></graph></content></package>
'''


def write_packages(work, log2):
    """The one-filter graphs and the chain: node 1 reads a.png, node 2 b.png."""
    cases = {}
    for case in CHAIN:
        nodes = [bitmap_node(1, "a"), bitmap_node(2, "b"), filter_node(3, case, [1, 2])]
        cases[case] = package(case, nodes, 3, log2)
    nodes = [bitmap_node(1, "a")]
    for n in range(2, 51):
        case = CHAIN[(n - 1) % 6]
        nodes.append(filter_node(n, case, [n - 1, max(1, n - 3)]))
    cases["chain50"] = package("chain50", nodes, 50, log2)
    for case, text in cases.items():
        with open(os.path.join(work, case + ".qlm"), "w") as f:
            f.write(text)
    return list(cases)


def timed(command, env):
    """Wall seconds and peak resident bytes of one run (the child's own maximum RSS)."""
    start = time.perf_counter()
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            sys.exit(f"peer_bench: {' '.join(command)} failed ({child.returncode}): {errors.read().decode()[-400:]}")
    return seconds, usage.ru_maxrss * 1024


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))
    reference = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    runs, size = int(os.environ.get("RUNS", "5")), int(os.environ.get("SIZE", "2048"))
    threads = os.environ.get("THREADS", str(os.cpu_count()))
    log2 = size.bit_length() - 1
    if 1 << log2 != size:
        sys.exit("peer_bench: SIZE must be a power of two")
    tool, peer = os.path.join(build, "bin", "tools", "vornik-graph"), os.path.join(build, "bench", "vips_peer")
    if not os.access(peer, os.X_OK):
        print("peer_bench: skipped: no vips_peer (libvips not installed, or built without -DVORNIK_BUILD_BENCH=ON)")
        return
    binaries = [("vornik", tool)] + ([("reference", os.path.join(reference, "bin", "tools", "vornik-graph"))] if reference else [])
    for _, binary in binaries:
        if not os.access(binary, os.X_OK):
            sys.exit(f"peer_bench: no {binary}")
    env = dict(os.environ, QUELM_ENGINE_THREADS=threads, VIPS_CONCURRENCY=threads)
    work = tempfile.mkdtemp(prefix="peer_bench.")
    try:
        os.makedirs(os.path.join(work, "resources"))
        for seed, name in enumerate(["a", "b"], start=1):
            subprocess.run([peer, "make", os.path.join(work, "resources", name + ".png"), str(size), str(seed)], check=True)
        cases = write_packages(work, log2)
        image = size * size * 4
        print(f"{size} x {size} RGBA8, {threads} threads, {runs} runs, load {os.getloadavg()[0]:.1f}")
        print("peak: the largest resident size of a run in MB, and vornik's in images of SIZE x SIZE RGBA8")
        header = f"{'case':10s} {'vornik s':>9s} {'libvips s':>9s} {'ratio':>6s} {'peak MB':>8s} {'vips MB':>8s} {'images':>6s}"
        print(header + (f" {'ref s':>7s} {'ref/vips':>8s} {'ref MB':>7s}" if reference else ""))
        for case in cases:
            a, b = (os.path.join(work, "resources", n + ".png") for n in ("a", "b"))
            out = os.path.join(work, "out", case)
            peer_command = [peer, case, a] + ([b] if case == "multiply" else []) + [os.path.join(work, case + ".png")]
            times = {name: [] for name, _ in binaries}
            times["libvips"] = []
            peaks = dict.fromkeys(times, 0)
            for _ in range(runs):
                for name, binary in binaries + [("libvips", None)]:
                    shutil.rmtree(out, ignore_errors=True)
                    command = peer_command if binary is None else [
                        binary, "render", os.path.join(work, case + ".qlm"), "--graph", case, "--od", out]
                    seconds, peak = timed(command, env)
                    times[name].append(seconds)
                    peaks[name] = max(peaks[name], peak)
            med = {name: statistics.median(values) for name, values in times.items()}
            line = (f"{case:10s} {med['vornik']:9.3f} {med['libvips']:9.3f} {med['vornik'] / med['libvips']:6.2f}"
                    f" {peaks['vornik'] / 1e6:8.0f} {peaks['libvips'] / 1e6:8.0f} {peaks['vornik'] / image:6.2f}")
            if reference:
                line += f" {med['reference']:7.3f} {med['reference'] / med['libvips']:8.2f} {peaks['reference'] / 1e6:7.0f}"
            print(line, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
