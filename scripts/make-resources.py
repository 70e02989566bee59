#!/usr/bin/env python3
"""Makes the pictures in resources/: the waiting spinner wait.gif and the application icon
(icons/twinlex.svg and icons/twinlex-<size>.png). Standard library only.

    scripts/make-resources.py            write the files
    scripts/make-resources.py --check    exit 1 if a committed file differs from what this makes

The outputs are committed; run this after changing it. PNGs are compared by their pixels in
--check, because zlib versions may compress the same pixels differently.
"""

import argparse
import math
import struct
import sys
import zlib
from pathlib import Path

RESOURCES = Path(__file__).resolve().parent.parent / "resources"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

# ---------------------------------------------------------------------------------------------
# The waiting picture: eight dots on a circle, a bright head running clockwise with a fading
# tail. Transparent outside the dots; edge pixels are blended towards the progress window's gray
# (GIF transparency is all or nothing).

GIF_SIZE = 24
GIF_FRAMES = 8
GIF_DELAY_CS = 10  # hundredths of a second per frame
WINDOW_GRAY = 128


def spinner_frame(frame):
    """Pixel gray levels (None = transparent) of one frame, row by row."""
    centre = (GIF_SIZE - 1) / 2
    ring, dot = 8.0, 2.3
    dots = []
    for i in range(GIF_FRAMES):
        angle = 2 * math.pi * i / GIF_FRAMES - math.pi / 2
        age = (frame - i) % GIF_FRAMES  # 0 = head
        level = (255, 222, 196, 176, 162)[age] if age < 5 else 152
        dots.append((centre + ring * math.cos(angle), centre + ring * math.sin(angle), level))
    samples = 4
    pixels = []
    for y in range(GIF_SIZE):
        for x in range(GIF_SIZE):
            cover, level = 0, WINDOW_GRAY
            for dx, dy, lv in dots:
                if abs(x - dx) > dot + 1 or abs(y - dy) > dot + 1:
                    continue
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        px = x + (sx + 0.5) / samples - 0.5
                        py = y + (sy + 0.5) / samples - 0.5
                        if (px - dx) ** 2 + (py - dy) ** 2 <= dot * dot:
                            hits += 1
                if hits:
                    cover, level = hits / (samples * samples), lv
            if cover < 0.2:
                pixels.append(None)
            else:
                pixels.append(round(WINDOW_GRAY + (level - WINDOW_GRAY) * cover))
    return pixels


def lzw_encode(indices, min_code_size):
    """GIF-flavoured LZW: variable code width from min_code_size + 1 up to 12 bits, LSB first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    acc = nbits = 0
    width = min_code_size + 1
    next_code = end + 1
    table = {}

    def put(code):
        nonlocal acc, nbits, width
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
        # The decoder widens once the next free code no longer fits.
        if next_code >= (1 << width) and width < 12:
            width += 1

    put(clear)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix, k)
        if key in table:
            prefix = table[key]
            continue
        put(prefix)
        if next_code >= 4095:
            put(clear)
            table.clear()
            next_code = end + 1
            width = min_code_size + 1
        else:
            table[key] = next_code
            next_code += 1
        prefix = k
    put(prefix)
    put(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def make_gif():
    frames = [spinner_frame(f) for f in range(GIF_FRAMES)]
    levels = sorted({p for frame in frames for p in frame if p is not None})
    palette = [WINDOW_GRAY] + levels  # index 0 is the transparent one
    assert len(palette) <= 256
    index_of = {lv: i + 1 for i, lv in enumerate(levels)}
    table = bytearray()
    for i in range(256):
        g = palette[i] if i < len(palette) else 0
        table += bytes((g, g, g))

    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", GIF_SIZE, GIF_SIZE, 0xF7, 0, 0)  # 256-colour global table
    out += table
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for frame in frames:
        # Graphic control: restore to background after the frame, index 0 transparent.
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", (2 << 2) | 1, GIF_DELAY_CS, 0, 0)
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, GIF_SIZE, GIF_SIZE, 0)
        data = lzw_encode([0 if p is None else index_of[p] for p in frame], 8)
        out.append(8)
        for start in range(0, len(data), 255):
            chunk = data[start:start + 255]
            out.append(len(chunk))
            out += chunk
        out.append(0)
    out.append(0x3B)
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# The icon: two overlapping sheets of lines, blue and orange; their overlap (the items found in
# both) is green. Drawn in a 256-unit box, written as SVG and rasterised for each PNG size.

BLUE, ORANGE, GREEN, WHITE = (0x2F, 0x6D, 0xB5), (0xE8, 0x8A, 0x1E), (0x3F, 0xA3, 0x4D), (0xFF,) * 3
# On a 16-unit grid, so edges fall on pixel borders at 16, 32, 64, 128 and 256 pixels.
SHEET_1 = (16, 32, 144, 192, 16)  # x, y, w, h, corner radius
SHEET_2 = (96, 32, 144, 192, 16)
LINE_ROWS = (72, 104, 136, 168)
LINE_HEIGHT = 16


def icon_shapes(detail):
    """Painter's-order shapes: (kind, params, rgb). `detail` adds the lines and the equals sign."""
    shapes = [("rrect", SHEET_1, BLUE), ("rrect", SHEET_2, ORANGE), ("both", (SHEET_1, SHEET_2), GREEN)]
    if detail:
        r = LINE_HEIGHT / 2
        for i, y in enumerate(LINE_ROWS):
            short = 16 if i % 2 else 0
            shapes.append(("rrect", (32, y, 48 - short, LINE_HEIGHT, r), WHITE))
            shapes.append(("rrect", (176 + short, y, 48 - short, LINE_HEIGHT, r), WHITE))
        for y in (104, 136):
            shapes.append(("rrect", (112, y, 32, LINE_HEIGHT, r), WHITE))
    return shapes


