#!/usr/bin/env python3
"""Writes the records corpus: valid linked buffers and mutants of them.

The engine test replays every *.lnk here through the engine's buffer and record parsing;
each must be accepted or refused with status 3, never crash. Seeds are linked buffers made
by `vornik-graph cook` and `vornik-graph link` (native code and --programs) from packages of
tests/data/engine/; mutants change bytes of node records and the pieces behind the header
(where the record parsers read; header damage is covered by the header tests), with the
operations of tools/fuzz/mutate.py, so counts, offsets, references and modes go wrong.

Usage: make_corpus.py <seed.lnk>... [--per-seed N] [--rng R]   (writes into this folder)

The checked-in corpus was made from these packages (graph in brackets), each cooked with
`vornik-graph cook P --graph G -o G.qlam --deterministic --size 5 5` (basic_distance without
--size) and linked with `vornik-graph link G.qlam -o G.lnk` (and `--programs` for the .prog
seeds): blend, point_color, spatial_filters, fxmap_shapes [shapes] (+ prog), processors
(+ prog), svg_shapes, text_font: --per-seed 12 --rng 27; bitmap_resources: --per-seed 3
--rng 28; basic_distance: --per-seed 16 --rng 29; e2e/png_layouts (cooked with
`--carry-png-files` and without --size: its bitmaps carry their PNG files): --per-seed 12 --rng 30.
"""
import argparse
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tools", "fuzz"))
from mutate import INTERESTING, mutate  # noqa: E402

WORDS = [0, 1, 2, 3, 4, 7, 8, 15, 16, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF]


def header_end(data):
    """Offset of the first node record (the records follow the header)."""
    outputs = struct.unpack_from("<H", data, 2)[0]
    at = 4 + 12 * outputs
    nodes = struct.unpack_from("<I", data, at)[0]
    records = struct.unpack_from("<%dI" % nodes, data, at + 4) if nodes else ()
    return min(records) if records else len(data)


def mutate_body(data, rng):
    data = bytearray(data)
    start = header_end(data)
    if start >= len(data) - 4:
        return bytes(mutate(data, rng))
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(start, len(data) - 4)
        choice = rng.randrange(5)
        if choice == 0:
            data[at] ^= 1 << rng.randrange(8)
        elif choice == 1:
            struct.pack_into("<I", data, at & ~3, rng.choice(WORDS))
        elif choice == 2:
            value = rng.choice(INTERESTING)
            data[at:at + len(value)] = value
        elif choice == 3:
            data[at] = rng.randrange(256)
        else:
            del data[rng.randrange(start, len(data)):]
            break
    return bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("seeds", nargs="+")
    parser.add_argument("--per-seed", type=int, default=12)
    parser.add_argument("--rng", type=int, default=27)
    args = parser.parse_args()
    rng = random.Random(args.rng)
    for seed in args.seeds:
        name = os.path.splitext(os.path.basename(seed))[0]
        data = open(seed, "rb").read()
        with open(os.path.join(HERE, name + ".lnk"), "wb") as out:
            out.write(data)
        for n in range(args.per_seed):
            with open(os.path.join(HERE, "%s.m%02d.lnk" % (name, n)), "wb") as out:
                out.write(mutate_body(data, rng) if n % 4 else mutate(data, rng))


if __name__ == "__main__":
    main()
