#!/usr/bin/env python3
"""Draws Kestrel's icon (a kestrel in flight over three devices) as a 128 x 128 PNG.

Run from this folder to regenerate kestrel.png; the program ships that file as its icon 128.
"""
import struct
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_square(x, y):
    inset, radius = 4, 22
    cx = min(max(x, inset + radius), SIZE - inset - radius)
    cy = min(max(y, inset + radius), SIZE - inset - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(points, x, y):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def inside_ellipse(cx, cy, rx, ry, x, y):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def mirrored(points):
    return [(SIZE - x, y) for x, y in points]


LEFT_WING = [(60, 52), (30, 40), (10, 40), (4, 46), (26, 56), (58, 68)]
RIGHT_WING = mirrored(LEFT_WING)
LEFT_TIP = [(30, 40), (10, 40), (4, 46), (18, 50)]
RIGHT_TIP = mirrored(LEFT_TIP)
TAIL = [(58, 78), (70, 78), (76, 98), (52, 98)]
BEAK = [(61, 30), (67, 30), (64, 25)]
DEVICES = [(28, 106, 46, 116), (55, 106, 73, 116), (82, 106, 100, 116)]

RUST = (224, 123, 46)
DARK_RUST = (150, 72, 30)
HEAD = (198, 101, 42)
BEAK_COLOUR = (60, 44, 30)
DEVICE = (214, 230, 245)


def colour_at(x, y):
    """The colour at a point, or None outside the icon."""
    if not rounded_square(x, y):
        return None
    for left, top, right, bottom in DEVICES:
        if left <= x <= right and top <= y <= bottom:
            return DEVICE
    if inside_polygon(BEAK, x, y):
        return BEAK_COLOUR
    if inside_ellipse(64, 36, 7, 7, x, y):
        return HEAD
    if inside_polygon(LEFT_TIP, x, y) or inside_polygon(RIGHT_TIP, x, y):
        return DARK_RUST
    if (inside_ellipse(64, 60, 8, 24, x, y) or inside_polygon(LEFT_WING, x, y)
            or inside_polygon(RIGHT_WING, x, y) or inside_polygon(TAIL, x, y)):
        return RUST
    shade = y / SIZE
    return (int(28 + 20 * shade), int(52 + 40 * shade), int(92 + 60 * shade))


def pixel(px, py):
    red = green = blue = alpha = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if colour is not None:
                red, green, blue, alpha = red + colour[0], green + colour[1], blue + colour[2], alpha + 1
    if alpha == 0:
        return bytes(4)
    return bytes((red // alpha, green // alpha, blue // alpha, alpha * 255 // SAMPLES ** 2))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    rows = [b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
    with open("kestrel.png", "wb") as out:
        out.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
