#!/usr/bin/env python3
"""Whole-process distils of procedural and textured materials, against our interpreter.

Usage: taskset -c 0,1 bench/distil_bench.py [build] [reference build]
  RUNS (default 3) runs per side, taking turns; MATERIALS (default: all of bench/distil/
  bench_distil.qlm); TARGET (default ue4); REFERENCE_RUNS (default RUNS) for the reference;
  LARGE (default 8192, 0 for none) and LARGE_MATERIALS (default checker_gradient) for the
  large bakes.

Per material and side: the median run's wall, user and system seconds and its peak resident
MiB (`qlm-graph-distill`, ue4, 1024 x 1024 maps), the ratio of the wall times (ours over the
reference's) and whether both wrote the same bytes for every map. The reference is the same
build baking by its interpreter (VORNIK_BAKE_INTERPRETER=1), or the reference build given, so
that the ratio is against our own interpreter on the same machine in the same run; a map that
differs fails the run (exit 1) once every material is measured. Beside it, ours over the MDL SDK
distiller's time on materials of the same shapes (SDK_SECONDS, measured on the machine the
goals were set on; the SDK is not run here), and for the materials of large file textures
(`large_five`: five 4096² JPG maps, `huge_one`: one 8192² JPG, `diamond_plate`: two 4096² and
three 2048² JPGs, in bench/distil/bench_distil_large.mdl; the script writes the files through
ImageMagick's `convert`, and gives the module a root of its own) ours over its peak as well
(SDK_PEAK). Then each of
LARGE_MATERIALS is distilled once by ours at LARGE x LARGE (`--size`): its wall, user and
system seconds and peak, and the peak over its median 1024 x 1024 run's (at most 2 wanted:
maps go to their files a band of rows at a time). The load average is printed before and after.
"""

import os
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = pathlib.Path(__file__).resolve().parent
MATERIALS = ["worley", "perlin", "checker_gradient", "anisotropy", "coated_metal", "normal_texture",
             # the ::base functions with statement bodies
             "flake_cells", "flake_classic", "flake_bump", "tiles", "blend_ten", "blend_three", "projection",
             "perlin_octaves", "recolor", "worley_modes", "worley_mode_maps", "worley_bump", "flow_bump",
             # large file textures
             "large_five", "huge_one", "diamond_plate"]
# The SDK distiller's whole process at 1024², ue4, medians of 3 (no perlin figure): on three CPUs
# for the first five, on two for the rest (where materials of one shape were given a range of
# times, its low end). The worley modes and the worley bump were measured apart, 1.02 s and 0.42 s
# (the pairs of times that give the ratios 1.12 and 0.71 measured beside them); worley_modes holds
# both and is held to the lower.
SDK_SECONDS = {"worley": 1.35, "checker_gradient": 0.69, "anisotropy": 0.62, "coated_metal": 0.88,
               "normal_texture": 0.89, "flake_cells": 0.83, "flake_classic": 0.48, "flake_bump": 0.43,
               "tiles": 0.55, "blend_ten": 1.05, "blend_three": 0.94, "projection": 0.80, "perlin_octaves": 0.98,
               "recolor": 0.59, "worley_modes": 0.42, "worley_mode_maps": 1.02, "worley_bump": 0.42,
               "flow_bump": 0.65, "large_five": 1.42, "huge_one": 0.89, "diamond_plate": 1.87}
# The SDK distiller's peak resident MiB on the materials of large file textures (the same
# measurement as their times above, on two CPUs): five 4096² JPG maps, one 8192² JPG map, and the
# SDK example library's diamond plate (two 4096² and three 2048² JPG maps).
SDK_PEAK = {"large_five": 519, "huge_one": 463, "diamond_plate": 440}
# The JPG files of those materials (bench/distil/bench_distil_large.mdl), all written by the script
# when one of them is distilled: name, side, channels.
LARGE_TEXTURES = {
    "large_five": [("large_colour", 4096, 3), ("large_rough", 4096, 1), ("large_metal", 4096, 1),
                   ("large_normal", 4096, 3), ("large_mask", 4096, 1)],
    "huge_one": [("huge_colour", 8192, 3)],
    "diamond_plate": [("plate_colour", 4096, 3), ("plate_normal", 4096, 3), ("plate_rough", 2048, 1),
                      ("plate_metal", 2048, 1), ("plate_occlusion", 2048, 3)],
}


