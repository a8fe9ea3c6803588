#!/usr/bin/env python3
"""Draws the program's icons and writes them next to this script.

The mark: a square tile with rounded corners that fills the canvas, a solid square
block and a gold right triangle. The light design (white tile with a pale grey rim,
navy block) is the default and the one every packaging icon shows; the dark design
(navy tile, white block) is the second variant image compiled into the program.

Only the standard library is used (zlib and struct), and the output is a pure
function of this file: running it again rewrites the same bytes.

    python3 icons/draw_icons.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Geometry on the 512 x 512 design grid (x to the right, y down, pixel edges at integers).
DESIGN = 512.0
TILE_RADIUS = 120.0
RIM_WIDTH = 3.0  # the light tile's rim; never thinner than one output pixel
BLOCK = (126.0, 221.0, 300.0, 395.0)  # left, top, right, bottom: pixels 126..299, 221..394
TRIANGLE = ((304.0, 208.0), (388.0, 208.0), (388.0, 124.0))  # right angle at (388, 208)

WHITE = (0xFF, 0xFF, 0xFF)
NAVY = (0x17, 0x29, 0x3B)
GOLD = (0xA9, 0x8A, 0x41)
RIM_GREY = (0xD6, 0xDB, 0xE2)

SAMPLES = 16  # supersampling grid per edge pixel: 256 coverage levels
HALF_DIAGONAL = math.sqrt(0.5)


# Signed distances (negative inside), in output pixels.

def rounded_square_distance(px, py, size, inset, radius):
    half = size / 2.0
    qx = abs(px - half) - (half - inset - radius)
    qy = abs(py - half) - (half - inset - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def box_distance(px, py, box):
    left, top, right, bottom = box
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    qx = abs(px - cx) - (right - left) / 2.0
    qy = abs(py - cy) - (bottom - top) / 2.0
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0)


def triangle_edges(points):
    """Inward-facing unit normals of a convex polygon as (nx, ny, offset) half-planes."""
    edges = []
    area2 = 0.0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        area2 += x0 * y1 - x1 * y0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        # Outward normal for the polygon's winding; distance = n . p - offset.
        nx, ny = (dy / length, -dx / length) if area2 > 0 else (-dy / length, dx / length)
        edges.append((nx, ny, nx * x0 + ny * y0))
    return edges


def polygon_bound(px, py, edges):
    # The largest half-plane distance: exact inside, a lower bound of the distance outside,
    # which is all the inside/outside/edge classification below needs.
    return max(nx * px + ny * py - offset for nx, ny, offset in edges)


class Shape:
    """A region given by a (bounding) signed distance; `box` limits where it is evaluated."""

    def __init__(self, distance, box):
        self.distance = distance
        self.box = box

    def coverage(self, x, y):
        left, top, right, bottom = self.box
        if x + 1 <= left or x >= right or y + 1 <= top or y >= bottom:
            return 0.0
        d = self.distance(x + 0.5, y + 0.5)
        if d <= -HALF_DIAGONAL:
            return 1.0
        if d >= HALF_DIAGONAL:
            return 0.0
        inside = 0
        step = 1.0 / SAMPLES
        for j in range(SAMPLES):
            sy = y + (j + 0.5) * step
            for i in range(SAMPLES):
                if self.distance(x + (i + 0.5) * step, sy) <= 0.0:
                    inside += 1
        return inside / (SAMPLES * SAMPLES)


def layers_for(variant, size):
    """The layers of one design at one output size, bottom first, as (colour, shape)."""
    scale = size / DESIGN
    full = (0.0, 0.0, float(size), float(size))
    radius = TILE_RADIUS * scale
    tile = Shape(lambda x, y: rounded_square_distance(x, y, size, 0.0, radius), full)
    block_box = tuple(v * scale for v in BLOCK)
    block = Shape(lambda x, y: box_distance(x, y, block_box), block_box)
    points = tuple((x * scale, y * scale) for x, y in TRIANGLE)
    edges = triangle_edges(points)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    triangle = Shape(lambda x, y: polygon_bound(x, y, edges), (min(xs), min(ys), max(xs), max(ys)))
    if variant == "light":
        rim = max(RIM_WIDTH * scale, 1.0)
        inner = Shape(lambda x, y: rounded_square_distance(x, y, size, rim, radius - rim), full)
        return [(RIM_GREY, tile), (WHITE, inner), (NAVY, block), (GOLD, triangle)]
    return [(NAVY, tile), (WHITE, block), (GOLD, triangle)]


def render(variant, size):
    """Straight-alpha RGBA rows (bytes) of one design at one size."""
    layers = layers_for(variant, size)
    rows = []
    for y in range(size):
        row = bytearray(size * 4)
        for x in range(size):
            # Source-over compositing with premultiplied colour.
            alpha = 0.0
            red = green = blue = 0.0
            for (r, g, b), shape in layers:
                a = shape.coverage(x, y)
                if a == 0.0:
                    continue
                keep = 1.0 - a
                red = r * a + red * keep
                green = g * a + green * keep
                blue = b * a + blue * keep
                alpha = a + alpha * keep
            a8 = int(alpha * 255.0 + 0.5)
            if a8:
                row[x * 4:x * 4 + 4] = bytes((
                    min(255, int(red / alpha + 0.5)),
                    min(255, int(green / alpha + 0.5)),
                    min(255, int(blue / alpha + 0.5)),
                    a8,
                ))
        rows.append(bytes(row))
    return rows


# PNG encoding.

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, previous):
    bpp = 4
    if kind == 0:
        return row
    out = bytearray(len(row))
    for i, value in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = previous[i]
        if kind == 1:
            predictor = left
        elif kind == 2:
            predictor = up
        elif kind == 3:
            predictor = (left + up) >> 1
        else:
            predictor = paeth(left, up, previous[i - bpp] if i >= bpp else 0)
        out[i] = (value - predictor) & 0xFF
    return bytes(out)


def filtered_variants(rows):
    """Candidate filtered streams: each filter type for every row, and a per-row choice."""
    zero = bytes(len(rows[0]))
    per_kind = {kind: [] for kind in range(5)}
    previous = zero
    for row in rows:
        for kind in range(5):
            per_kind[kind].append(filter_row(kind, row, previous))
        previous = row

    def cost(data):  # the usual heuristic: bytes as signed values, sum of magnitudes
        return sum(v if v < 128 else 256 - v for v in data)

    adaptive = []
    for index in range(len(rows)):
        best = min(range(5), key=lambda kind: (cost(per_kind[kind][index]), kind))
        adaptive.append(bytes((best,)) + per_kind[best][index])
    candidates = [adaptive]
    for kind in range(5):
        candidates.append([bytes((kind,)) + data for data in per_kind[kind]])
    return [b"".join(c) for c in candidates]


def compress_smallest(stream_candidates):
    best = None
    for raw in stream_candidates:
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
            data = packer.compress(raw) + packer.flush()
            if best is None or len(data) < len(best):
                best = data
    return best


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(rows):
    size = len(rows)
    # Width, height, bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    pixels = compress_smallest(filtered_variants(rows))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


# Containers.

def encode_icns(entries):
    """Apple icon container: 'icns', total length, then (type, length, PNG) entries, big-endian."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def encode_ico(entries):
    """Windows icon container with PNG-compressed images, little-endian; 256 is written as 0."""
    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(header) + 16 * len(entries)
    directory = b""
    for size, png in entries:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + directory + b"".join(png for _, png in entries)


def write(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    print(f"{name}: {len(data)} bytes")


def main():
    light = {}

    def light_png(size):
        if size not in light:
            light[size] = encode_png(render("light", size))
        return light[size]

    write("variant-light.png", light_png(512))
    write("variant-dark.png", encode_png(render("dark", 512)))
    write("32x32.png", light_png(32))
    write("128x128.png", light_png(128))
    write("128x128@2x.png", light_png(256))
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        write(f"hicolor/{size}.png", light_png(size))
    write("icon.icns", encode_icns([
        (b"icp4", light_png(16)),
        (b"icp5", light_png(32)),
        (b"ic11", light_png(32)),    # 16 at 2x
        (b"icp6", light_png(64)),
        (b"ic12", light_png(64)),    # 32 at 2x
        (b"ic07", light_png(128)),
        (b"ic13", light_png(256)),   # 128 at 2x
        (b"ic08", light_png(256)),
        (b"ic14", light_png(512)),   # 256 at 2x
        (b"ic09", light_png(512)),
        (b"ic10", light_png(1024)),  # 512 at 2x
    ]))
    write("icon.ico", encode_ico([(size, light_png(size)) for size in (16, 32, 48, 256)]))


if __name__ == "__main__":
    main()
