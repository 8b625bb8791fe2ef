#!/usr/bin/env python3
# Writes the image fixtures of the codec corpora that show a fault or a layout: Targa and
# Radiance files in every layout our readers decode, palette PNGs of greys, a PNG whose image
# data zlib refuses, tiny files that declare huge images, and EXR files of one channel. Run it
# in this folder; the files
# land in fuzz/<suffix>/.
import os
import struct
import zlib


def put(folder, name, data):
    os.makedirs(os.path.join('fuzz', folder), exist_ok=True)
    with open(os.path.join('fuzz', folder, name), 'wb') as f:
        f.write(data)


def targa(name, kind, width, height, depth, pixels, descriptor=0, colour_map=None):
    first, length, map_depth, entries = colour_map or (0, 0, 0, b'')
    header = struct.pack('<BBBHHBHHHHBB', 0, 1 if colour_map else 0, kind, first, length, map_depth, 0, 0,
                         width, height, depth, descriptor)
    put('tga', name, header + entries + pixels)


def words16(values):
    return b''.join(struct.pack('<H', v) for v in values)


def write_targas():
    bgr = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90])
    targa('layout-bgr24.tga', 2, 3, 2, 24, bgr)
    targa('layout-bgr24-top-left.tga', 2, 3, 2, 24, bgr, descriptor=0x20)
    targa('layout-bgr24-right-to-left.tga', 2, 3, 2, 24, bgr, descriptor=0x10)
    bgra = bytes([0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255])
    targa('layout-bgra32.tga', 2, 3, 2, 32, bgra, descriptor=8)
    targa('layout-bgra32-opaque.tga', 2, 3, 2, 32, bytes([1, 2, 3, 255] * 6), descriptor=8)
    rgb555 = words16([0x7C00, 0x03E0, 0x001F, 0x9234, 0x7FFF, 0x0421])
    targa('layout-rgb16.tga', 2, 3, 2, 16, rgb555, descriptor=1)
    targa('layout-rgb15.tga', 2, 3, 2, 15, rgb555)
    targa('layout-grey8.tga', 3, 3, 2, 8, bytes([0, 50, 100, 150, 200, 255]))
    map24 = bytes(sum(([i * 10, i * 20, i * 30] for i in range(6)), []))
    targa('layout-mapped24.tga', 1, 3, 2, 8, bytes(range(6)), colour_map=(0, 6, 24, map24))
    targa('layout-mapped24-from-2.tga', 1, 3, 2, 8, bytes([2, 3, 4, 5, 2, 3]), colour_map=(2, 4, 24, map24[:12]))
    map32 = bytes(sum(([i * 10, i * 20, i * 30, 7 if i == 2 else 255] for i in range(6)), []))
    targa('layout-mapped32.tga', 1, 3, 2, 8, bytes(range(6)), descriptor=8, colour_map=(0, 6, 32, map32))
    ramp = bytes(sum(([i, i, i] for i in range(256)), []))
    targa('layout-mapped-grey-ramp.tga', 1, 3, 2, 8, bytes(range(6)), colour_map=(0, 256, 24, ramp))
    targa('layout-mapped16.tga', 1, 3, 2, 8, bytes([0, 1, 2, 3, 0, 1]),
          colour_map=(0, 4, 16, words16([0x7C00, 0x03E0, 0x001F, 0x7FFF])))
    targa('layout-rle-bgr24.tga', 10, 3, 2, 24, bytes([0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12]))
    targa('layout-rle-bgra32.tga', 10, 3, 2, 32,
          bytes([0x81, 1, 2, 3, 4, 0x03, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]), descriptor=8)
    targa('layout-rle-grey.tga', 11, 3, 2, 8, bytes([0x85, 77]))
    targa('layout-rle-mapped.tga', 9, 3, 2, 8, bytes([0x82, 1, 0x02, 3, 4, 5]), colour_map=(0, 6, 24, map24))
    # 15-bit run-length pixels, 5 x 38: eight packets that make up exactly the 190 pixels,
    # crossing rows, and end with the file. FreeImage's loader wrote past its buffer on such files.
    packets = b''
    for run, count in [(True, 30), (False, 6), (True, 30), (True, 30), (False, 6), (True, 30), (True, 30), (True, 28)]:
        if run:
            packets += bytes([0x80 | (count - 1)]) + struct.pack('<H', 0x1234 + count)
        else:
            packets += bytes([count - 1]) + words16([0x0100 * i + 7 for i in range(count)])
    targa('regression-rle15-packets-cross-rows.tga', 10, 5, 38, 15, packets)
    targa('regression-rle16-packets-cross-rows-top-left.tga', 10, 5, 38, 16, packets, descriptor=0x21)


