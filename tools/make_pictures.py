#!/usr/bin/python3
"""Draws the program's two pictures and writes them in their stored forms.

    make_pictures.py [OUTDIR]      (default: src/res and packaging)

Header.png   the 60 x 65 portrait shown in the header: truecolour with alpha,
             every pixel opaque, chunks IHDR sRGB gAMA pHYs IDAT IEND, every
             row filtered with Sub.
Zembrik.ico  the application icon, a stopwatch: a 256-pixel PNG image
             (IHDR IDAT IEND only) and 48, 32, 24 and 16-pixel 32-bit bitmaps
             with their AND masks.
WizardSide.bmp    the installer's welcome and finish pages' picture,
WizardHeader.bmp  and its other pages' header picture (packaging/): 164 x 314
             and 150 x 57, 24-bit bitmaps drawn from the window's own parts
             (the green header with the portrait, the blue time).

The output is byte for byte the same on every run: the drawing uses only
arithmetic that IEEE doubles round the same everywhere (no trigonometry), and
the image data is compressed by Zopfli (Debian's zopfli 1.0.3, its default 15
iterations), a deflate encoder that searches harder than zlib's level 9 and
writes a stream any inflater reads: both pictures are carried in the exe, and
this makes them 3 KB smaller with the same pixels. The committed files are
this tool's output; a test regenerates them and compares.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# ---------------------------------------------------------------- drawing --

SQRT3_2 = math.sqrt(3.0) / 2.0


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    """Linear blend of two colours (tuples of floats 0..1)."""
    t = clamp01(t)
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rgb(hex_colour):
    return tuple(((hex_colour >> s) & 0xFF) / 255.0 for s in (16, 8, 0))


class Canvas:
    """Straight-alpha RGBA floats, composited with source-over.

    A drawing is made in its own units; place() puts the next shapes at a
    scale and offset. Shapes' edges are one pixel wide at any scale (cover()
    reads the scale through the module's `pixel`)."""

    def __init__(self, width, height, ground=None):
        self.width = width
        self.height = height
        colour = (0.0, 0.0, 0.0, 0.0) if ground is None else tuple(ground) + (1.0,)
        self.px = [list(colour) for _ in range(width * height)]
        self.place()

    def place(self, scale=1.0, left=0.0, top=0.0):
        """Drawing units from here on: (x, y) lands on pixel (left + x * scale,
        top + y * scale)."""
        global pixel
        self.scale, self.left, self.top = scale, left, top
        pixel = 1.0 / scale

    def paint(self, coverage, colour, opacity=1.0, box=None):
        """Paints colour(x, y) wherever coverage(x, y) > 0; x and y are pixel
        centres in drawing units. box limits the work to (x0, y0, x1, y1),
        in drawing units too."""
        s, left, top = self.scale, self.left, self.top
        if box:
            x0, y0, x1, y1 = (left + box[0] * s, top + box[1] * s, left + box[2] * s, top + box[3] * s)
        else:
            x0, y0, x1, y1 = (0, 0, self.width, self.height)
        x0 = max(0, int(math.floor(x0)))
        y0 = max(0, int(math.floor(y0)))
        x1 = min(self.width, int(math.ceil(x1)) + 1)
        y1 = min(self.height, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            cy = (y + 0.5 - top) / s
            row = y * self.width
            for x in range(x0, x1):
                cx = (x + 0.5 - left) / s
                a = coverage(cx, cy) * opacity
                if a <= 0.0:
                    continue
                c = colour(cx, cy) if callable(colour) else colour
                p = self.px[row + x]
                da = p[3]
                oa = a + da * (1.0 - a)
                for i in range(3):
                    p[i] = (c[i] * a + p[i] * da * (1.0 - a)) / oa
                p[3] = oa

    def rgba_bytes(self):
        """Rows top-down, 8-bit red, green, blue, alpha."""
        out = bytearray()
        for p in self.px:
            out += bytes(int(clamp01(v) * 255.0 + 0.5) for v in p)
        return bytes(out)


# Signed distances (negative inside), in pixels.

def circle(cx, cy, r):
    return lambda x, y: math.sqrt((x - cx) ** 2 + (y - cy) ** 2) - r


def ellipse(cx, cy, a, b):
    """A first-order distance estimate, good near the outline."""
    def d(x, y):
        u = (x - cx) / a
        v = (y - cy) / b
        f = u * u + v * v - 1.0
        g = 2.0 * math.sqrt(u * u / (a * a) + v * v / (b * b))
        return f / g if g > 1e-9 else -min(a, b)
    return d


def segment(ax, ay, bx, by, r):
    """A capsule: the segment from a to b, thickened to radius r."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def d(x, y):
        t = clamp01(((x - ax) * dx + (y - ay) * dy) / ll) if ll > 0 else 0.0
        px, py = ax + dx * t - x, ay + dy * t - y
        return math.sqrt(px * px + py * py) - r
    return d


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0) - r
    return d


def half_plane(nx, ny, c):
    """Inside where nx*x + ny*y < c; (nx, ny) has length 1."""
    return lambda x, y: nx * x + ny * y - c


def union(*ds):
    return lambda x, y: min(d(x, y) for d in ds)


def intersect(*ds):
    return lambda x, y: max(d(x, y) for d in ds)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


# The width of a pixel in drawing units (Canvas.place sets it).
pixel = 1.0


def cover(d, soft=None):
    """Anti-aliased coverage of a shape, its edge a pixel wide; soft widens
    the edge to that many drawing units (for shadows)."""
    width = soft if soft else pixel
    return lambda x, y: clamp01(0.5 - d(x, y) / width)


# ------------------------------------------------------- the header picture --

def draw_portrait(cv=None):
    """A person's head and shoulders on a green ground, 60 x 65 units: a
    canvas of its own, or on cv where cv.place() puts it."""
    w, h = 60, 65
    top, bottom = rgb(0x5CC46A), rgb(0x2E8A45)
    if cv is None:
        cv = Canvas(w, h, ground=top)
    cv.paint(cover(rounded_rect(0.0, 0.0, w, h, 0.0)), lambda x, y: mix(top, bottom, y / h), box=(0, 0, w, h))
    # A soft light behind the head.
    halo = circle(30.0, 27.0, 20.0)
    cv.paint(cover(halo, soft=14.0), rgb(0xB8F0B0), opacity=0.55)

    skin, skin_shade = rgb(0xF6CDA8), rgb(0xE2A883)
    hair, hair_light = rgb(0x4A2E1E), rgb(0x7A4E32)
    jacket, jacket_dark = rgb(0x2F5D9E), rgb(0x1E3F70)

    # Shoulders and jacket.
    body = intersect(ellipse(30.0, 69.0, 31.0, 21.0), half_plane(0.0, 1.0, 66.0))
    cv.paint(cover(body), lambda x, y: mix(jacket, jacket_dark, (y - 48.0) / 18.0 + abs(x - 30.0) / 60.0),
             box=(0, 47, 60, 65))
    # Neck, then the shirt's open collar over it.
    neck = rounded_rect(25.0, 36.0, 35.0, 52.0, 3.0)
    cv.paint(cover(neck), lambda x, y: mix(skin_shade, skin, (y - 40.0) / 10.0), box=(24, 35, 36, 53))
    collar_l = intersect(segment(22.5, 49.5, 29.0, 57.0, 3.2), half_plane(0.0, 1.0, 60.0))
    collar_r = intersect(segment(37.5, 49.5, 31.0, 57.0, 3.2), half_plane(0.0, 1.0, 60.0))
    cv.paint(cover(union(collar_l, collar_r)), rgb(0xF4F6F8), box=(18, 45, 42, 61))
    # Hair behind the face.
    back_hair = ellipse(30.0, 26.0, 15.0, 16.0)
    cv.paint(cover(intersect(back_hair, half_plane(0.0, 1.0, 36.0))), hair, box=(14, 9, 46, 38))
    # Ears and face.
    for ex in (17.6, 42.4):
        cv.paint(cover(ellipse(ex, 30.5, 2.6, 3.6)), skin_shade, box=(ex - 4, 26, ex + 4, 35))
    face = ellipse(30.0, 29.5, 12.0, 14.0)
    cv.paint(cover(face), lambda x, y: mix(skin, skin_shade, (abs(x - 30.0) - 6.0) / 10.0 + (y - 36.0) / 14.0),
             box=(17, 15, 43, 44))
    # Fringe: a cap of hair cut by a wavy line across the forehead.
    cap = ellipse(30.0, 22.0, 14.2, 10.5)
    wave = lambda x, y: y - (20.5 + 2.2 * (1.0 - ((x - 30.0) / 12.0) ** 2) * ((x - 26.0) / 14.0) ** 2 * 3.0)
    fringe = intersect(cap, wave)
    cv.paint(cover(fringe), lambda x, y: mix(hair_light, hair, (y - 12.0) / 10.0), box=(15, 11, 45, 27))
    # A gloss on the hair.
    cv.paint(cover(segment(24.0, 14.5, 31.0, 13.0, 1.2)), rgb(0xA87556), opacity=0.7, box=(22, 11, 33, 17))
    # Eyebrows, eyes and their highlights.
    for sx in (-1.0, 1.0):
        cv.paint(cover(segment(30.0 + sx * 3.0, 24.8, 30.0 + sx * 7.4, 24.0, 0.75)), hair, box=(19, 22, 41, 27))
        cv.paint(cover(ellipse(30.0 + sx * 5.0, 29.0, 1.55, 1.9)), rgb(0x2A1A12), box=(22, 26, 38, 32))
        cv.paint(cover(circle(30.0 + sx * 5.0 + 0.5, 28.3, 0.55)), rgb(0xFFFFFF), opacity=0.9,
                 box=(22, 26, 38, 31))
        # Cheeks.
        cv.paint(cover(circle(30.0 + sx * 7.0, 34.0, 2.6), soft=2.5), rgb(0xF08C8C), opacity=0.45,
                 box=(20, 30, 40, 38))
    # Nose and smile.
    cv.paint(cover(segment(30.0, 31.5, 29.2, 33.6, 0.6)), skin_shade, box=(27, 30, 33, 35))
    smile = intersect(circle(30.0, 34.2, 4.2), minus(half_plane(0.0, 1.0, 99.0), circle(30.0, 33.0, 4.2)))
    cv.paint(cover(smile), rgb(0xB0483E), box=(25, 35, 35, 40))
    # A thin light frame so the picture reads as a picture on the green header.
    frame = minus(rounded_rect(0.0, 0.0, 60.0, 65.0, 0.0), rounded_rect(1.0, 1.0, 59.0, 64.0, 0.0))
    cv.paint(cover(frame), rgb(0xE8FBE8), opacity=0.8)
    return cv


# ------------------------------------------------- the installer's pictures --

# The window's own colours: the header's and the buttons' green (8454016 in
# the form's description), the time's blue, the white between them.
WINDOW_GREEN = rgb(0x80FF80)
TIME_BLUE = rgb(0x0000FF)
WHITE = rgb(0xFFFFFF)
# The time "1:00" in its own units: 226 wide and 112 high, strokes included.
TIME_WIDTH, TIME_HEIGHT = 226.0, 112.0


def draw_time(cv):
    """The window's time, 1:00, in blue: plain strokes of a sans-serif face,
    digits 100 units high, where cv.place() puts it."""
    r = 6.0  # half a stroke
    top, bottom = r, r + 100.0
    strokes = []
    # 1: a stem with its flag and its foot.
    strokes += [segment(34.0 + r, top, 34.0 + r, bottom, r), segment(34.0 + r, top, 12.0 + r, top + 20.0, r),
                segment(10.0 + r, bottom, 58.0 + r, bottom, r)]
    # The colon: two dots.
    dots = [circle(88.0 + r, top + 36.0, 8.0), circle(88.0 + r, bottom - 8.0, 8.0)]
    # Two zeros: upright rings, a stroke thick, two units apart.
    rings = [minus(ellipse(cx + r, 50.0 + r, 24.0 + r, 50.0 + r), ellipse(cx + r, 50.0 + r, 24.0 - r, 50.0 - r))
             for cx in (128.0, 190.0)]
    cv.paint(cover(union(*(strokes + dots + rings))), TIME_BLUE, box=(0, 0, TIME_WIDTH, TIME_HEIGHT))


def draw_wizard_side():
    """The welcome and finish pages' picture, 164 x 314: the window stood on
    end, its green header with the portrait, the blue time on white, the
    green row of buttons below."""
    w, h = 164, 314
    cv = Canvas(w, h, ground=WHITE)
    band = 112
    cv.paint(cover(rounded_rect(0.0, 0.0, w, band, 0.0)), WINDOW_GREEN, box=(0, 0, w, band))
    cv.place(1.25, (w - 75) // 2, band - 81)
    draw_portrait(cv)
    scale = 140.0 / TIME_WIDTH
    cv.place(scale, (w - 140) / 2.0, 150.0)
    draw_time(cv)
    cv.place()
    buttons = 262
    cv.paint(cover(rounded_rect(0.0, buttons, w, h, 0.0)), WINDOW_GREEN, box=(0, buttons, w, h))
    # The three buttons' faces, as the window shows them side by side.
    for i in range(3):
        x0 = 8.0 + i * 50.0
        cv.paint(cover(rounded_rect(x0, buttons + 12.0, x0 + 48.0, h - 12.0, 3.0)), rgb(0xF0F0F0),
                 box=(x0 - 1, buttons + 11, x0 + 49, h - 11))
    return cv


def draw_wizard_header():
    """The other pages' header picture, 150 x 57: the blue time on white and
    the portrait on the window's green."""
    w, h = 150, 57
    cv = Canvas(w, h, ground=WHITE)
    green_from = 96
    cv.paint(cover(rounded_rect(green_from, 0.0, w, h, 0.0)), WINDOW_GREEN, box=(green_from, 0, w, h))
    cv.place(0.8, green_from + 3, h - 52)
    draw_portrait(cv)
    scale = 84.0 / TIME_WIDTH
    cv.place(scale, (green_from - 84) / 2.0, (h - TIME_HEIGHT * scale) / 2.0)
    draw_time(cv)
    cv.place()
    return cv


# ----------------------------------------------------------------- the icon --

def draw_stopwatch(n):
    """A stopwatch with a blue wedge for the time left, n pixels square, on a
    transparent ground with a soft shadow. Design units are those of the
    256-pixel image; the small sizes drop detail and keep strokes at least
    about a pixel wide, so that they stay readable."""
    s = n / 256.0
    tiny = n <= 16
    small = n <= 24
    cv = Canvas(n, n)

    def u(v):
        return v * s

    cx = u(128.0)
    # Small sizes: whole-pixel centre and radius keep the outline crisp.
    cy = u(140.0) if not small else {16: 9.0, 24: 13.0}[n]
    r_body = u(104.0) if not small else {16: 7.0, 24: 10.0}[n]
    rim = max(u(18.0), 2.0 if not tiny else 1.6)
    r_face = r_body - rim

    # Shadow below and right of the body.
    if not tiny:
        shadow = circle(cx + u(6.0), cy + u(9.0), r_body)
        cv.paint(cover(shadow, soft=max(1.5, u(16.0))), (0.0, 0.0, 0.0), opacity=0.35)
    # Crown on its stem, and the side button.
    metal, metal_dark = rgb(0x8A97A8), rgb(0x4D5766)
    top = cy - r_body
    if small:
        crown_w = 2.0 if tiny else 3.0
        stem = rounded_rect(cx - 1.0, top - 1.0, cx + 1.0, top + 1.0, 0.0)
        crown = rounded_rect(cx - crown_w, top - 2.0 - (0.0 if tiny else 1.0), cx + crown_w, top - 1.0, 0.3)
    else:
        stem = rounded_rect(cx - u(12.0), u(14.0), cx + u(12.0), top + u(8.0), u(3.0))
        crown = rounded_rect(cx - u(30.0), u(2.0), cx + u(30.0), u(26.0), u(10.0))
    crown_top = top - u(40.0) if not small else top - 3.0
    cv.paint(cover(union(stem, crown)), lambda x, y: mix(metal, metal_dark, (y - crown_top) / (top - crown_top)))
    if not small:
        bx, by = cx + r_body * 0.74, cy - r_body * 0.74
        cv.paint(cover(segment(bx, by, bx + u(16.0), by - u(16.0), u(10.0))), metal_dark)
    # Body: a green rim, lighter at the top.
    rim_light, rim_dark = rgb(0x5FD16F), rgb(0x1F7A3A)
    cv.paint(cover(circle(cx, cy, r_body)), lambda x, y: mix(rim_light, rim_dark, (y - top) / (2 * r_body)))
    # Face.
    face_top, face_bottom = rgb(0xFFFFFF), rgb(0xE6ECF2)
    cv.paint(cover(circle(cx, cy, r_face)), lambda x, y: mix(face_top, face_bottom, (y - (cy - r_face)) / (2 * r_face)))
    # The time left: a wedge from twelve o'clock clockwise to four, 120
    # degrees, all right of the vertical through the centre (x > cx) and on
    # the three o'clock side of the ray to four, which points along
    # (sqrt3/2, 1/2).
    r_wedge = r_face - (u(14.0) if not small else 0.4)
    right_of_12 = half_plane(-1.0, 0.0, -cx)
    before_4 = half_plane(-0.5, SQRT3_2, -0.5 * cx + SQRT3_2 * cy)
    wedge = intersect(circle(cx, cy, r_wedge), right_of_12, before_4)
    cv.paint(cover(wedge), rgb(0x3C78E6), opacity=0.85 if not small else 1.0)
    # Ticks: twelve with the quarters longer; 24 pixels keeps the quarters,
    # 16 none.
    dirs = [(0.0, -1.0), (0.5, -SQRT3_2), (SQRT3_2, -0.5), (1.0, 0.0), (SQRT3_2, 0.5), (0.5, SQRT3_2),
            (0.0, 1.0), (-0.5, SQRT3_2), (-SQRT3_2, 0.5), (-1.0, 0.0), (-SQRT3_2, -0.5), (-0.5, -SQRT3_2)]
    tick_colour = rgb(0x27313D)
    for i, (dx, dy) in enumerate(dirs):
        major = i % 3 == 0
        if tiny or (small and not major):
            continue
        outer = r_face - (u(6.0) if not small else 0.3)
        inner = outer - (u(26.0) if major else u(14.0)) if not small else outer - 2.2
        width = (max(0.6, u(5.5)) if major else max(0.45, u(3.2))) if not small else 0.5
        cv.paint(cover(segment(cx + dx * inner, cy + dy * inner, cx + dx * outer, cy + dy * outer, width)),
                 tick_colour)
    # The hand, pointing at four o'clock where the wedge ends, and its hub.
    hand_colour = rgb(0xD8322B)
    hand_len = r_wedge - (u(4.0) if not small else 0.6)
    tail = u(18.0) if not small else 0.0
    hx, hy = cx + SQRT3_2 * hand_len, cy + 0.5 * hand_len
    cv.paint(cover(segment(cx - SQRT3_2 * tail, cy - 0.5 * tail, hx, hy, max(0.6, u(5.0)))), hand_colour)
    cv.paint(cover(circle(cx, cy, max(1.0, u(11.0)))), hand_colour)
    if not small:
        cv.paint(cover(circle(cx, cy, u(4.5))), rgb(0xFFFFFF))
    # Gloss over the upper face.
    if n >= 32:
        gloss = intersect(circle(cx, cy, r_face - u(3.0)), ellipse(cx - u(20.0), cy - u(50.0), u(70.0), u(40.0)))
        cv.paint(cover(gloss, soft=max(1.0, u(10.0))), (1.0, 1.0, 1.0), opacity=0.35)
    return cv


# ---------------------------------------------------------------- encoding --

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def filter_sub(row, bpp=4):
    return bytes([1]) + bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row)))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_rows(row, prev, bpp=4):
    """The row under each of the five filter types, each with its type byte."""
    n = len(row)
    left = [row[i - bpp] if i >= bpp else 0 for i in range(n)]
    up = list(prev) if prev else [0] * n
    upleft = [prev[i - bpp] if prev and i >= bpp else 0 for i in range(n)]
    candidates = [
        bytes(row),
        bytes((row[i] - left[i]) & 0xFF for i in range(n)),
        bytes((row[i] - up[i]) & 0xFF for i in range(n)),
        bytes((row[i] - ((left[i] + up[i]) >> 1)) & 0xFF for i in range(n)),
        bytes((row[i] - paeth(left[i], up[i], upleft[i])) & 0xFF for i in range(n)),
    ]
    return [bytes([kind]) + data for kind, data in enumerate(candidates)]


