#!/usr/bin/python3
"""Finds text that did not render in a picture of a window: the empty boxes
that a font draws for a character it has no glyph for (its missing glyph), as
Wine draws them for a Chinese character that no font of the prefix gives.

    missing_glyphs.py PICTURE...
        prints each box found ("PICTURE: missing glyph at X,Y, W x H") and
        ends with 1 when there is one, else 0

A missing glyph is drawn as the outline of an upright rectangle: a line one
pixel wide all round, the inside empty. What is searched for is that shape at
the sizes of a dialog's text (3 to 10 pixels wide, taller than wide by at
least 3, 7 to 16 tall), dark on a light ground, with the rows just above and
below it light: no letter or ideograph of the dialog fonts draws one (a
rounded letter has light corners, 口 is square, a light letter on a dark
title bar has dark rows round it). Boxes side by side may touch, as a run of
them does.

The picture is read through ImageMagick (as gray, 8 bits).
"""

import subprocess
import sys

# Darker than this (of 255) is ink.
INK = 128
WIDTHS = range(3, 11)
HEIGHTS = range(7, 17)


def read_gray(path):
    """(width, height, rows of 0..255) of the picture at PATH."""
    data = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "pgm:-"],
                          capture_output=True, check=True, timeout=60).stdout
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    magic, width, height, top = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P5" or top != 255:
        raise ValueError(f"{path}: not an 8-bit gray picture")
    pixels = data[i + 1:i + 1 + width * height]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def boxes(width, height, rows):
    """The missing-glyph boxes in the picture: (x, y, w, h) each."""
    ink = [[v < INK for v in row] for row in rows]
    found = []
    for y in range(1, height - 1):
        line = ink[y]
        for x in range(width):
            if not line[x]:
                continue
            for w in WIDTHS:
                if x + w > width or not all(line[x:x + w]):
                    break
                for h in HEIGHTS:
                    if y + h >= height:
                        break
                    if is_box(ink, x, y, w, h):
                        found.append((x, y, w, h))
    return found


def is_box(ink, x, y, w, h):
    if h < w + 3:
        return False
    bottom = y + h - 1
    if not all(ink[bottom][x:x + w]):
        return False
    for yy in range(y + 1, bottom):
        row = ink[yy]
        if not (row[x] and row[x + w - 1]) or any(row[x + 1:x + w - 1]):
            return False
    # Light just above and just below (within the box's width).
    return not any(ink[y - 1][x:x + w]) and not any(ink[bottom + 1][x:x + w])


def main(paths):
    if not paths:
        sys.exit(__doc__)
    any_found = False
    for path in paths:
        for x, y, w, h in boxes(*read_gray(path)):
            any_found = True
            print(f"{path}: missing glyph at {x},{y}, {w} x {h}")
    return 1 if any_found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
