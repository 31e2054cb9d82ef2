#!/usr/bin/env python3
"""Writes the icon files and the resource script of the icon tests.

Pixel values follow formulas the test repeats, so the test knows each
image exactly:
  101: 32-bit with alpha, 16, 32 and 48 pixels: B = x*5, G = y*5, R = size,
       A = 255 on even columns, 64 on odd ones
  102: 32-bit, alpha all 0, 32 pixels: the same colours; the mask marks
       the right half transparent
  103: monochrome (1 bit), 32 pixels
Resource 104 is left out on purpose.
"""

import os
import struct
import sys


def bgra(size, x, y, alpha):
    return bytes((x * 5 % 256, y * 5 % 256, size % 256, alpha))


def image(size, bits, pixels, mask_rows):
    """A BITMAPINFOHEADER image as an icon file holds it: colour, then mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"\0\0\0\0\xff\xff\xff\0" if bits == 1 else b""
    return header + palette + pixels + b"".join(mask_rows)


def mask_row(size, transparent):
    """One bottom-up mask row, padded to 4 bytes: bit 1 = transparent."""
    bits = 0
    for x in range(size):
        bits = (bits << 1) | (1 if transparent(x) else 0)
    row = bits.to_bytes((size + 7) // 8, "big")
    return row + b"\0" * (-len(row) % 4)


def colour_image(size, alpha, transparent):
    rows = [b"".join(bgra(size, x, y, alpha(x)) for x in range(size)) for y in range(size)]
    pixels = b"".join(reversed(rows))  # bottom-up
    masks = [mask_row(size, transparent) for _ in range(size)]
    return image(size, 32, pixels, masks)


def mono_image(size):
    row = mask_row(size, lambda x: x % 2 == 0)
    return image(size, 1, row * size, [mask_row(size, lambda x: False)] * size)


def icon_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, bits, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 2 if bits == 1 else 0, 0, 1, bits,
                           len(blob), offset + len(data))
        data += blob
    return out + data


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    icons = {
        101: [(s, 32, colour_image(s, lambda x: 255 if x % 2 == 0 else 64, lambda x: False))
              for s in (16, 32, 48)],
        102: [(32, 32, colour_image(32, lambda x: 0, lambda x: x >= 16))],
        103: [(32, 1, mono_image(32))],
    }
    script = ""
    for number, images in icons.items():
        name = f"icon{number}.ico"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(icon_file(images))
        script += f'{number} ICON "{name}"\n'
    with open(os.path.join(folder, "test_icons.rc"), "w") as f:
        f.write(script)


if __name__ == "__main__":
    main()
