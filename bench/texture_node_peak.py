#!/usr/bin/env python3
"""The peak of an MDLE export whose MDL graph hands a 16384 x 16384 RGBA package bitmap (PNG,
Targa or TIFF) through a texture node to a compositing graph (tests/data/e2e/qlm_instances,
graph `surface_material`), against a reference build in the same interleaved rounds: per format
and side the median wall, user and system seconds, the largest resident size, the exit code and
the refusal line when the decode budget refuses the bitmap, and whether both sides' MDLE files
are the same bytes when both export.

Usage: bench/texture_node_peak.py [build] [reference build]   (RUNS, default 3; FORMATS, default
png,tga,tif; SIDE, default 16384). Pin it: taskset -c 10-13.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "data", "e2e", "qlm_instances")


def pixel(x, y):
    return bytes(((x * 7 + y) & 255, (x * 3) & 255, (y >> 6) & 255, 255))


def write_png(path, side):
    # Rows of 64 repeating texels, the Sub filter: a few MB.
    row = b"".join(pixel(x % 64, 0) for x in range(side))
    raw = zlib.compressobj(9)
    with open(path, "wb") as f:
        def chunk(kind, body):
            f.write(struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
        f.write(b"\x89PNG\r\n\x1a\n")
        chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
        data = b"".join(raw.compress(b"\0" + row) for _ in range(side)) + raw.flush()
        chunk(b"IDAT", data)
        chunk(b"IEND", b"")


def write_tga(path, side):
    # Run-length packets of 128 texels: 10 MB.
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 32, 8 | 0x20))
        for y in range(side):
            f.write(b"".join(bytes([0xFF]) + pixel(r, y) for r in range(side // 128)))


def write_tif(path, side):
    # Uncompressed, one strip: 1 GiB.
    tags = [(256, 4, 1, side), (257, 4, 1, side), (258, 3, 4, 0), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 0),
            (277, 3, 1, 4), (278, 4, 1, side), (279, 4, 1, side * side * 4), (284, 3, 1, 1), (338, 3, 1, 2)]
    bits_at = 8 + 2 + len(tags) * 12 + 4
    pixels_at = bits_at + 8
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(tags)))
        for tag, kind, count, value in tags:
            value = bits_at if tag == 258 else pixels_at if tag == 273 else value
            f.write(struct.pack("<HHII", tag, kind, count, value))
        f.write(struct.pack("<I", 0) + struct.pack("<4H", 8, 8, 8, 8))
        row = b"".join(pixel(x, 0) for x in range(side))
        for _ in range(side):
            f.write(row)


WRITERS = {"png": write_png, "tga": write_tga, "tif": write_tif}


def run(binary, package, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    child = subprocess.Popen([binary, "qlm-graph-export-mdle", package, "--mdl-root-dir", os.path.join(os.path.dirname(package), "mdl"),
                              "--qlm-graph-url", "surface_material", "--od", out],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = child.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    refusal = next((line for line in output.splitlines() if "over the budget" in line), "")
    return (time.perf_counter() - start, usage.ru_utime, usage.ru_stime, usage.ru_maxrss * 1024,
            os.waitstatus_to_exitcode(status), refusal)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
    sides = [("vornik", os.path.join(build, "bin", "vornik"))]
    if len(sys.argv) > 2:
        sides.append(("reference", os.path.join(os.path.abspath(sys.argv[2]), "bin", "vornik")))
    runs, side = int(os.environ.get("RUNS", "3")), int(os.environ.get("SIDE", "16384"))
    work = tempfile.mkdtemp(prefix="texture_node_peak.")
    try:
        root = os.path.join(work, "qlm_instances")
        shutil.copytree(FIXTURES, root)
        text = open(os.path.join(root, "instances.qlm")).read()
        print(f"{side} x {side} RGBA through a texture node, {runs} runs, CPUs {sorted(os.sched_getaffinity(0))}")
        print(f"{'format':6s} {'side':9s} {'wall s':>7s} {'user':>6s} {'sys':>6s} {'peak MB':>8s} {'exit':>4s} {'load':>5s}  refusal")
        for fmt in os.environ.get("FORMATS", "png,tga,tif").split(","):
            bitmap = os.path.join(root, "maps", "pattern." + fmt)
            WRITERS[fmt](bitmap, side)
            package = os.path.join(root, f"instances_{fmt}.qlm")
            with open(package, "w") as f:
                f.write(text.replace('<format v="png"/><filepath v="maps/pattern.png"/>',
                                     f'<format v="{fmt}"/><filepath v="maps/pattern.{fmt}"/>'))
            results = {name: [] for name, _ in sides}
            for i in range(runs):
                for name, binary in (sides if i % 2 == 0 else sides[::-1]):
                    results[name].append(run(binary, package, os.path.join(work, "out-" + name)))
            for name, _ in sides:
                r = results[name]
                print(f"{fmt:6s} {name:9s} {statistics.median(x[0] for x in r):7.2f} {statistics.median(x[1] for x in r):6.2f}"
                      f" {statistics.median(x[2] for x in r):6.2f} {max(x[3] for x in r) / 1e6:8.0f} {r[-1][4]:4d}"
                      f" {os.getloadavg()[0]:5.1f}  {r[-1][5]}", flush=True)
            outputs = [os.path.join(work, "out-" + name, f"instances_{fmt}_surface_material.mdle") for name, _ in sides]
            if len(outputs) == 2 and all(os.path.exists(p) for p in outputs):
                same = open(outputs[0], "rb").read() == open(outputs[1], "rb").read()
                print(f"{fmt:6s} MDLE {'same' if same else 'DIFF'}")
            os.remove(bitmap)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
