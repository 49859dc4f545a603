#!/usr/bin/env python3
"""Draws the application mark (a receipt on a rounded square) as PNG files in icons/.

Run by hand when the mark changes; the PNGs are committed and compiled into the program.
Needs only the Python standard library.
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 256)
BACKGROUND = (0x1F, 0x6F, 0xEB)
PAPER = (0xFF, 0xFF, 0xFF)
INK = (0x1F, 0x6F, 0xEB)


def coverage(inside, x, y, samples=4):
    """Fraction of the pixel (x, y) that `inside` covers, by supersampling."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def rounded_square(size):
    radius = size * 0.22

    def inside(px, py):
        cx = min(max(px, radius), size - radius)
        cy = min(max(py, radius), size - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2

    return inside


def receipt(size):
    left, right = size * 0.28, size * 0.72
    top, bottom = size * 0.16, size * 0.84
    tooth = (right - left) / 4

    def inside(px, py):
        if not (left <= px <= right and top <= py <= bottom):
            return False
        # A zigzag tear along the bottom edge.
        phase = ((px - left) % tooth) / tooth
        depth = size * 0.06 * (1 - abs(2 * phase - 1))
        return py <= bottom - depth

    return inside


def lines(size):
    left, right = size * 0.36, size * 0.64
    rows = [(0.30, 0.64), (0.44, 0.64), (0.58, 0.54)]
    thickness = max(size * 0.05, 1.0)

    def inside(px, py):
        for top, end in rows:
            if left <= px <= size * end and size * top <= py <= size * top + thickness:
                return True
        return False

    return inside


def draw(size):
    shapes = [(rounded_square(size), BACKGROUND), (receipt(size), PAPER)]
    if size >= 24:
        shapes.append((lines(size), INK))
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            r, g, b, a = 0.0, 0.0, 0.0, 0.0
            for inside, colour in shapes:
                c = coverage(inside, x, y)
                if c == 0:
                    continue
                # "over" compositing with premultiplied sums
                r = colour[0] * c + r * (1 - c)
                g = colour[1] * c + g * (1 - c)
                b = colour[2] * c + b * (1 - c)
                a = c + a * (1 - c)
            if a > 0:
                row += bytes([round(r / a), round(g / a), round(b / a), round(a * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        (out / f"tabro-{size}.png").write_bytes(draw(size))


if __name__ == "__main__":
    main()
