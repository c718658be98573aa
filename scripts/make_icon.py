#!/usr/bin/env python3
"""Draws the program icon, corvelin/corvelin.ico: a gold printer with a checked sheet on a
dark rounded square, in the colours of the window. Standard library only; each size is
drawn from the shapes (4x4 samples per pixel), not scaled from a bigger picture.

    scripts/make_icon.py [OUTPUT]
"""
import struct
import sys
import zlib

DARK = (0x1B, 0x1E, 0x25)
EDGE = (0x3A, 0x33, 0x22)
GOLD = (0xD9, 0xAE, 0x4A)
GOLD_DEEP = (0xA8, 0x82, 0x2E)
PAPER = (0xF4, 0xEB, 0xD2)
SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)


def rounded(x, y, x0, y0, x1, y1, r):
    """Inside the rectangle (x0, y0)-(x1, y1) with corners of radius r."""
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(x, y, ax, ay, bx, by, w):
    """Within w/2 of the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2


def colour_at(x, y):
    """The colour at (x, y) in the unit square, or None outside the icon. Later shapes
    are drawn over earlier ones."""
    if not rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.2):
        return None
    colour = DARK
    if not rounded(x, y, 0.05, 0.05, 0.95, 0.95, 0.17):
        colour = EDGE
    if rounded(x, y, 0.30, 0.16, 0.70, 0.40, 0.03):  # sheet waiting at the top
        colour = GOLD_DEEP
    if rounded(x, y, 0.16, 0.34, 0.84, 0.66, 0.07):  # the printer's body
        colour = GOLD
    if rounded(x, y, 0.24, 0.56, 0.76, 0.61, 0.02):  # the output slot
        colour = DARK
    if rounded(x, y, 0.30, 0.58, 0.70, 0.86, 0.03):  # the printed sheet
        colour = PAPER
    if near_segment(x, y, 0.39, 0.72, 0.47, 0.79, 0.055) or near_segment(x, y, 0.47, 0.79, 0.61, 0.64, 0.055):
        colour = GOLD_DEEP  # the check mark: printing works again
    return colour


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is None:
                        continue
                    r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = samples * samples
            row += bytes((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bmp(size, rows):
    """A 32-bit DIB entry (bottom-up, BGRA) with its AND mask, for the small sizes that
    older shell code reads best uncompressed."""
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(v for i in range(0, len(row), 4) for v in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return info + pixels + b"\x00" * (mask_row * size)


def ico(sizes):
    images = []
    for size in sizes:
        rows = render(size)
        images.append((size, png(size, rows) if size >= 64 else bmp(size, rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "corvelin/corvelin.ico"
    with open(target, "wb") as f:
        f.write(ico(SIZES))
