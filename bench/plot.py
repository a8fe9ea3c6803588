"""A tiny line plotter that writes PNG with the standard library only (no fonts:
the axes are described in the report's text)."""
import math
import struct
import zlib

WIDTH, HEIGHT, MARGIN = 480, 320, 30


def _png(pixels):
    raw = b"".join(b"\0" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def log_log_plot(path, series):
    """series: list of (rgb, [(x, y), ...]) with x, y > 0; both axes logarithmic, one
    grey grid line per power of ten."""
    points = [p for _, line in series for p in line]
    xs = [math.log10(x) for x, _ in points]
    ys = [math.log10(y) for _, y in points]
    x0, x1 = math.floor(min(xs)), math.ceil(max(xs))
    y0, y1 = math.floor(min(ys)), math.ceil(max(ys))
    x1, y1 = max(x1, x0 + 1), max(y1, y0 + 1)
    pixels = [[255] * (WIDTH * 3) for _ in range(HEIGHT)]

    def put(px, py, rgb):
        if 0 <= px < WIDTH and 0 <= py < HEIGHT:
            pixels[py][px * 3:px * 3 + 3] = rgb

    def to_screen(x, y):
        sx = MARGIN + (math.log10(x) - x0) / (x1 - x0) * (WIDTH - 2 * MARGIN)
        sy = HEIGHT - MARGIN - (math.log10(y) - y0) / (y1 - y0) * (HEIGHT - 2 * MARGIN)
        return sx, sy

    for decade in range(x0, x1 + 1):
        sx, _ = to_screen(10 ** decade, 10 ** y0)
        for py in range(MARGIN, HEIGHT - MARGIN + 1):
            put(round(sx), py, (200, 200, 200))
    for decade in range(y0, y1 + 1):
        _, sy = to_screen(10 ** x0, 10 ** decade)
        for px in range(MARGIN, WIDTH - MARGIN + 1):
            put(px, round(sy), (200, 200, 200))
    for rgb, line in series:
        screen = [to_screen(x, y) for x, y in line]
        for (ax, ay), (bx, by) in zip(screen, screen[1:]):
            steps = int(max(abs(bx - ax), abs(by - ay))) + 1
            for i in range(steps + 1):
                t = i / steps
                cx, cy = round(ax + (bx - ax) * t), round(ay + (by - ay) * t)
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        put(cx + dx, cy + dy, rgb)
        for sx, sy in screen:
            for dx in range(-3, 4):
                for dy in range(-3, 4):
                    put(round(sx) + dx, round(sy) + dy, rgb)
    with open(path, "wb") as f:
        f.write(_png(pixels))
    return (x0, x1, y0, y1)
