#!/usr/bin/env python3
"""The alpha channel of an area of an 8-bit RGBA PNG (non-interlaced), read
with zlib and struct alone: a check of the explorer's copied alpha bytes
made apart from the program's own image reading.

usage: png_alpha.py FILE LEFT TOP WIDTH HEIGHT OUT
OUT gets one byte per pixel of the area, rows from the top."""
import struct
import sys
import zlib


def rows(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 6 and interlace == 0, "only 8-bit RGBA without interlace"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    previous, out = bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out.append(bytes(line))
        previous = line
    return out


def main():
    name, left, top, width, height, target = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    with open(name, "rb") as f:
        image = rows(f.read())
    alpha = bytearray()
    for y in range(top, top + height):
        for x in range(left, left + width):
            alpha.append(image[y][x * 4 + 3])
    with open(target, "wb") as f:
        f.write(alpha)


if __name__ == "__main__":
    main()
