#!/usr/bin/env python3
"""Writes reduced.qlm and its PNG files: resources/reduced-rgba.png (4096 x 2048 RGBA8, alpha
varying), resources/reduced-rgb.png (1024 x 512 RGB8), resources/reduced-grey.png (1024 x 512
grey) and resources/reduced-grey_alpha.png (512 x 512 grey and alpha), read by graphs 2, 4 and
8 times smaller than the files, which the engine halves as it decodes them; and
resources/reduced-odd_rgba.png (1000 x 1000 RGBA8, alpha varying) and reduced-odd_rgb.png (1000 x
300 RGB8), read by graphs of other ratios with either resize method, and the grey file halved with
the box filter and reduced by other ratios on its two axes, which the engine resizes as it decodes
them, each beside a twin of the same pixels with a byte after its image data's stream
(`_whole`), which the cook's PNG reader refuses and FreeImage decodes and resizes whole. Each row is a tile of 32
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


def with_byte_after_stream(file):
    """The file with one byte after the zlib stream of its one image data chunk."""
    at = file.index(b'IDAT') - 4
    length = struct.unpack('>I', file[at:at + 4])[0]
    data = file[at + 8:at + 8 + length] + b'\0'
    return file[:at] + chunk(b'IDAT', data) + file[at + 12 + length:]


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
FILES = {"rgba": (4096, 2048, 4), "rgb": (1024, 512, 3), "grey": (1024, 512, 1), "grey_alpha": (512, 512, 2),
         "odd_rgba": (1000, 1000, 4), "odd_rgb": (1000, 300, 3)}
TWINS = ["odd_rgba", "odd_rgb", "grey"]
# graph: (file, size log2, the filter after the bitmap or None, the bitmap node's type: 1 colour, 2 grey)
GRAPHS = {"copy": ("rgba", "11 10", None, 1), "levels": ("rgba", "11 10", ("levels", LEVELS), 1),
          "blur": ("rgba", "11 10", ("blur", param("intensity", "Float1", "1")), 1), "eighth": ("rgba", "9 8", None, 1),
          "quarter_rgb": ("rgb", "8 7", ("levels", LEVELS), 1), "grey_copy": ("grey", "9 8", None, 2),
          "grey_levels": ("grey", "8 7", ("levels", LEVELS), 2), "grey_in_colour": ("grey", "8 7", None, 1),
          "grey_alpha_copy": ("grey_alpha", "7 7", None, 1)}
# Other ratios and the box filter, resized as the file is read, each with its twin on the file's `_whole` twin:
# graph: (file, size log2, the filter after the bitmap or None, the resize method: 0 bilinear, 1 nearest, a box
# filter on a reduction, the bitmap node's type).
RESIZED = {"odd_bilinear": ("odd_rgba", "8 8", None, 0, 1), "odd_box": ("odd_rgba", "8 8", None, 1, 1),
           "odd_levels_box": ("odd_rgba", "9 7", ("levels", LEVELS), 1, 1),
           "odd_rgb_taller": ("odd_rgb", "8 9", None, 0, 1), "grey_half_box": ("grey", "9 8", None, 1, 2),
           "grey_odd_in_colour": ("grey", "8 8", None, 0, 1)}
for name, (file, size, filtered, method, comptype) in list(RESIZED.items()):
    RESIZED[name + "_whole"] = (file + "_whole", size, filtered, method, comptype)
for name, (width, height, channels) in FILES.items():
    file = png(width, height, channels)
    with open(os.path.join(out, "resources", f"reduced-{name}.png"), "wb") as f:
        f.write(file)
    if name in TWINS:
        with open(os.path.join(out, "resources", f"reduced-{name}_whole.png"), "wb") as f:
            f.write(with_byte_after_stream(file))
FILES.update({name + "_whole": FILES[name] for name in TWINS})
resources = "".join(f'<resource><identifier v="{name}"/><uid v="{20 + i}"/><type v="bitmap"/><format v="png"/>'
                    f'<filepath v="resources/reduced-{name}.png"/></resource>' for i, name in enumerate(FILES))
graphs = ""
GRAPHS.update({name: (file, size, filtered, comptype, method)
               for name, (file, size, filtered, method, comptype) in RESIZED.items()})
for i, (name, (file, size, filtered, comptype, *method)) in enumerate(GRAPHS.items()):
    resize = param("resizemethod", "Int1", method[0]) if method else ""
    nodes = node(10, "bitmap", param("bitmapresourcepath", "String", "pkg:///" + file) + resize, comptype=comptype)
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
