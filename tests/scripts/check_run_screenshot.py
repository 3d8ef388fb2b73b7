#!/usr/bin/env python3
"""Checks run.sh's screenshot of the window at the design size (digit height
13, 96 pixels per inch):
    check_run_screenshot.py SHOT.png TEXTS.bin
The header's green is where the layout puts it, and the time display reads
"1:00" the way the end-to-end driver reads it: TEXTS.bin holds every text of
the display as e2e_time_texts.exe draws it (the first is "1:00"); the one
read matches the screen pixel for pixel inside their ink, every other one
differs, and no pixel around the ink is anything but white.
"""
import struct
import subprocess
import sys

GREEN = (128, 255, 128)
WHITE = (255, 255, 255)
# The window's client area, in design pixels.
CLIENT_W, CLIENT_H = 1018, 739
HEADER_H = 89
FOOTER_H = 739 - 627
# A column of the header between its caption and its credit label.
HEADER_MIDDLE = 600


def load_png(path):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    # P6\nW H\n255\n
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    data = ppm[pos:pos + 3 * w * h]
    return w, h, lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])


def load_texts(path):
    raw = open(path, "rb").read()
    width, height, left, top, right, bottom, count = struct.unpack_from("<7i", raw)
    n = (right - left) * (bottom - top)
    texts = []
    for i in range(count):
        values = struct.unpack_from(f"<{n}I", raw, 28 + 4 * n * i)
        texts.append([((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in values])
    return (width, height), (left, top, right, bottom), texts


def main():
    shot, texts_file = sys.argv[1:3]
    w, h, px = load_png(shot)
    problems = []
    # The client area's top-left corner: the first green pixel, the header's.
    origin = next(((x, y) for y in range(h) for x in range(w) if px(x, y) == GREEN), None)
    if origin is None:
        print("no header green anywhere on the screen")
        return 1
    x0, y0 = origin
    if x0 + CLIENT_W > w or y0 + CLIENT_H > h:
        print(f"the window at ({x0}, {y0}) does not fit on the screen")
        return 1
    for x in (x0, x0 + HEADER_MIDDLE):
        rows = [y for y in range(y0, y0 + HEADER_H) if px(x, y) != GREEN]
        if rows:
            problems.append(f"the header at x={x - x0} is not green in {len(rows)} of its rows (first {rows[0] - y0})")
        if px(x, y0 + HEADER_H) == GREEN:
            problems.append(f"the header at x={x - x0} goes on below its {HEADER_H} rows")

    (tw, th), (left, top, right, bottom), texts = load_texts(texts_file)
    if (tw, th) != (CLIENT_W, CLIENT_H - HEADER_H - FOOTER_H):
        print(f"the pictures are of a display of {tw}x{th}, not of the window's")
        return 1
    dx, dy = x0, y0 + HEADER_H
    ink = [px(dx + x, dy + y) for y in range(top, bottom) for x in range(left, right)]
    stray = sum(1 for y in range(th) for x in range(tw)
                if not (left <= x < right and top <= y < bottom) and px(dx + x, dy + y) != WHITE)
    differ = [sum(1 for a, b in zip(ink, t) if a != b) for t in texts]
    if differ[0] != 0:
        problems.append(f'the time display is not "1:00": {differ[0]} of its ink pixels differ')
    others = [i for i in range(1, len(texts)) if differ[i] == 0]
    if others:
        problems.append(f"the display matches other texts too ({others})")
    if stray:
        problems.append(f"{stray} pixels around the time display's text are not white")
    for p in problems:
        print(p)
    if not problems:
        print(f'the window at ({x0}, {y0}): the header\'s green in place, the time display reads "1:00"')
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
