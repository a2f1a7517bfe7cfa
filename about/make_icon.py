#!/usr/bin/env python3
"""Draws the product icon (about/ostrel.ico): a blue disc with a white play triangle and a red
"live" dot, at 16, 32 and 48 pixels, 32-bit colour with alpha. Run: python3 about/make_icon.py"""
import os
import struct

BLUE = (0x1F, 0x4E, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)
RED = (0xE0, 0x22, 0x22)


def pixel(x, y, n):
    """RGBA of the pixel centre (x, y) of an n x n icon; shapes are laid out on a unit square."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    # Live dot in the upper right corner, over everything.
    if (u - 0.80) ** 2 + (v - 0.20) ** 2 <= 0.14 ** 2:
        return RED + (255,)
    if (u - 0.5) ** 2 + (v - 0.5) ** 2 > 0.46 ** 2:
        return (0, 0, 0, 0)
    # Play triangle pointing right: apex (0.74, 0.5), base x = 0.36 from v 0.27 to 0.73.
    if 0.36 <= u <= 0.74 and abs(v - 0.5) <= (0.74 - u) / (0.74 - 0.36) * 0.23:
        return WHITE + (255,)
    return BLUE + (255,)


def image(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):  # bottom-up
        row = bytearray()
        mask = bytearray(mask_stride)
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
            if a == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    return header + b"".join(rows) + b"".join(mask_rows)


def main():
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ostrel.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