def radiance(name, header, width, height, data):
    put('hdr', name, header + b'\n-Y %d +X %d\n' % (height, width) + data)


def write_radiance():
    rgbe = b'#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n'
    flat = bytes([128, 64, 32, 129, 0, 0, 0, 0, 255, 255, 255, 140, 1, 2, 3, 100, 50, 60, 70, 130, 200, 100, 0, 120])
    radiance('layout-flat.hdr', rgbe, 3, 2, flat)
    radiance('layout-flat-rgbe-exposure.hdr', b'#?RGBE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=2.0\n', 3, 2, flat)
    radiance('layout-flat-wide.hdr', rgbe, 10, 2, bytes([1, 2, 3, 130] * 20))
    lines = b''
    for y in range(2):
        lines += bytes([2, 2, 0, 10])
        for channel in range(4):
            values = [(x * 7 + channel * 13 + y * 3) % 256 for x in range(10)]
            if channel == 3:
                values = [128 + x % 3 for x in range(10)]
            lines += bytes([0x80 | 3, values[0]]) + bytes([7]) + bytes(values[3:])
    radiance('layout-run-length.hdr', rgbe, 10, 2, lines)
    # A comment line of exactly 256 bytes with its newline: FreeImage's header reader copied
    # it past its 256-byte buffer.
    radiance('regression-comment-line-256-bytes.hdr', b'#?RADIANCE\n#' + b'c' * 254 + b'\nFORMAT=32-bit_rle_rgbe\n',
             3, 2, flat)
    radiance('regression-xyze-pixels.hdr', b'#?RADIANCE\nFORMAT=32-bit_rle_xyze\n', 3, 2, flat)
    radiance('regression-cut-run-length-line.hdr', rgbe, 10, 2, lines[:30])


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def palette_png(name, width, height, greys, indices, alphas=None, image_data=None):
    rows = b''.join(b'\0' + bytes(indices[y * width:(y + 1) * width]) for y in range(height))
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
            + chunk(b'PLTE', b''.join(bytes([g, g, g]) for g in greys)))
    if alphas is not None:
        data += chunk(b'tRNS', bytes(alphas))
    data += chunk(b'IDAT', image_data or zlib.compress(rows)) + chunk(b'IEND', b'')
    put('png', name, data)


