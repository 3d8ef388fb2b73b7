#!/usr/bin/env python3
"""The class library layer's include order: no source of a lower layer
includes a header of a higher one, and the Win32 part, which adapts the forms
and controls to the window system, never reaches for the application object.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Each layer may include its own headers and those of the layers before it.
# Platform.h, the seam to the window system, declares only what every layer
# may call. The controls, one file each, join the third layer as
# ControlClasses.h lists them (ControlHeaders.h, made by the build, gathers
# their headers).
LAYERS = [
    {"SysUtils", "Layout", "Description", "Graphics", "PngImage", "Pictures", "Platform", "Sound"},
    {"Classes"},
    {"Control", "Controls", "ControlClasses", "ControlHeaders", "Accessibility"},
    {"Forms"},
]


def control_files(vcl):
    """The files of the classes of control, as ControlClasses.h names them."""
    text = (vcl / "ControlClasses.h").read_text()
    return set(re.findall(r"^ZEMBRIK_CONTROL\(T\w+, (\w+)\)$", text, re.M))


def rank(name):
    for i, layer in enumerate(LAYERS):
        if name in layer:
            return i
    return None


def main():
    vcl = pathlib.Path(sys.argv[1]) / "src" / "vcl"
    LAYERS[2] |= control_files(vcl)
    faults = []
    for source in sorted(vcl.glob("*.cpp")):
        own = rank(source.stem)
        if own is None:
            faults.append(f"{source.name}: belongs to no layer")
            continue
        for header in re.findall(r'#include "([A-Za-z]+)\.h"', source.read_text()):
            theirs = rank(header)
            if theirs is None or theirs > own:
                faults.append(f"{source.name} (layer {own}) includes {header}.h (layer {theirs})")
    for source in sorted((vcl / "win32").glob("*")):
        for n, line in enumerate(source.read_text().splitlines(), 1):
            if re.search(r"\bApplication\b(?! Error\")", line):
                faults.append(f"win32/{source.name}:{n}: reaches for the application: {line.strip()}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