def inside_rrect(px, py, rect):
    x, y, w, h, r = rect
    if px < x or px > x + w or py < y or py > y + h:
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def bounds(kind, params):
    rects = params if kind == "both" else (params,)
    if kind == "both":
        return (max(r[0] for r in rects), max(r[1] for r in rects),
                min(r[0] + r[2] for r in rects), min(r[1] + r[3] for r in rects))
    x, y, w, h, _ = params
    return x, y, x + w, y + h


def render_icon(size):
    """RGBA rows of the icon at `size` pixels, by supersampling each pixel."""
    shapes = icon_shapes(detail=size >= 32)
    samples = 8 if size <= 32 else 4 if size <= 64 else 2
    scale = 256 / size
    offsets = [((i + 0.5) / samples) for i in range(samples)]
    # Premultiplied accumulation per pixel: r, g, b, a summed over samples.
    acc = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    n = samples * samples
    for kind, params, rgb in shapes:
        x0, y0, x1, y1 = bounds(kind, params)
        px0, py0 = max(0, int(x0 / scale)), max(0, int(y0 / scale))
        px1, py1 = min(size, int(math.ceil(x1 / scale)) + 1), min(size, int(math.ceil(y1 / scale)) + 1)
        for y in range(py0, py1):
            for x in range(px0, px1):
                hits = 0
                for oy in offsets:
                    uy = (y + oy) * scale
                    for ox in offsets:
                        ux = (x + ox) * scale
                        if kind == "both":
                            hit = all(inside_rrect(ux, uy, r) for r in params)
                        else:
                            hit = inside_rrect(ux, uy, params)
                        hits += hit
                if not hits:
                    continue
                a = hits / n
                p = acc[y * size + x]
                for c in range(3):
                    p[c] = rgb[c] / 255 * a + p[c] * (1 - a)
                p[3] = a + p[3] * (1 - a)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r, g, b, a = acc[y * size + x]
            if a <= 0:
                row += b"\0\0\0\0"
            else:
                row += bytes((round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)))
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """The decompressed IDAT of a PNG written by png_bytes (for --check)."""
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return data[8:33], zlib.decompress(idat)


def make_svg():
    def rrect(params, rgb, extra=""):
        x, y, w, h, r = params
        return (f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{r:g}" '
                f'fill="#{rgb[0]:02x}{rgb[1]:02x}{rgb[2]:02x}"{extra}/>\n')
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           '<!-- Made by scripts/make-resources.py; edit that, not this. -->\n',
           '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n',
           '  <defs><clipPath id="sheet1">\n  ', rrect(SHEET_1, BLUE), '  </clipPath></defs>\n']
    for kind, params, rgb in icon_shapes(detail=True):
        if kind == "both":
            out.append(rrect(params[1], rgb, ' clip-path="url(#sheet1)"'))
        else:
            out.append(rrect(params, rgb))
    out.append("</svg>\n")
    return "".join(out).encode()


# ---------------------------------------------------------------------------------------------

def outputs():
    """(path, bytes, is_png) of every file this script makes."""
    yield RESOURCES / "wait.gif", make_gif(), False
    yield RESOURCES / "icons" / "twinlex.svg", make_svg(), False
    for size in ICON_SIZES:
        yield RESOURCES / "icons" / f"twinlex-{size}.png", png_bytes(render_icon(size), size), True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = []
    for path, data, is_png in outputs():
        if args.check:
            try:
                old = path.read_bytes()
                same = png_pixels(old) == png_pixels(data) if is_png else old == data
            except (OSError, zlib.error, struct.error):
                same = False
            if not same:
                stale.append(path)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            print(f"wrote {path.relative_to(RESOURCES.parent)} ({len(data)} bytes)")
    for path in stale:
        print(f"out of date: {path.relative_to(RESOURCES.parent)} (run {Path(__file__).name})",
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
