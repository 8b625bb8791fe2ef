#!/usr/bin/env python3
"""Three CPUs over one: the whole `vornik-graph render` process of peer_bench.py's graphs, PNG in
and PNG out, on three CPUs with three engine threads and on one CPU with one. Every round runs every
case, starting from another case each round, and each case's four runs (this build and a reference
build, each on three CPUs and on one) in another order. The CPUs are the first three this script
may use (pin it: `taskset -c 9-11`), one of them for the runs on one CPU. Prints per case the median
wall time of each run kind with its median user and system seconds, our three-CPU time over our
one-CPU time (the ratio of the medians, and in brackets the median of the rounds' ratios), the same
for the reference, and our time over the reference's on three CPUs and on one (medians of the
rounds' ratios); then the 1-minute load average after the rounds.

Usage: bench/peers/cpu_scaling.py [build folder] [reference build folder]
Environment: RUNS (rounds, default 40), SIZE (default 2048), INPUTS (as peer_bench.py's; default:
seeded noise), CASES (a comma-separated subset; default: the one-filter graphs and the copy; "small"
is levels at 16 x 16, the start alone).
"""
import itertools
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_bench  # noqa: E402  (the graphs and inputs)

CASES = ["levels", "copy", "curve", "blur", "hsl", "gradient", "multiply", "small"]


def timed(binary, folder, case, threads, cpus, out, size_limit):
    """Wall, user and system seconds of one render (peer_bench.py's command line); the child takes
    the CPUs from this process."""
    os.sched_setaffinity(0, cpus)
    env = dict(os.environ, QUELM_ENGINE_THREADS=str(threads))
    command = peer_bench.Side("vornik", binary, None, folder, size_limit).command(case, out)
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            errors.seek(0)
            sys.exit(f"cpu_scaling: {binary} render {case} failed: {errors.read().decode()[-400:]}")
    return seconds, usage.ru_utime, usage.ru_stime


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build"))
    reference = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    runs, size = int(os.environ.get("RUNS", "40")), int(os.environ.get("SIZE", "2048"))
    log2 = size.bit_length() - 1
    if 1 << log2 != size or size < 256:
        sys.exit("cpu_scaling: SIZE must be a power of two, at least 256")
    size_limit = log2 if log2 > 13 else None
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 3:
        sys.exit("cpu_scaling: needs three CPUs (taskset -c 9-11)")
    three, one = set(allowed[:3]), {allowed[0]}
    peer = os.path.join(build, "bench", "vips_peer")
    if not os.access(peer, os.X_OK):
        print("cpu_scaling: skipped: no vips_peer (built with -DVORNIK_BUILD_BENCH=ON and libvips)")
        return
    binaries = [("ours", os.path.join(build, "bin", "tools", "vornik-graph"))]
    if reference:
        binaries.append(("reference", os.path.join(reference, "bin", "tools", "vornik-graph")))
    kinds = [(name, binary, threads, cpus) for name, binary in binaries for threads, cpus in ((3, three), (1, one))]
    work = tempfile.mkdtemp(prefix="cpu_scaling.")
    try:
        full, small = os.path.join(work, "full"), os.path.join(work, "small")
        peer_bench.write_inputs(peer, os.path.join(full, "resources"), size, os.environ.get("INPUTS"))
        peer_bench.write_inputs(peer, os.path.join(small, "resources"), 16, None)
        peer_bench.write_packages(full, log2)
        peer_bench.write_packages(small, 4)
        cases = os.environ["CASES"].split(",") if os.environ.get("CASES") else CASES
        print(f"{size} x {size}; three CPUs {sorted(three)}, one CPU {sorted(one)}; {runs} rounds")
        print("ms: median wall (user / system) of each run kind; 3/1: three-CPU over one-CPU time, the ratio of"
              " the medians [the median of the rounds' ratios]; ours/ref: the median of the rounds' ratios")
        orders = list(itertools.permutations(range(len(kinds))))
        # Every round runs every case: the machine's state drifts over seconds, and a case whose
        # rounds ran back to back took it from those seconds alone (the copy's three CPUs over one
        # 0.565 in one series of 40 rounds, 0.700 in another of the same builds).
        places = {case: (small, "levels") if case == "small" else (full, case) for case in cases}
        times = {case: [[] for _ in kinds] for case in cases}
        outs = {case: [os.path.join(work, f"{case}-out{i}") for i in range(len(kinds))] for case in cases}
        for case in cases:
            folder, graph = places[case]
            for i, (_, binary, threads, cpus) in enumerate(kinds):
                os.makedirs(outs[case][i], exist_ok=True)
                timed(binary, folder, graph, threads, cpus, outs[case][i], size_limit)  # a warm-up of each
        for run in range(runs):
            for case in cases[run % len(cases):] + cases[:run % len(cases)]:
                folder, graph = places[case]
                for i in orders[(run * 7) % len(orders)]:
                    _, binary, threads, cpus = kinds[i]
                    times[case][i].append(timed(binary, folder, graph, threads, cpus, outs[case][i], size_limit))
        for case in cases:
            case_times = times[case]
            medians = [[statistics.median(t[k] for t in kind) * 1000 for k in range(3)] for kind in case_times]
            paired = lambda a, b: statistics.median(x[0] / y[0] for x, y in zip(case_times[a], case_times[b]))
            line = f"{case:9s}"
            for side in range(len(binaries)):
                a, b = 2 * side, 2 * side + 1
                line += (f" {binaries[side][0]} 3 CPUs {medians[a][0]:6.2f} ms ({medians[a][1]:5.1f} / {medians[a][2]:4.1f})"
                         f" 1 CPU {medians[b][0]:6.2f} ({medians[b][1]:5.1f} / {medians[b][2]:4.1f})"
                         f" 3/1 {medians[a][0] / medians[b][0]:.3f} [{paired(a, b):.3f}] |")
            if reference:
                line += f" ours/ref 3 CPUs {paired(0, 2):.3f} 1 CPU {paired(1, 3):.3f} |"
            print(line, flush=True)
        print(f"load {os.getloadavg()[0]:.1f} after the rounds")
    finally:
        os.sched_setaffinity(0, set(allowed))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
