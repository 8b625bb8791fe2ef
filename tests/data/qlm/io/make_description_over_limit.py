#!/usr/bin/env python3
"""Writes description-over-limit.qlmar (run it here; see README.md): a package archive whose one
assembly is a 16-byte head of content id 4242 and whose description is described.xml padded
with a comment to one byte more than the 256 MiB a description may have. The 7z container is
written by hand (signature header, LZMA2 streams, a plain header), one folder per member."""
import lzma
import struct
import zlib

LIMIT = 256 << 20
DICTIONARY_PROPERTY = 16  # LZMA2 dictionary of 1 MiB: (2 | p & 1) << (p // 2 + 11)


def number(value):
    """A 7z NUMBER: the first byte's leading ones count the little-endian bytes after it."""
    for extra in range(8):
        if value < 1 << (7 * (extra + 1)):
            high = value >> (8 * extra)
            first = (0xFF << (8 - extra)) & 0xFF | high
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    return b"\xff" + value.to_bytes(8, "little")


def write7z(path, members):
    packed = [lzma.compress(data, format=lzma.FORMAT_RAW,
                            filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 1 << 20, "preset": 6}])
              for _, data in members]
    count = len(members)
    header = b"\x01\x04"
    header += b"\x06" + number(0) + number(count) + b"\x09" + b"".join(number(len(p)) for p in packed) + b"\x00"
    header += b"\x07\x0b" + number(count) + b"\x00"
    # One coder: flags 0x21 (a 1-byte id with properties), the LZMA2 id 0x21, its property.
    header += b"".join(b"\x01" + b"\x21\x21" + number(1) + bytes([DICTIONARY_PROPERTY]) for _ in members)
    header += b"\x0c" + b"".join(number(len(data)) for _, data in members) + b"\x00"
    header += b"\x08\x0a\x01" + b"".join(struct.pack("<I", zlib.crc32(data)) for _, data in members) + b"\x00"
    header += b"\x00"
    names = b"\x00" + b"".join(name.encode("utf-16-le") + b"\x00\x00" for name, _ in members)
    header += b"\x05" + number(count) + b"\x11" + number(len(names)) + names + b"\x00"
    header += b"\x00"
    body = b"".join(packed)
    start = struct.pack("<QQI", len(body), len(header), zlib.crc32(header))
    with open(path, "wb") as out:
        out.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + body + header)


def main():
    assembly = b"QLAM" + bytes(8) + struct.pack("<I", 4242)
    described = open("described.xml", "rb").read()
    declaration = described.index(b"?>") + 2
    pad = LIMIT + 1 - len(described) - len(b"\n<!---->")
    description = described[:declaration] + b"\n<!--" + b" " * pad + b"-->" + described[declaration:]
    assert len(description) == LIMIT + 1
    write7z("description-over-limit.qlmar",
            [("assemblies/content/0/a.qlmasm", assembly), ("assemblies/content/0/a.xml", description)])


if __name__ == "__main__":
    main()
