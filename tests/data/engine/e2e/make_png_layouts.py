#!/usr/bin/env python3
"""Writes png_layouts.qlm and its PNG files (resources/png-*.png): one bitmap node per file at
8 x 8, each an output, grey nodes of the RGB and the grey file, and 16-bit levels of grey nodes
of four grey files that hold every 8-bit code. Rows use the five filters in turn and
the stream is split over two image data chunks."""
import os
import random
import struct
import zlib

out = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(7)
def param(name, kind, value):
    return (f'<parameter><name v="{name}"/><paramValue><constantValue{kind} v="{value}"/>'
            f'</paramValue></parameter>')


def bitmap_node(uid, resource, comptype):
    return (f'<compNode><uid v="{uid}"/><compOutputs><compOutput><uid v="{uid}1"/><comptype v="{comptype}"/></compOutput>'
            f'</compOutputs><compImplementation><compFilter><filter v="bitmap"/><parameters>'
            f'{param("bitmapresourcepath", "String", "pkg:///" + resource)}</parameters></compFilter>'
            f'</compImplementation></compNode>')


def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
def paeth(a, b, c):
    pp = a + b - c; pa, pb, pc = abs(pp - a), abs(pp - b), abs(pp - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
def png(w, h, ct, bd=8, rows=None, palette=None, interlace=0):
    ch = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ct]; bpp = ch * bd // 8
    raw = b''; prior = bytes(w * bpp)
    for y in range(h):
        row = rows[y]; f = y % 5; out_row = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0; b = prior[i]; c = prior[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            out_row.append((x - pred) & 0xff)
        raw += bytes([f]) + bytes(out_row); prior = row
    d = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, bd, ct, 0, 0, interlace))
    if palette: d += chunk(b'PLTE', palette)
    # Two image data chunks: the engine reads the stream across them.
    z = zlib.compress(raw, 9); half = len(z) // 2
    return d + chunk(b'IDAT', z[:half]) + chunk(b'IDAT', z[half:]) + chunk(b'IEND', b'')
def rows(w, h, n, alpha=None):
    r = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            px = [rng.randrange(256) if (x + y) % 3 else (x * 37 + y * 11) & 0xff for _ in range(n)]
            if alpha == 'opaque': px[-1] = 255
            row += bytes(px)
        r.append(bytes(row))
    return r
files = {
    'png-grey.png': png(8, 8, 0, rows=rows(8, 8, 1)),
    'png-grey-alpha.png': png(8, 8, 4, rows=rows(8, 8, 2)),
    'png-rgb.png': png(8, 8, 2, rows=rows(8, 8, 3)),
    'png-rgba.png': png(8, 8, 6, rows=rows(8, 8, 4)),
    'png-rgba-opaque.png': png(8, 8, 6, rows=rows(8, 8, 4, 'opaque')),
    'png-palette.png': png(8, 8, 3, rows=[bytes(rng.randrange(4) for _ in range(8)) for _ in range(8)], palette=bytes([0,0,0, 255,0,0, 0,255,0, 20,40,200])),
    'png-rgb16.png': png(8, 8, 2, bd=16, rows=rows(8, 8, 6)),
    'png-rgba-16x4.png': png(16, 4, 6, rows=rows(16, 4, 4)),
}
# Four grey files whose 256 pixels hold every 8-bit code once, each read by a grey node under
# default levels written with 16 bits: the engine's conversion of the file must give every code
# what the cook's decoding gives.
codes = list(range(256))
random.Random(11).shuffle(codes)
greyCodes = {f'png-grey-codes-{k}.png': png(8, 8, 0, rows=[bytes(codes[64 * k + 8 * y:64 * k + 8 * y + 8]) for y in range(8)])
             for k in range(4)}
for name, data in list(files.items()) + list(greyCodes.items()):
    open(os.path.join(out, 'resources', name), 'wb').write(data)
names = list(files)
# One output per bitmap node; nodes 9 and 10 are grey nodes of the RGB and the grey file.
nodes, outputs, bridges = [], [], []
greyNodes = [('png-rgb.png', 'png_rgb_grey_node'), ('png-grey.png', 'png_grey_grey_node')]
for i, (name, ident) in enumerate([(n, n[:-4].replace('-', '_')) for n in names] + greyNodes):
    uid = i + 1
    nodes.append(bitmap_node(uid, name[:-4], 2 if i >= len(names) else 1))
    outputs.append(f'<graphoutput><identifier v="{ident}"/><uid v="{600 + uid}"/><usages><usage><components v="RGBA"/><name v="{ident}"/></usage></usages></graphoutput>')
    bridges.append(f'<compNode><uid v="{9000 + uid}"/><connections><connection><identifier v="inputNodeOutput"/>'
                   f'<connRef v="{uid}"/><connRefOutput v="{uid}1"/></connection></connections><compImplementation>'
                   f'<compOutputBridge><output v="{600 + uid}"/></compOutputBridge></compImplementation></compNode>')
for k, name in enumerate(greyCodes):
    uid, levels, ident = 11 + k, 21 + k, name[:-4].replace('-', '_') + '_levels16'
    nodes.append(bitmap_node(uid, name[:-4], 2))
    nodes.append(f'<compNode><uid v="{levels}"/><connections><connection><identifier v="input1"/><connRef v="{uid}"/>'
                 f'<connRefOutput v="{uid}1"/></connection></connections><compOutputs><compOutput><uid v="{levels}1"/>'
                 f'<comptype v="2"/></compOutput></compOutputs><compImplementation><compFilter><filter v="levels"/>'
                 f'<parameters>{param("format", "Int1", "1")}</parameters></compFilter></compImplementation></compNode>')
    outputs.append(f'<graphoutput><identifier v="{ident}"/><uid v="{600 + levels}"/><usages><usage><components v="RGBA"/><name v="{ident}"/></usage></usages></graphoutput>')
    bridges.append(f'<compNode><uid v="{9000 + levels}"/><connections><connection><identifier v="inputNodeOutput"/>'
                   f'<connRef v="{levels}"/><connRefOutput v="{levels}1"/></connection></connections><compImplementation>'
                   f'<compOutputBridge><output v="{600 + levels}"/></compOutputBridge></compImplementation></compNode>')
resources = ''.join(f'<resource><identifier v="{n[:-4]}"/><uid v="{10 + i}"/><type v="bitmap"/><format v="png"/>'
                    f'<filepath v="resources/{n}"/></resource>' for i, n in enumerate(names + list(greyCodes)))
size = param("outputsize", "Int2", "3 3").replace("<paramValue>", '<relativeTo v="0"/><paramValue>')
text = f'''<?xml version="1.0" encoding="UTF-8"?>
<package><identifier v="png_layouts"/><formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/>
<fileUID v="{{png_layouts}}"/><versionUID v="1"/><dependencies/><content>{resources}<graph><identifier v="png_layouts"/><uid v="100"/>
<graphOutputs>{"".join(outputs)}</graphOutputs>
<compNodes>{"".join(nodes)}{"".join(bridges)}</compNodes>
<baseParameters>{size}</baseParameters>
<root/></graph></content></package>
'''
open(os.path.join(out, 'png_layouts.qlm'), 'w').write(text)
