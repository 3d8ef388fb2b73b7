#!/usr/bin/python3
"""Checks the header picture and the application icon in their stored forms.

    check_pictures.py --sources     the committed files in src/res and the
                                    installer's in packaging: the
                                    generator's output, byte for byte
    check_pictures.py --exe PATH    the same pictures as a built exe carries
                                    them: the description's Picture.Data and
                                    the MAINICON group with its images

Besides our own reading of every chunk and directory field, tools we did not
write look at the same bytes: pngcheck, icotool and wrestool (icoutils),
ImageMagick's decoder, and pefile for the exe's resource directory.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RES = os.path.join(ROOT, "src", "res")
PACKAGING = os.path.join(ROOT, "packaging")
sys.path.insert(0, os.path.join(ROOT, "tools"))

EXE = None  # set from the command line


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(*command, stdin=None):
    """Output of a tool that must succeed."""
    done = subprocess.run(command, input=stdin, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} failed ({done.returncode}): {done.stdout!r} {done.stderr!r}")
    return done.stdout


def chunks(png):
    """(type, data) of every chunk; CRCs and lengths are checked on the way."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    out, pos = [], 8
    while pos < len(png):
        assert len(png) - pos >= 12, f"chunk at byte {pos} cut short"
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        assert pos + 12 + length <= len(png), f"chunk {kind} at byte {pos} cut short"
        data = png[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", png[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + data) & 0xFFFFFFFF, f"chunk {kind} at byte {pos}: wrong CRC"
        out.append((kind.decode("ascii"), data))
        pos += 12 + length
    return out


def unfilter(raw, width, height, bpp=4):
    """Filter types per row and the unfiltered rows of a PNG's image data."""
    stride = width * bpp
    assert len(raw) == height * (stride + 1), f"image data is {len(raw)} bytes"
    types, rows, prev = [], [], bytes(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            else:
                assert kind == 0, f"row {y}: filter type {kind}"
        types.append(kind)
        rows.append(bytes(line))
        prev = line
    return types, b"".join(rows)


def imagemagick_rgba(png):
    return run("convert", "png:-", "-depth", "8", "rgba:-", stdin=png)


def pngcheck(test, png, name):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(png)
        report = run("pngcheck", "-v", path).decode()
    test.assertIn("No errors detected", report)
    return report


def ico_directory(ico):
    """The icon file's entries: (width, height, colours, reserved, planes,
    bits, size, offset)."""
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    assert (reserved, kind) == (0, 1), "not an icon file"
    return [struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i]) for i in range(count)]