def write_pngs():
    every = list(range(256))
    # Palettes of greys: FreeImage reads one rising from black as 8-bit grey (opaque, whatever
    # its tRNS), one falling from white as opaque colour.
    palette_png('regression-grey-palette-ramp.png', 16, 16, every, every)
    palette_png('regression-grey-palette-ramp-trns.png', 16, 16, every, every, alphas=every)
    palette_png('regression-grey-palette-falling-trns.png', 16, 16, every[::-1], every, alphas=every)
    palette_png('grey-palette-short-ramp-trns.png', 2, 2, [0, 1, 2, 3], [0, 1, 2, 3], alphas=[0, 128])
    palette_png('grey-palette-one-falling-entry.png', 16, 16, [155 if i == 100 else i for i in every], every)
    palette_png('grey-palette-not-a-ramp.png', 2, 2, [0, 5, 2, 3], [0, 1, 2, 3], alphas=[9])
    # A fixed-Huffman block of two zero literals, then literal/length code 286 (distance 1):
    # zlib refuses the code, libdeflate takes it as a length of 258 and inflates the 260 bytes
    # of a 259 x 1 image.
    def fixed_code(symbol, base, first, length):
        code = base + symbol - first
        return [(code >> (length - 1 - i)) & 1 for i in range(length)]
    bits = [1, 1, 0] + fixed_code(0, 0x30, 0, 8) * 2 + fixed_code(286, 0xC0, 280, 8) + [0] * 5 + [0] * 7
    value = sum(bit << i for i, bit in enumerate(bits))
    stream = (b'\x78\x01' + value.to_bytes((len(bits) + 7) // 8, 'little')
              + struct.pack('>I', zlib.adler32(bytes(260))))
    palette_png('regression-invalid-deflate-code.png', 259, 1, [0, 255], [0] * 259, image_data=stream)


def write_huge_declarations():
    # A baseline JPEG declaring 16384 x 16384 grey pixels whose scan ends after a few bytes.
    table = bytes([0, 1] + [0] * 14 + [0])
    jpeg = (b'\xff\xd8' + b'\xff\xdb' + struct.pack('>H', 67) + b'\0' + bytes([1] * 64)
            + b'\xff\xc0' + struct.pack('>HBHHB', 11, 8, 16384, 16384, 1) + b'\x01\x11\x00'
            + b'\xff\xc4' + struct.pack('>H', 2 + len(table)) + table
            + b'\xff\xc4' + struct.pack('>H', 2 + len(table)) + b'\x10' + table[1:]
            + b'\xff\xda' + struct.pack('>HB', 8, 1) + b'\x01\x00\x00\x3f\x00' + b'\x00' * 16)
    put('jpg', 'regression-cut-scan-declares-16384.jpg', jpeg)
    # Lossless WebPs whose Huffman codes have one symbol each: every pixel costs no bits, the
    # files are whole and legal. 16384 x 13312 is over the decode budget; 13312 x 13312 is
    # within it (676 MiB of black), too large for the fuzz targets' lowered budget.
    put('webp', 'regression-lossless-declares-16384x13312.webp', one_colour_webp(16384, 13312))
    put('webp', 'regression-lossless-declares-13312x13312.webp', one_colour_webp(13312, 13312))
    put('webp', 'layout-lossless-one-colour-1024x1024.webp', one_colour_webp(1024, 1024))


def one_colour_webp(width, height):
    bits = []

    def emit(value, count):
        bits.extend((value >> i) & 1 for i in range(count))
    emit(0x2F, 8)
    emit(width - 1, 14)
    emit(height - 1, 14)
    emit(0, 1)
    emit(0, 3)
    emit(0, 1)  # no transform
    emit(0, 1)  # no colour cache
    emit(0, 1)  # no meta prefix codes
    for _ in range(5):
        emit(1, 1)  # simple code
        emit(0, 1)  # one symbol
        emit(0, 1)  # of one bit
        emit(0, 1)  # symbol 0
    payload = bytes(sum(bit << i for i, bit in enumerate(bits[at:at + 8])) for at in range(0, len(bits), 8))
    payload += b'\0' * (len(payload) % 2)
    webp = b'WEBP' + b'VP8L' + struct.pack('<I', len(payload)) + payload
    return b'RIFF' + struct.pack('<I', len(webp)) + webp


def one_channel_exr(channel, half, tiled, width=3, height=2, tile=2):
    """An uncompressed single-part EXR of one channel holding quarters 0.25, 0.5, ..."""
    def attribute(name, kind, value):
        return name.encode() + b'\0' + kind.encode() + b'\0' + struct.pack('<i', len(value)) + value
    kind = 1 if half else 2
    header = struct.pack('<ii', 20000630, 2 | (0x200 if tiled else 0))
    header += attribute('channels', 'chlist', channel.encode() + b'\0' + struct.pack('<iiii', kind, 0, 1, 1) + b'\0')
    header += attribute('compression', 'compression', b'\0')
    header += attribute('dataWindow', 'box2i', struct.pack('<4i', 0, 0, width - 1, height - 1))
    header += attribute('displayWindow', 'box2i', struct.pack('<4i', 0, 0, width - 1, height - 1))
    header += attribute('lineOrder', 'lineOrder', b'\0')
    header += attribute('pixelAspectRatio', 'float', struct.pack('<f', 1))
    header += attribute('screenWindowCenter', 'v2f', struct.pack('<2f', 0, 0))
    header += attribute('screenWindowWidth', 'float', struct.pack('<f', 1))
    if tiled:
        header += attribute('tiles', 'tiledesc', struct.pack('<IIB', tile, tile, 0))
    header += b'\0'

    def samples(x0, count, y):
        return struct.pack('<%d%s' % (count, 'e' if half else 'f'), *[(x + width * y + 1) * 0.25 for x in range(x0, x0 + count)])
    chunks = []
    if tiled:
        for ty in range(0, height, tile):
            for tx in range(0, width, tile):
                data = b''.join(samples(tx, min(tile, width - tx), y) for y in range(ty, min(height, ty + tile)))
                chunks.append(struct.pack('<4ii', tx // tile, ty // tile, 0, 0, len(data)) + data)
    else:
        for y in range(height):
            data = samples(0, width, y)
            chunks.append(struct.pack('<ii', y, len(data)) + data)
    offset = len(header) + 8 * len(chunks)
    table = b''
    for chunk in chunks:
        table += struct.pack('<Q', offset)
        offset += len(chunk)
    return header + table + b''.join(chunks)


def write_one_channel_exrs():
    put('exr', 'one-channel-r-float.exr', one_channel_exr('R', False, False))
    put('exr', 'one-channel-y-half-tiled.exr', one_channel_exr('Y', True, True))

write_targas()
write_radiance()
write_pngs()
write_huge_declarations()
write_one_channel_exrs()
