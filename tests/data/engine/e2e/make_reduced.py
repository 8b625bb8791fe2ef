#!/usr/bin/env python3
"""Writes reduced.qlm and its PNG files: resources/reduced-rgba.png (4096 x 2048 RGBA8, alpha
varying), resources/reduced-rgb.png (1024 x 512 RGB8), resources/reduced-grey.png (1024 x 512
grey) and resources/reduced-grey_alpha.png (512 x 512 grey and alpha), read by graphs 2, 4 and
8 times smaller than the files, which the engine halves as it decodes them. Each row is a tile of 32
random texels over two rows, raised by one every two rows: every 2 x 2 block's sum takes every
remainder by 4 (each rounding of the halving), and Sub-filtered rows repeat, so the files stay
small."""
import os
import random
import struct
import zlib

out = os.path.dirname(os.path.abspath(__file__))
random.seed(113)


def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)


def png(width, height, channels):
    tile = [[bytes(random.randrange(256) for _ in range(channels)) for _ in range(32)] for _ in range(2)]
    raw = bytearray()
    for y in range(height):
        lift = y // 2
        row = b"".join(bytes((v + lift) & 0xff for v in tile[y % 2][x % 32]) for x in range(width))
        raw.append(1)
        raw += bytes((row[i] - (row[i - channels] if i >= channels else 0)) & 0xff for i in range(len(row)))
    colour = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def param(name, kind, value):
    return (f'<parameter><name v="{name}"/><paramValue><constantValue{kind} v="{value}"/>'
            f'</paramValue></parameter>')


def node(uid, kind, params, source=None, comptype=1):
    conns = (f'<connections><connection><identifier v="input1"/><connRef v="{source}"/>'
             f'<connRefOutput v="{source}1"/></connection></connections>' if source else '')
    return (f'<compNode><uid v="{uid}"/>{conns}<compOutputs><compOutput><uid v="{uid}1"/><comptype v="{comptype}"/>'
            f'</compOutput></compOutputs><compImplementation><compFilter><filter v="{kind}"/>'
            f'<parameters>{params}</parameters></compFilter></compImplementation></compNode>')


LEVELS = param("levelinlow", "Float4", "0.1 0.1 0.1 0.1") + param("levelinhigh", "Float4", "0.9 0.9 0.9 0.9")
FILES = {"rgba": (4096, 2048, 4), "rgb": (1024, 512, 3), "grey": (1024, 512, 1), "grey_alpha": (512, 512, 2)}
# graph: (file, size log2, the filter after the bitmap or None, the bitmap node's type: 1 colour, 2 grey)
GRAPHS = {"copy": ("rgba", "11 10", None, 1), "levels": ("rgba", "11 10", ("levels", LEVELS), 1),
          "blur": ("rgba", "11 10", ("blur", param("intensity", "Float1", "1")), 1), "eighth": ("rgba", "9 8", None, 1),
          "quarter_rgb": ("rgb", "8 7", ("levels", LEVELS), 1), "grey_copy": ("grey", "9 8", None, 2),
          "grey_levels": ("grey", "8 7", ("levels", LEVELS), 2), "grey_in_colour": ("grey", "8 7", None, 1),
          "grey_alpha_copy": ("grey_alpha", "7 7", None, 1)}
for name, (width, height, channels) in FILES.items():
    with open(os.path.join(out, "resources", f"reduced-{name}.png"), "wb") as f:
        f.write(png(width, height, channels))
resources = "".join(f'<resource><identifier v="{name}"/><uid v="{20 + i}"/><type v="bitmap"/><format v="png"/>'
                    f'<filepath v="resources/reduced-{name}.png"/></resource>' for i, name in enumerate(FILES))
graphs = ""
for i, (name, (file, size, filtered, comptype)) in enumerate(GRAPHS.items()):
    nodes = node(10, "bitmap", param("bitmapresourcepath", "String", "pkg:///" + file), comptype=comptype)
    last = 10
    if filtered:
        nodes += node(11, filtered[0], filtered[1], 10, comptype)
        last = 11
    nodes += (f'<compNode><uid v="900"/><connections><connection><identifier v="inputNodeOutput"/>'
              f'<connRef v="{last}"/><connRefOutput v="{last}1"/></connection></connections>'
              f'<compImplementation><compOutputBridge><output v="600"/></compOutputBridge>'
              f'</compImplementation></compNode>')
    graphs += (f'<graph><identifier v="{name}"/><uid v="{100 + i}"/><graphOutputs><graphoutput><identifier v="{name}"/>'
               f'<uid v="600"/><usages><usage><components v="RGBA"/><name v="{name}"/></usage></usages></graphoutput>'
               f'</graphOutputs><compNodes>{nodes}</compNodes><baseParameters>'
               + param("outputsize", "Int2", size).replace("<paramValue>", '<relativeTo v="0"/><paramValue>')
               + '</baseParameters><root/></graph>')
with open(os.path.join(out, "reduced.qlm"), "w") as f:
    f.write(f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="reduced"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{reduced}}"/><versionUID v="1"/><dependencies/><content>{resources}{graphs}</content></package>
''')