def write_png(path, side, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is pixel(x, y)."""
    rows = bytearray()
    for y in range(side):
        rows.append(0)
        for x in range(side):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    path.write_bytes(data)


def write_jpg(path, side, channels, seed):
    """A JPG (quality 90, through ImageMagick's convert) of a sheared pattern under noise, whose
    rows are sliced from two long byte strings and added as integers (no byte carries: each is
    below 128), so that a 8192² file takes seconds to make. The rows are piped as they are made:
    the script stays small, as the peak of the runs it starts counts the memory it held when it
    started them."""
    rng = random.Random(seed)
    width = side * channels
    pattern = bytes((i * 127 // width + (i * 37 >> 6)) & 127 for i in range(2 * width))
    noise = bytes(rng.getrandbits(4) for _ in range(2 * width))
    kind = "gray" if channels == 1 else "rgb"
    writer = subprocess.Popen(["convert", "-size", f"{side}x{side}", "-depth", "8", f"{kind}:-", "-quality", "90",
                               str(path)], stdin=subprocess.PIPE)
    for y in range(side):
        a = (y * 7 * channels) % width
        b = (y * 7919) % width
        row = int.from_bytes(pattern[a:a + width], "big") + int.from_bytes(noise[b:b + width], "big")
        writer.stdin.write(row.to_bytes(width, "big"))
    writer.stdin.close()
    if writer.wait() != 0:
        sys.exit(f"ERROR: convert could not write {path}")


def write_large_textures(folder):
    """Every file of the large materials' module: it compiles only with all of them there."""
    folder.mkdir(parents=True, exist_ok=True)
    for files in LARGE_TEXTURES.values():
        for name, side, channels in files:
            write_jpg(folder / f"{name}.jpg", side, channels, name)


def write_textures(folder):
    folder.mkdir(parents=True, exist_ok=True)
    side = 512
    write_png(folder / "colour.png", side, lambda x, y: ((x * 255) // side, (y * 255) // side, ((x ^ y) & 255)))
    write_png(folder / "rough.png", side, lambda x, y: ((x * y * 7) & 255,) * 3)
    write_png(folder / "mask.png", side, lambda x, y: ((255 if (x // 64 + y // 64) % 2 else 40),) * 3)
    write_png(folder / "normal.png", side, lambda x, y: (128 + (x % 32) - 16, 128 + (y % 32) - 16, 240))


def run(vornik, package, root, material, out, size=None, interpreted=False):
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    args = [str(vornik), "qlm-graph-distill", str(package), "--qlm-graph-url", material, "--mdl-root-dir", str(root),
            "--target", os.environ.get("TARGET", "ue4"), "--od", str(out)]
    if size:
        args += ["--size", str(size)]
    start = time.monotonic()
    env = dict(os.environ, VORNIK_BAKE_INTERPRETER="1" if interpreted else "0")
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"ERROR: {vornik} failed on '{material}' (exit {os.waitstatus_to_exitcode(status)})")
    return {"wall": wall, "user": usage.ru_utime, "sys": usage.ru_stime, "peak": usage.ru_maxrss / 1024.0}


def maps_of(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def median_run(runs):
    return sorted(runs, key=lambda r: r["wall"])[len(runs) // 2]


def describe(r):
    return f"{r['wall']:.2f} s (user {r['user']:.2f}, sys {r['sys']:.2f}) {r['peak']:.0f} MiB"


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    reference = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else build
    runs = int(os.environ.get("RUNS", "3"))
    reference_runs = int(os.environ.get("REFERENCE_RUNS", str(runs)))
    materials = os.environ.get("MATERIALS", " ".join(MATERIALS)).split()
    with tempfile.TemporaryDirectory(prefix="distil-bench-") as work:
        work = pathlib.Path(work)
        root = work / "mdl"
        root.mkdir()
        shutil.copy(HERE / "distil" / "bench_distil.mdl", root)
        write_textures(root / "textures")
        # The large materials' module in a root of its own: a root's modules are all loaded, and
        # naming a file reads it whole for its check, which the other materials' peaks would count.
        large_root = work / "mdl_large"
        if any(material in LARGE_TEXTURES for material in materials):
            large_root.mkdir()
            shutil.copy(HERE / "distil" / "bench_distil_large.mdl", large_root)
            write_large_textures(large_root / "textures")
        root_of = lambda material: large_root if material in LARGE_TEXTURES else root
        package = work / "bench_distil.qlm"
        shutil.copy(HERE / "distil" / "bench_distil.qlm", package)
        side = "its interpreter" if reference == build else str(reference)
        print(f"load {os.getloadavg()[0]:.1f}, runs {runs}, reference {side} ({reference_runs} runs)")
        medians = {}
        differing = []
        for material in materials:
            ours, theirs = [], []
            same = True
            for turn in range(max(runs, reference_runs)):
                if turn < runs:
                    ours.append(run(build / "bin" / "vornik", package, root_of(material), material, work / "ours"))
                if turn < reference_runs:
                    theirs.append(run(reference / "bin" / "vornik", package, root_of(material), material, work / "theirs",
                                      interpreted=reference == build))
                    same = same and maps_of(work / "ours") == maps_of(work / "theirs")
            if not same:
                differing.append(material)
            mine, ref = median_run(ours), median_run(theirs)
            medians[material] = mine
            sdk = f"{mine['wall'] / SDK_SECONDS[material]:.2f}" if material in SDK_SECONDS else "-"
            if material in SDK_PEAK:
                sdk += f", peak {mine['peak'] / SDK_PEAK[material]:.2f}"
            print(f"{material:18} ours {describe(mine)} | reference {describe(ref)}"
                  f" | ratio {mine['wall'] / ref['wall']:.3f}"
                  f" | SDK {sdk}"
                  f" | maps {'same bytes' if same else 'DIFFER'}", flush=True)
        large = int(os.environ.get("LARGE", "8192"))
        for material in os.environ.get("LARGE_MATERIALS", "checker_gradient").split() if large else []:
            big = run(build / "bin" / "vornik", package, root_of(material), material, work / "ours", large)
            line = f"{material:18} {large}x{large} ours {describe(big)}"
            if material in medians:
                line += f" | peak over 1024x1024 {big['peak'] / medians[material]['peak']:.2f}"
            print(line, flush=True)
        print(f"load {os.getloadavg()[0]:.1f}")
        if differing:
            sys.exit(f"ERROR: maps differ between the compiled bake and the reference: {', '.join(differing)}")


if __name__ == "__main__":
    main()
