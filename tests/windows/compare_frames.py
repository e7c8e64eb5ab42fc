#!/usr/bin/env python3
"""Compares a frame the Windows player read back (a 24-bit BMP) with the Linux offscreen render of
the same show time (a PNG from `showtool render`), pixel by pixel over the red, green and blue
channels.

    compare_frames.py WINDOWS.bmp LINUX.png MAX_MEAN MAX_FAR_SHARE [DIFF.ppm]

Prints the mean absolute difference per channel value (0-255) and the share of pixels whose
largest channel difference exceeds 48. Exits 1 when the sizes differ, the mean exceeds MAX_MEAN or
the share of far pixels exceeds MAX_FAR_SHARE (a fraction). The two GL drivers (WGL over Wine's
GLX and EGL, both on llvmpipe) and the two font rasterisers (GDI and FreeType) draw edges, text
and dithered blends a little differently, so a small mean stays; a wrong picture (another time,
a missing texture, a flipped or shifted frame) moves most pixels far.
"""
import struct
import sys
import zlib

FAR = 48


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits != 24:
        sys.exit(f"{path}: {bits}-bit BMP, expected 24")
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * row_bytes
        row = data[start:start + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(bytes(rgb))
    if height > 0:  # bottom row first
        rows.reverse()
    return width, abs(height), rows


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        sys.exit(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        if channels == 4:
            line = bytearray(line[j] for j in range(stride) if j % 4 != 3)
        rows.append(bytes(line))
    return width, height, rows


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    windows = read_bmp(sys.argv[1])
    linux = read_png(sys.argv[2])
    max_mean, max_far = float(sys.argv[3]), float(sys.argv[4])
    if windows[:2] != linux[:2]:
        print(f"sizes differ: {windows[0]} x {windows[1]} against {linux[0]} x {linux[1]}")
        return 1
    width, height = windows[:2]
    total, far = 0, 0
    diff_rows = []
    for a, b in zip(windows[2], linux[2]):
        d = bytes(abs(x - y) for x, y in zip(a, b))
        total += sum(d)
        far += sum(1 for i in range(0, len(d), 3) if max(d[i], d[i + 1], d[i + 2]) > FAR)
        diff_rows.append(d)
    mean = total / (width * height * 3)
    share = far / (width * height)
    print(f"mean difference {mean:.2f} of 255, {share * 100:.2f} % of pixels differ by more than {FAR}")
    if len(sys.argv) > 5:
        with open(sys.argv[5], "wb") as out:
            out.write(b"P6 %d %d 255\n" % (width, height) + b"".join(diff_rows))
    return 0 if mean <= max_mean and share <= max_far else 1


if __name__ == "__main__":
    sys.exit(main())
