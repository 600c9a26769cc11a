#!/usr/bin/env python3
"""Draws resources/icon.png: a rounded violet square with a white chat bubble
holding a "V". Pure Python (zlib + struct) so it runs anywhere."""
import math, struct, sys, zlib

S = 256

def inside_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def dist_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def pixel(x, y):
    if not inside_round_rect(x, y, 8, 8, 248, 248, 56):
        return (0, 0, 0, 0)
    t = (x + y) / (2 * S)
    bg = (int(124 + (64 - 124) * t), int(58 + (40 - 58) * t), int(237 + (180 - 237) * t), 255)
    bubble = inside_round_rect(x, y, 48, 56, 208, 176, 40)
    tail = 70 <= x <= 120 and 170 <= y <= 210 and (x - 70) >= (y - 170) * 1.1
    if bubble or tail:
        v = min(dist_to_segment(x, y, 92, 86, 128, 150), dist_to_segment(x, y, 164, 86, 128, 150))
        if v <= 11:
            return bg
        return (255, 255, 255, 255)
    return bg

def sample(x, y):
    # 2x2 supersampling for smooth edges
    acc = [0, 0, 0, 0]
    for dx in (0.25, 0.75):
        for dy in (0.25, 0.75):
            p = pixel(x + dx, y + dy)
            for i in range(4):
                acc[i] += p[i]
    return bytes(int(a / 4) for a in acc)

rows = b"".join(b"\x00" + b"".join(sample(x, y) for x in range(S)) for y in range(S))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", S, S, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
open(sys.argv[1] if len(sys.argv) > 1 else "resources/icon.png", "wb").write(png)
