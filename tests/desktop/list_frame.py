#!/usr/bin/env python3
"""How much of each side of the device list's frame is drawn on the screen.

  list_frame.py SCREEN.xwd WINDOW_X WINDOW_Y SCALE LEFT TOP WIDTH HEIGHT

SCREEN.xwd is an Xvfb framebuffer (-fbdir); WINDOW_X/Y the window's place
on the screen in device pixels; LEFT TOP WIDTH HEIGHT the list's rectangle
in the window, in the window's own (unscaled) pixels, and SCALE the device
pixels per unscaled pixel.  Prints "left F", "top F", "right F" and
"bottom F": for each side, the share of the pixels along it (corners left
out) that have a frame-coloured pixel within two device pixels of the
side's place.
"""
import math
import struct
import sys


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, bits_per_pixel, bytes_per_line = fields[0], fields[11], fields[12]
    byte_order, colours = fields[7], fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"unsupported XWD: {bits_per_pixel} bits per pixel")
    start = header_size + colours * 12
    order = "little" if byte_order == 0 else "big"

    def pixel(x, y):
        value = int.from_bytes(data[start + y * bytes_per_line + x * 4:][:4], order)
        return (value >> 16) & 255, (value >> 8) & 255, value & 255

    return pixel


def main():
    path = sys.argv[1]
    wx, wy = int(sys.argv[2]), int(sys.argv[3])
    scale = float(sys.argv[4])
    left, top, width, height = (int(v) for v in sys.argv[5:9])
    pixel = read_xwd(path)
    # The frame is a grey line; the window's background, the rows and the
    # headings are all much lighter.
    dark = lambda x, y: max(pixel(x, y)) < 215
    x0, y0 = wx + left * scale, wy + top * scale
    x1, y1 = wx + (left + width) * scale, wy + (top + height) * scale
    near = lambda edge: range(math.floor(edge) - 2, math.ceil(edge) + 2)
    along_y = range(math.ceil(y0) + 4, math.floor(y1) - 4)
    along_x = range(math.ceil(x0) + 4, math.floor(x1) - 4)
    share = lambda hits, total: sum(hits) / len(total)
    print("left", share((any(dark(x, y) for x in near(x0)) for y in along_y), along_y))
    print("top", share((any(dark(x, y) for y in near(y0)) for x in along_x), along_x))
    print("right", share((any(dark(x, y) for x in near(x1)) for y in along_y), along_y))
    print("bottom", share((any(dark(x, y) for y in near(y1)) for x in along_x), along_x))


main()
