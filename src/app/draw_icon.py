#!/usr/bin/env python3
"""Writes the Windows program's icon file, drawn at build time as the Linux program draws its
own at start-up: the board in small, a cream plate with three by three slot panels, the first
one running. Plain Python, so the build needs nothing more.
    draw_icon.py OUTPUT.ico
"""

import struct
import sys

FRAME = (0x8C, 0x7B, 0x5E)
CREAM = (255, 251, 240)
IDLE_EDGE, IDLE = (0x70, 0x70, 0x70), (0xD0, 0xD0, 0xD0)
RUNNING_EDGE, RUNNING = (0x1F, 0x6F, 0x6F), (0x5F, 0xD3, 0xD3)
HAND = (0x1F, 0x4F, 0x4F)


def draw(size):
    """Rows of (r, g, b, a) from the top, size by size."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def box(left, top, right, bottom, edge, fill, corner):
        for y in range(top, bottom):
            for x in range(left, right):
                # Corners cut off diagonally: rounded enough at these sizes.
                dx = min(x - left, right - 1 - x)
                dy = min(y - top, bottom - 1 - y)
                if dx + dy < corner:
                    continue
                on_edge = dx == 0 or dy == 0 or dx + dy == corner
                pixels[y][x] = (edge if on_edge else fill) + (255,)

    box(0, 0, size, size, FRAME, CREAM, max(1, size // 8))
    margin, gap = round(size * 0.16), max(1, round(size * 0.06))
    tile = (size - 2 * margin - 2 * gap) // 3
    for n in range(9):
        left = margin + (n % 3) * (tile + gap)
        top = margin + (n // 3) * (tile + gap)
        running = n == 0
        box(left, top, left + tile, top + tile, RUNNING_EDGE if running else IDLE_EDGE,
            RUNNING if running else IDLE, 1 if tile > 4 else 0)
        if running and size >= 32:
            # A clock hand on the running panel.
            cx, cy = left + tile // 2, top + tile // 2
            for k in range(round(tile * 0.32)):
                pixels[cy - k][cx] = HAND + (255,)
            for k in range(round(tile * 0.25)):
                pixels[cy][cx + k] = HAND + (255,)
    return pixels


def icon_image(size):
    """One image of an icon file: a bottom-up 32-bit bitmap, then its one-bit mask."""
    pixels = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def icon_file(sizes=(16, 24, 32, 48)):
    images = [icon_image(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file())
