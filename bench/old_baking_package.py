#!/usr/bin/env python3
"""Writes a package of the 1.1.0.20173 format whose bitmap resources each keep their baking
options as one Base64 value of a Qt data stream (a map of about 5.8 KB, 7.7 KB of Base64), as
packages of that time stored them. Every format updater from 1.1.0.20174 on reads the package:
with COPIES resources of that kind the whole chain shows what it costs per resource.

Usage: old_baking_package.py <package.qlm> [--copies 800]
"""
import argparse
import base64
import struct


def qstring(text):
    data = text.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def variant_string(text):
    return struct.pack(">IB", 10, 0) + qstring(text)  # QVariant of a QString (Qt 5 type id 10)


def baking_options():
    """Stream version 19, then a map of converter settings, about 5.8 KB."""
    entries = []
    for converter in range(1, 5):
        for prop in range(1, 9):
            key = f"bakingresourcemodel/converters/{converter}/properties/{prop}/value"
            entries.append((key, f"BakerMeshConverterGLMap.Property{prop}"))
    entries.sort()
    body = struct.pack(">II", 19, len(entries))
    for key, value in entries:
        body += qstring(key) + variant_string(value)
    return base64.b64encode(body).decode("ascii")


def resource(index, value):
    return (f'  <resource><identifier v="baked{index}"/><uid v="{1000 + index}"/><type v="bitmap"/>'
            f'<format v="png"/><filepath v="baked{index}.png"/><options><option><name v="BakingResourceOptions"/>'
            f'<value v="{value}"/></option></options></resource>\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--copies", type=int, default=800)
    args = parser.parse_args()
    value = baking_options()
    with open(args.package, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<package>\n <identifier v="old_baking"/>\n'
                  ' <formatVersion v="1.1.0.20173"/>\n <updaterVersion v="1.1.0.20173"/>\n'
                  ' <fileUID v="{5c1f0d2a-0000-4000-8000-00000000b0b0}"/>\n <versionUID v="1"/>\n'
                  ' <dependencies/>\n <content>\n')
        for index in range(args.copies):
            out.write(resource(index, value))
        out.write(' </content>\n</package>\n')


if __name__ == "__main__":
    main()
