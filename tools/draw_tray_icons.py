#!/usr/bin/env python3
"""Draws the two 32x32 tray icons (idle and awake) as RGBA PNGs.

The shapes are described geometrically and rendered with 8x8 supersampling, so the
edges are anti-aliased without any imaging library. Run it from the repository root:
    python3 tools/draw_tray_icons.py icons/
"""
import math
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 8  # per axis

GREY = (0x6B, 0x72, 0x80)
AMBER = (0xF5, 0x9E, 0x0B)
WHITE = (0xFF, 0xFF, 0xFF)
BROWN = (0x7C, 0x2D, 0x12)

CX = CY = SIZE / 2


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def stroke(points, width):
    half = width / 2
    segments = list(zip(points, points[1:]))

    def inside(x, y):
        return any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in segments)

    return inside


def closed_lid():
    # A lid line that sags in the middle: the shape of a shut eye.
    points = []
    for i in range(25):
        t = i / 24
        x = 7 + 18 * t
        y = 13.5 + 4.0 * math.sin(math.pi * t)
        points.append((x, y))
    return points


def idle_layers():
    lid = closed_lid()
    lashes = [
        stroke([(16, 17.5), (16, 23.5)], 2.0),        # middle: straight down, longest
        stroke([(11.5, 16.8), (9.5, 21.0)], 2.0),     # left: slants outward
        stroke([(20.5, 16.8), (22.5, 21.0)], 2.0),    # right: slants outward
    ]
    return [
        (GREY, disc(CX, CY, 15.5)),
        (WHITE, stroke(lid, 2.2)),
    ] + [(WHITE, lash) for lash in lashes]


def almond(half_width, half_height):
    # The intersection of two circles whose chords meet at the eye's corners.
    k = (half_width ** 2 - half_height ** 2) / (2 * half_height)
    r = half_height + k
    upper = disc(CX, CY + k, r)
    lower = disc(CX, CY - k, r)
    return lambda x, y: upper(x, y) and lower(x, y)


def awake_layers():
    return [
        (AMBER, disc(CX, CY, 15.5)),
        (WHITE, almond(11.0, 7.0)),
        (BROWN, disc(CX, CY, 4.2)),
    ]


def render(layers):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for c, inside in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = SAMPLES * SAMPLES
            if a == 0:
                row += bytes(4)
            else:
                # Colour averaged over the covered samples (straight alpha).
                row += bytes([round(r / a), round(g / a), round(b / a), round(255 * a / n)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "icons"
    for name, layers in (("tray-idle.png", idle_layers()), ("tray-awake.png", awake_layers())):
        with open(f"{out}/{name}", "wb") as f:
            f.write(png(render(layers)))


if __name__ == "__main__":
    main()
