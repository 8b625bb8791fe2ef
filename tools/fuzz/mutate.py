#!/usr/bin/env python3
"""Mutation fuzzing of vornik's readers through the real program.

Each target names a seed file, the file name the mutant gets and the command line that
reads it. Every round mutates one seed (bit flips, byte runs, truncation, duplication,
splicing of "interesting" values), runs the program in a fresh folder with a time and
memory bound, and keeps the inputs that crash it (a signal, exit code 134 or above 128),
hang it (time bound) or make it write outside its output folder.

Usage: tools/fuzz/mutate.py --program build/bin/vornik --target mdl-archive --seconds 300
       tools/fuzz/mutate.py --list
Findings go to <findings>/<target>/ (default /tmp/vornik-fuzz).
"""
import argparse
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SEEDS = os.path.join(HERE, "seeds")

# name: (seed file in seeds/, file name of the mutant, arguments; {input} and {out} are filled in)
TARGETS = {
    "package-xml": ("package.qlm", "fuzz.qlm", ["qlm-pkg-export", "{input}", "--od", "{out}"]),
    "qlmar": ("package.qlmar", "fuzz.qlmar", ["qlm-pkg-export", "{input}", "--od", "{out}"]),
    "assembly": ("assembly.qlmasm", "fuzz.qlmasm", ["qlm-pkg-export", "{input}", "--od", "{out}"]),
    "assembly-description": ("assembly.xml", "fuzz.xml", ["qlm-pkg-export", "{dir}/fuzz.qlmasm", "--od", "{out}"]),
    "mdl-source": ("module.mdl", "root/fz/m.mdl",
                   ["module-info", "--mdl-root-dir", "{dir}/root", "--module-path", "::fz::m", "--od", "{out}"]),
    "mdl-archive-info": ("archive.mdr", "fz.mdr", ["archive-info", "{input}"]),
    "mdl-archive-extract": ("archive.mdr", "fz.mdr", ["archive-extract", "{input}", "--od", "{out}"]),
    "mdl-archive-root": ("archive.mdr", "root/fz.mdr", ["module-info", "--mdl-root-dir", "{dir}/root", "--od", "{out}"]),
}

INTERESTING = [b"\x00", b"\xff", b"\x7f", b"\x80", b"\xff\xff\xff\xff", b"\x00\x00\x00\x80", b"\xff\xff\xff\x7f",
               b"<", b">", b"\"", b"\\u", b"..", b"/", b"::", b"mdl ", b"99999999999", b"-1", b"1e308"]


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        choice = rng.randrange(7)
        if not data:
            data += rng.choice(INTERESTING)
            continue
        at = rng.randrange(len(data))
        if choice == 0:
            data[at] ^= 1 << rng.randrange(8)
        elif choice == 1:
            data[at] = rng.randrange(256)
        elif choice == 2:
            data[at:at] = rng.choice(INTERESTING)
        elif choice == 3:
            del data[at:at + rng.randint(1, 64)]
        elif choice == 4:
            end = min(len(data), at + rng.randint(1, 256))
            data[at:at] = data[at:end] * rng.randint(1, 64)
        elif choice == 5:
            data = data[:at]
        else:
            value = rng.choice(INTERESTING)
            data[at:at + len(value)] = value
    return bytes(data)


def limit_child(memory):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.setsid()
    return apply


def files_outside(folder, allowed):
    found = []
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            if not any(path.startswith(a) for a in allowed):
                found.append(path)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bin", "vornik"))
    parser.add_argument("--target", action="append", help="target name (repeatable; default: all)")
    parser.add_argument("--seconds", type=float, default=60, help="time per target")
    parser.add_argument("--timeout", type=float, default=20, help="time bound of one run")
    parser.add_argument("--memory-mb", type=int, default=4096, help="address-space bound of one run")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--findings", default=os.path.join(tempfile.gettempdir(), "vornik-fuzz"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(TARGETS)))
        return 0
    args.program = os.path.abspath(args.program)
    rng = random.Random(args.seed)
    environment = dict(os.environ, VK_ICD_FILENAMES="/nonexistent", QT_QPA_PLATFORM="offscreen")
    for target in args.target or sorted(TARGETS):
        seed_name, input_name, arguments = TARGETS[target]
        with open(os.path.join(SEEDS, seed_name), "rb") as seed_file:
            seed = seed_file.read()
        runs = crashes = hangs = escapes = 0
        slowest = 0.0
        findings = os.path.join(args.findings, target)
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            work = tempfile.mkdtemp(prefix="vornik-fuzz-")
            try:
                out = os.path.join(work, "out")
                # The description target pairs the mutant with an unchanged assembly.
                if target == "assembly-description":
                    shutil.copy(os.path.join(SEEDS, "assembly.qlmasm"), os.path.join(work, "fuzz.qlmasm"))
                if target == "assembly":
                    shutil.copy(os.path.join(SEEDS, "assembly.xml"), os.path.join(work, "fuzz.xml"))
                path = os.path.join(work, input_name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                data = mutate(seed, rng)
                with open(path, "wb") as mutant:
                    mutant.write(data)
                before = set(os.listdir(work))
                command = [args.program] + [a.format(input=path, out=out, dir=work) for a in arguments]
                started = time.monotonic()
                # Settings, caches and temporary files of the run go to a folder of their own.
                home = os.path.join(work, "home")
                os.makedirs(home)
                env = dict(environment, HOME=home, TMPDIR=home, XDG_CACHE_HOME=home, XDG_CONFIG_HOME=home,
                           XDG_DATA_HOME=home, XDG_STATE_HOME=home)
                try:
                    result = subprocess.run(command, cwd=work, env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, timeout=args.timeout,
                                            preexec_fn=limit_child(args.memory_mb << 20))
                    code = result.returncode
                except subprocess.TimeoutExpired:
                    code = None
                took = time.monotonic() - started
                slowest = max(slowest, took)
                runs += 1
                kind = None
                if code is None:
                    hangs += 1
                    kind = "hang"
                elif code < 0 or code >= 128 and code != 255:
                    crashes += 1
                    kind = "crash%d" % code
                else:
                    allowed = [os.path.join(work, name) for name in before] + [out, home, os.path.splitext(path)[0] + ".resources"]
                    written = [p for p in files_outside(work, allowed)]
                    if written:
                        escapes += 1
                        kind = "escape"
                if kind:
                    os.makedirs(findings, exist_ok=True)
                    keep = os.path.join(findings, "%s-%d-%s" % (kind, runs, os.path.basename(input_name)))
                    with open(keep, "wb") as kept:
                        kept.write(data)
            finally:
                shutil.rmtree(work, ignore_errors=True)
        print("%-22s runs %6d  crashes %d  hangs %d  escapes %d  slowest %.1f s" %
              (target, runs, crashes, hangs, escapes, slowest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
