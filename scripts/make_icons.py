#!/usr/bin/env python3
"""Draws the Quillo bundle icons into config/icons/: a rounded square with a
white "Q" whose tail is a quill stroke. Writes 32x32.png, 128x128.png,
128x128@2x.png, icon.png (512), icon.ico (PNG images 32, 16, 24, 48, 64,
256, in that order) and icon.icns (PNG entries). Standard library only."""
import math
import os
import struct
import sys
import zlib

BG_TOP = (0x6D, 0x5B, 0xF0)
BG_BOTTOM = (0x3F, 0x2F, 0xB8)
INK = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def coverage_square(u, v):
    """Rounded square with a small inset, in unit coordinates."""
    inset, r = 0.04, 0.22
    x = min(max(u, inset + r), 1 - inset - r)
    y = min(max(v, inset + r), 1 - inset - r)
    return (u - x) ** 2 + (v - y) ** 2 <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage_mark(u, v):
    """The Q ring and its quill tail."""
    d = math.hypot(u - 0.47, v - 0.46)
    if 0.19 <= d <= 0.27:
        return True
    # The tail: a stroke from the ring's lower right outwards, tapering.
    t = max(0.0, min(1.0, ((u - 0.55) * 0.7 + (v - 0.58) * 0.7) / (0.28 * 0.98)))
    width = 0.07 * (1 - t) + 0.015
    return segment_distance(u, v, 0.55, 0.58, 0.80, 0.83) <= width / 2


def render(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            bg = ink = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (x + (sx + 0.5) / SAMPLES) / size
                    v = (y + (sy + 0.5) / SAMPLES) / size
                    if coverage_square(u, v):
                        if coverage_mark(u, v):
                            ink += 1
                        else:
                            bg += 1
            n = SAMPLES * SAMPLES
            alpha = (bg + ink) / n
            t = y / max(1, size - 1)
            base = [BG_TOP[i] * (1 - t) + BG_BOTTOM[i] * t for i in range(3)]
            if bg + ink:
                f = ink / (bg + ink)
                rgb = [round(base[i] * (1 - f) + INK[i] * f) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return out + data


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "config", "icons")
    os.makedirs(out_dir, exist_ok=True)
    sizes = {s: png(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    files = {
        "32x32.png": sizes[32],
        "128x128.png": sizes[128],
        "128x128@2x.png": sizes[256],
        "icon.png": sizes[512],
        "icon.ico": ico([(s, sizes[s]) for s in (32, 16, 24, 48, 64, 256)]),
        "icon.icns": icns([(b"icp4", sizes[16]), (b"icp5", sizes[32]), (b"icp6", sizes[64]),
                           (b"ic07", sizes[128]), (b"ic08", sizes[256]), (b"ic09", sizes[512])]),
    }
    for name, blob in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    main()
