#!/usr/bin/env python3
"""Writes rows_alpha.qlm and its PNG files (resources/rows-rgba-*.png, 2048 x 1024 RGBA8, two
bands of the engine's): levels over a file whose alpha is 255 everywhere ("opaque") and over
one whose alpha varies ("alpha"). Neither file says beforehand that its alpha is opaque."""
import os
import struct
import zlib

out = os.path.dirname(os.path.abspath(__file__))
W, H = 2048, 1024


def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)


def png(alpha):
    # Rows in the Sub filter: the patterns step evenly along x, so the file stays small.
    raw = bytearray()
    for y in range(H):
        row = bytearray()
        for x in range(W):
            row += bytes(((x + 3 * y) & 0xff, y & 0xff, (2 * x + y) & 0xff, alpha(x, y)))
        raw.append(1)
        raw += bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xff for i in range(len(row)))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def param(name, kind, value):
    return (f'<parameter><name v="{name}"/><paramValue><constantValue{kind} v="{value}"/>'
            f'</paramValue></parameter>')


LEVELS = param("levelinlow", "Float4", "0.1 0.1 0.1 0.1") + param("levelinhigh", "Float4", "0.9 0.9 0.9 0.9")
CASES = [("opaque", lambda x, y: 255), ("alpha", lambda x, y: (x + y) & 0xff)]
resources, nodes, outputs = "", "", ""
for i, (name, alpha) in enumerate(CASES):
    with open(os.path.join(out, "resources", f"rows-rgba-{name}.png"), "wb") as f:
        f.write(png(alpha))
    bitmap, levels, output = 10 + 2 * i, 11 + 2 * i, 600 + i
    resources += (f'<resource><identifier v="{name}"/><uid v="{20 + i}"/><type v="bitmap"/><format v="png"/>'
                  f'<filepath v="resources/rows-rgba-{name}.png"/></resource>')
    outputs += (f'<graphoutput><identifier v="{name}"/><uid v="{output}"/><usages><usage><components v="RGBA"/>'
                f'<name v="{name}"/></usage></usages></graphoutput>')
    nodes += (f'<compNode><uid v="{bitmap}"/><compOutputs><compOutput><uid v="{bitmap}1"/><comptype v="1"/>'
              f'</compOutput></compOutputs><compImplementation><compFilter><filter v="bitmap"/><parameters>'
              f'{param("bitmapresourcepath", "String", "pkg:///" + name)}</parameters></compFilter>'
              f'</compImplementation></compNode>'
              f'<compNode><uid v="{levels}"/><connections><connection><identifier v="input1"/><connRef v="{bitmap}"/>'
              f'<connRefOutput v="{bitmap}1"/></connection></connections><compOutputs><compOutput>'
              f'<uid v="{levels}1"/><comptype v="1"/></compOutput></compOutputs><compImplementation><compFilter>'
              f'<filter v="levels"/><parameters>{LEVELS}</parameters></compFilter></compImplementation></compNode>'
              f'<compNode><uid v="{900 + i}"/><connections><connection><identifier v="inputNodeOutput"/>'
              f'<connRef v="{levels}"/><connRefOutput v="{levels}1"/></connection></connections>'
              f'<compImplementation><compOutputBridge><output v="{output}"/></compOutputBridge>'
              f'</compImplementation></compNode>')
with open(os.path.join(out, "rows_alpha.qlm"), "w") as f:
    f.write(f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="rows_alpha"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{rows_alpha}}"/><versionUID v="1"/><dependencies/><content>{resources}<graph><identifier v="rows_alpha"/><uid v="100"/>
<graphOutputs>{outputs}</graphOutputs>
<compNodes>{nodes}</compNodes>
<baseParameters>{param("outputsize", "Int2", "11 10").replace("<paramValue>", '<relativeTo v="0"/><paramValue>')}</baseParameters>
<root/></graph></content></package>
''')