class PictureChecks:
    """What holds for the pictures wherever they are stored."""

    def check_header_picture(self, png):
        found = chunks(png)
        self.assertEqual([k for k, _ in found], ["IHDR", "sRGB", "gAMA", "pHYs", "IDAT", "IEND"])
        data = dict(found)
        self.assertEqual(struct.unpack(">IIBBBBB", data["IHDR"]), (60, 65, 8, 6, 0, 0, 0))
        self.assertEqual(data["sRGB"], b"\x00")
        self.assertEqual(struct.unpack(">I", data["gAMA"]), (45455,))
        self.assertEqual(struct.unpack(">IIB", data["pHYs"]), (3778, 3778, 1))
        raw = zlib.decompress(data["IDAT"])
        self.assertEqual(len(raw), 15665)
        types, pixels = unfilter(raw, 60, 65)
        self.assertEqual(set(types), {1}, "every row uses Sub")
        self.assertEqual(set(pixels[3::4]), {255}, "every pixel is opaque")
        self.assertEqual(imagemagick_rgba(png), pixels, "ImageMagick decodes other pixels")
        report = pngcheck(self, png, "header.png")
        self.assertIn("60 x 65 image, 32-bit RGB+alpha, non-interlaced", report)
        self.assertIn("3778x3778 pixels/meter", report)

    def check_icon_images(self, entries, images):
        """entries: (width byte, height byte, colours, reserved, planes, bits,
        size); images: the image data in the same order."""
        sides = [256, 48, 32, 24, 16]
        self.assertEqual(len(entries), 5)
        for side, entry, image in zip(sides, entries, images):
            with self.subTest(side=side):
                dim = 0 if side == 256 else side
                self.assertEqual(tuple(entry[:6]), (dim, dim, 0, 0, 1, 32))
                self.assertEqual(entry[6], len(image))
                alphas = self.check_png_icon(image) if side == 256 else self.check_dib_icon(image, side)
                self.assertIn(0, alphas)
                self.assertIn(255, alphas)
                self.assertTrue(any(0 < a < 255 for a in alphas), "no partly transparent pixel")

    def check_png_icon(self, image):
        found = chunks(image)
        self.assertEqual([k for k, _ in found], ["IHDR", "IDAT", "IEND"])
        self.assertEqual(struct.unpack(">IIBBBBB", found[0][1]), (256, 256, 8, 6, 0, 0, 0))
        _, ours = unfilter(zlib.decompress(found[1][1]), 256, 256)
        self.assertEqual(imagemagick_rgba(image), ours)
        pngcheck(self, image, "icon256.png")
        return set(ours[3::4])

    def check_dib_icon(self, image, n):
        stride = 4 * ((n + 31) // 32)
        self.assertEqual(len(image), 40 + 4 * n * n + n * stride)
        header = struct.unpack("<IiiHHIIiiII", image[:40])
        self.assertEqual(header, (40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0))
        colour = image[40:40 + 4 * n * n]
        mask = image[40 + 4 * n * n:]
        # Both bottom-up; the mask is set exactly where nothing is drawn.
        for y in range(n):
            for x in range(n):
                transparent = colour[(y * n + x) * 4 + 3] == 0
                bit = (mask[y * stride + x // 8] >> (7 - x % 8)) & 1
                self.assertEqual(bit, int(transparent), f"AND mask at row {y}, column {x}")
        return set(colour[3::4])


class SourcePictures(unittest.TestCase, PictureChecks):
    def test_regenerating_gives_the_committed_files_byte_for_byte(self):
        import make_pictures
        for name, data in make_pictures.build().items():
            with self.subTest(name=name):
                self.assertTrue(read(os.path.join(RES, name)) == data,
                                f"src/res/{name} differs from tools/make_pictures.py's output: run the tool")

    def test_regenerating_gives_the_installers_pictures_byte_for_byte(self):
        import make_pictures
        for name, data in make_pictures.build_installer().items():
            with self.subTest(name=name):
                self.assertTrue(read(os.path.join(PACKAGING, name)) == data,
                                f"packaging/{name} differs from tools/make_pictures.py's output: run the tool")

    def test_installers_pictures_are_bitmaps_nsis_shows_at_their_sizes(self):
        """24-bit bottom-up bitmaps of the sizes the wizard's frames have (the
        side picture 164 x 314, the header 150 x 57), drawn in the window's
        colours: its green, its blue time and white."""
        for name, (width, height) in {"WizardSide.bmp": (164, 314), "WizardHeader.bmp": (150, 57)}.items():
            with self.subTest(name=name):
                data = read(os.path.join(PACKAGING, name))
                magic, size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
                self.assertEqual((magic, size, offset), (b"BM", len(data), 54))
                info = struct.unpack("<IiiHHIIiiII", data[14:54])
                stride = (width * 3 + 3) & ~3
                self.assertEqual(info, (40, width, height, 1, 24, 0, stride * height, 3780, 3780, 0, 0))
                self.assertEqual(len(data), 54 + stride * height)
                # ImageMagick reads it as we wrote it, top row first.
                rgb = run("convert", "bmp:-", "-depth", "8", "rgb:-", stdin=data)
                ours = b"".join(bytes(data[54 + (height - 1 - y) * stride + x * 3 + k] for k in (2, 1, 0))
                                for y in range(height) for x in range(width))
                self.assertEqual(rgb, ours)
                colours = {rgb[i:i + 3] for i in range(0, len(rgb), 3)}
                for colour in (b"\x80\xff\x80", b"\x00\x00\xff", b"\xff\xff\xff"):
                    self.assertIn(colour, colours, f"{name} lacks the window's colour {colour.hex()}")

    def test_header_picture(self):
        self.check_header_picture(read(os.path.join(RES, "Header.png")))

    def test_icon_file(self):
        ico = read(os.path.join(RES, "Zembrik.ico"))
        entries = ico_directory(ico)
        offset = 6 + 16 * len(entries)
        for e in entries:
            self.assertEqual(e[7], offset, "images follow the directory in order")
            offset += e[6]
        self.assertEqual(offset, len(ico))
        self.check_icon_images([e[:7] for e in entries], [ico[e[7]:e[7] + e[6]] for e in entries])
        listing = run("icotool", "-l", os.path.join(RES, "Zembrik.ico")).decode().split("\n")
        self.assertEqual([line for line in listing if line], [
            f"--icon --index={i} --width={n} --height={n} --bit-depth=32 --palette-size=0"
            for i, n in enumerate([256, 48, 32, 24, 16], 1)])


class ExePictures(unittest.TestCase, PictureChecks):
    @classmethod
    def setUpClass(cls):
        import pefile
        pe = pefile.PE(EXE, fast_load=True)
        pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        cls.resources = {}  # (type id, name or id) -> {language: data}
        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                key = (kind.id, str(entry.name) if entry.name is not None else entry.id)
                for lang in entry.directory.entries:
                    at = lang.data.struct.OffsetToData
                    cls.resources.setdefault(key, {})[lang.id] = pe.get_data(at, lang.data.struct.Size)

    def test_description_carries_the_header_picture_tagged_tpngimage(self):
        forms = self.resources[(10, "TFORM9")]
        self.assertEqual(list(forms), [1033])
        text = forms[1033].decode("utf-8")
        found = re.findall(r"Picture\.Data = \{([0-9A-F\s]*)\}", text)
        self.assertEqual(len(found), 1)
        stored = bytes.fromhex("".join(found[0].split()))
        self.assertEqual(stored[:10], b"\x09TPngImage")
        self.assertEqual(stored[10:], read(os.path.join(RES, "Header.png")))
        self.check_header_picture(stored[10:])

    def test_mainicon_is_the_only_icon_group_with_five_images(self):
        groups = [key for key in self.resources if key[0] == 14]
        self.assertEqual(groups, [(14, "MAINICON")])
        group = self.resources[(14, "MAINICON")]
        self.assertEqual(list(group), [1033])
        directory = group[1033]
        self.assertEqual(len(directory), 76)
        self.assertEqual(struct.unpack("<HHH", directory[:6]), (0, 1, 5))
        entries = [struct.unpack("<BBBBHHIH", directory[6 + 14 * i:20 + 14 * i]) for i in range(5)]
        self.assertEqual([e[7] for e in entries], [1, 2, 3, 4, 5])
        icons = {key[1]: langs for key, langs in self.resources.items() if key[0] == 3}
        self.assertEqual(sorted(icons), [1, 2, 3, 4, 5])
        for langs in icons.values():
            self.assertEqual(list(langs), [1033])
        self.check_icon_images([e[:7] for e in entries], [icons[e[7]][1033] for e in entries])

    def test_icoutils_extract_the_committed_icon(self):
        listing = run("wrestool", "-l", EXE).decode()
        self.assertEqual(len(re.findall(r"--type=14 ", listing)), 1, listing)
        self.assertIn("--type=14 --name='MAINICON' --language=1033", listing)
        ico = run("wrestool", "-x", "--type=14", "--name=MAINICON", EXE)
        committed = read(os.path.join(RES, "Zembrik.ico"))
        # wrestool may pad the file's end; directory and images must match.
        self.assertEqual(ico_directory(ico), ico_directory(committed))
        for e in ico_directory(committed):
            self.assertTrue(ico[e[7]:e[7] + e[6]] == committed[e[7]:e[7] + e[6]], f"image at {e[7]} differs")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "MAINICON.ico")
            with open(path, "wb") as f:
                f.write(ico)
            self.assertEqual(run("icotool", "-l", path), run("icotool", "-l", os.path.join(RES, "Zembrik.ico")))


def main(argv):
    global EXE
    if len(argv) == 2 and argv[1] == "--sources":
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(SourcePictures)
    elif len(argv) == 3 and argv[1] == "--exe":
        EXE = argv[2]
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(ExePictures)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