def filter_by_trial(rows):
    """Each row under the filter that adds least to the compressed data so
    far (zlib at level 9 over the last 32 KB before it, the reach of a deflate
    match); ties go to the lower filter type. It beats choosing by the
    smallest sum of magnitudes by a tenth here."""
    out = b""
    for y, row in enumerate(rows):
        context = out[-32768:]
        candidates = filtered_rows(row, rows[y - 1] if y else None)
        out += min(candidates, key=lambda c: len(zlib.compress(context + c, 9)))
    return out


def deflate(data):
    """A zlib stream of data, by Zopfli."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "data")
        with open(path, "wb") as f:
            f.write(data)
        return subprocess.run(["zopfli", "--zlib", "-c", path], check=True, capture_output=True).stdout


def ihdr(width, height):
    # Bit depth 8, colour type 6, compression 0, filter 0, interlace 0.
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))


def header_png(cv):
    raw = cv.rgba_bytes()
    stride = cv.width * 4
    filtered = b"".join(filter_sub(raw[y * stride:(y + 1) * stride]) for y in range(cv.height))
    return (PNG_SIGNATURE + ihdr(cv.width, cv.height) +
            chunk(b"sRGB", bytes([0])) +
            chunk(b"gAMA", struct.pack(">I", 45455)) +
            chunk(b"pHYs", struct.pack(">IIB", 3778, 3778, 1)) +
            chunk(b"IDAT", deflate(filtered)) +
            chunk(b"IEND", b""))


def icon_png(cv):
    raw = cv.rgba_bytes()
    stride = cv.width * 4
    rows = [raw[y * stride:(y + 1) * stride] for y in range(cv.height)]
    return (PNG_SIGNATURE + ihdr(cv.width, cv.height) +
            chunk(b"IDAT", deflate(filter_by_trial(rows))) + chunk(b"IEND", b""))


def icon_dib(cv):
    """BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up,
    then the AND mask, bottom-up, set where a pixel is fully transparent."""
    n = cv.width
    raw = cv.rgba_bytes()
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = 4 * ((n + 31) // 32)
    for y in reversed(range(n)):
        bits = bytearray(mask_stride)
        for x in range(n):
            r, g, b, a = raw[(y * n + x) * 4:(y * n + x) * 4 + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico(images):
    """images: (side, data) pairs, largest first. Offsets follow the directory."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data in images:
        dim = 0 if side == 256 else side
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def bmp(cv):
    """A Windows bitmap file: 24 bits a pixel, rows bottom-up, each padded to
    four bytes, 96 dpi, no colour table. The drawing is opaque."""
    stride = (cv.width * 3 + 3) & ~3
    raw = cv.rgba_bytes()
    rows = bytearray()
    for y in reversed(range(cv.height)):
        row = bytearray()
        for x in range(cv.width):
            r, g, b, _ = raw[(y * cv.width + x) * 4:(y * cv.width + x) * 4 + 4]
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, cv.width, cv.height, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + bytes(rows)


def build():
    """The program's two files, by name (src/res)."""
    header = header_png(draw_portrait())
    icon = ico([(256, icon_png(draw_stopwatch(256)))] +
               [(n, icon_dib(draw_stopwatch(n))) for n in (48, 32, 24, 16)])
    return {"Header.png": header, "Zembrik.ico": icon}


def build_installer():
    """The installer's two pictures, by name (packaging)."""
    return {"WizardSide.bmp": bmp(draw_wizard_side()), "WizardHeader.bmp": bmp(draw_wizard_header())}


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) > 1:
        places = [(argv[1], build), (argv[1], build_installer)]
    else:
        places = [(os.path.join(here, "..", "src", "res"), build),
                  (os.path.join(here, "..", "packaging"), build_installer)]
    for out_dir, make in places:
        for name, data in make().items():
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(data)
            print(f"{os.path.join(os.path.relpath(out_dir), name)}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
