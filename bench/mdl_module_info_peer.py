#!/usr/bin/env python3
"""`vornik module-info` against the conforming compiler on public MDL libraries.

Every module of each library folder below CORPUS (default ../shared/corpus/mdl, one root per
folder) is described by `vornik module-info` and compiled by `mdlc` (../shared/mdl-reference),
RUNS times each (default 5), the two taking turns, each run a whole process as a user starts it.
Per module it prints the median wall seconds of each and their ratio, ours over mdlc's (at most
0.85 wanted), and at the end the ratio of the summed medians and the 1-minute load average.
A module either side refuses is named with its exit status. Pin it: `taskset -c 3`.

Usage: bench/mdl_module_info_peer.py [build folder (default: build)]
"""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build')
vornik = os.path.join(build, 'bin', 'vornik')
shared = os.path.join(here, '..', '..', 'shared')
mdlc = os.path.join(shared, 'mdl-reference', 'bin', 'mdlc')
corpus = os.environ.get('CORPUS', os.path.join(shared, 'corpus', 'mdl'))
runs = int(os.environ.get('RUNS', '5'))
for program in (vornik, mdlc):
    if not os.access(program, os.X_OK):
        sys.exit(f'mdl_module_info_peer: no {program}')


def timed(command):
    start = time.perf_counter()
    status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def modules(root):
    for path in sorted(glob.glob(os.path.join(root, '**', '*.mdl'), recursive=True)):
        yield '::' + '::'.join(os.path.relpath(path, root)[:-len('.mdl')].split(os.sep))


totals = [0.0, 0.0]
with tempfile.TemporaryDirectory() as out:
    for root in sorted(glob.glob(os.path.join(corpus, '*'))):
        for module in modules(root):
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(timed([vornik, 'module-info', '--mdl-root-dir', root, '--module-path', module,
                                   '--od', out]))
                theirs.append(timed([mdlc, '-p', root, module]))
            medians = [statistics.median(t for t, _ in side) for side in (ours, theirs)]
            totals = [a + b for a, b in zip(totals, medians)]
            refused = ''.join(f'  {name} exit {side[0][1]}' for name, side in (('vornik', ours), ('mdlc', theirs))
                              if side[0][1] != 0)
            print(f'{os.path.basename(root):20} {module:30} vornik {medians[0]:.3f} s  mdlc {medians[1]:.3f} s'
                  f'  ratio {medians[0] / medians[1]:.2f}{refused}', flush=True)
print(f'all modules: vornik {totals[0]:.2f} s  mdlc {totals[1]:.2f} s  ratio {totals[0] / totals[1]:.2f}'
      f'  load {os.getloadavg()[0]:.1f}')
