#!/usr/bin/env python3
"""Draws the program icon (a white Z on a violet rounded square) in the seven sizes of the icon
group and writes them as one .ico file with PNG entries: python3 make_icon.py app_icon.ico"""
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
VIOLET = (0x7B, 0x61, 0xF5)
SAMPLES = 4

BARS = [((0.27, 0.25), (0.73, 0.25), (0.73, 0.37), (0.27, 0.37)),
        ((0.27, 0.63), (0.73, 0.63), (0.73, 0.75), (0.27, 0.75)),
        ((0.58, 0.37), (0.73, 0.37), (0.42, 0.63), (0.27, 0.63))]


def inside_polygon(x, y, polygon):
    sign = 0
    for i, (ax, ay) in enumerate(polygon):
        bx, by = polygon[(i + 1) % len(polygon)]
        cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if cross != 0:
            if sign and (cross > 0) != (sign > 0):
                return False
            sign = cross
    return True


def inside_rounded_square(x, y, radius=0.2):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and 0 <= x <= 1 and 0 <= y <= 1


def pixels(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            cover = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y):
                        cover += 1
                        if any(inside_polygon(x, y, bar) for bar in BARS):
                            white += 1
            if cover == 0:
                row += bytes(4)
                continue
            mix = white / cover
            colour = [round(c + (255 - c) * mix) for c in VIOLET]
            row += bytes(colour + [round(255 * cover / SAMPLES ** 2)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels(size), 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        edge = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as file:
        file.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
