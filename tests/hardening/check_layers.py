#!/usr/bin/env python3
"""The class library layer's floors: no source or header of a floor includes
a header of a floor above it, and the Win32 part, which adapts the forms and
controls to the window system, never reaches for the application object.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# The floors, from the bottom, as docs/architecture.md lists them. A file
# (its .h and its .cpp) may include its own floor's headers and those of the
# floors below. The controls, one file each, join the controls' floor as
# ControlClasses.h lists them (ControlHeaders.h, made by the build, gathers
# their headers).
FLOORS = [
    {"SysUtils"},
    {"Layout"},
    {"Description"},
    {"Graphics", "PngImage", "Pictures"},
    {"Classes"},
    {"Control", "Controls", "ControlClasses", "ControlHeaders", "Accessibility"},
    {"Forms"},
]
# The seam to the window system, which every floor may include: it declares
# only what every floor may call, so it includes nothing above this floor.
SEAM = {"Platform", "Sound"}
SEAM_TOP = 3


def control_files(vcl):
    """The files of the classes of control, as ControlClasses.h names them."""
    text = (vcl / "ControlClasses.h").read_text()
    return set(re.findall(r"^ZEMBRIK_CONTROL\(T\w+, (\w+)\)$", text, re.M))


def floors(vcl):
    found = [set(f) for f in FLOORS]
    found[5] |= control_files(vcl)
    return found


def rank(name, found):
    """The floor of a file's stem; SEAM for the seam; None for no floor."""
    if name in SEAM:
        return "seam"
    for i, floor in enumerate(found):
        if name in floor:
            return i
    return None


def faults_in(root):
    vcl = pathlib.Path(root) / "src" / "vcl"
    found = floors(vcl)
    faults = []
    for source in sorted(list(vcl.glob("*.cpp")) + list(vcl.glob("*.h"))):
        own = rank(source.stem, found)
        if own is None:
            faults.append(f"{source.name}: belongs to no floor")
            continue
        top = SEAM_TOP if own == "seam" else own
        for header in re.findall(r'^\s*#\s*include\s+"([A-Za-z]+)\.h"', source.read_text(), re.M):
            theirs = rank(header, found)
            if theirs == "seam" or (theirs is not None and theirs <= top):
                continue
            faults.append(f"{source.name} (floor {own}) includes {header}.h (floor {theirs})")
    for source in sorted((vcl / "win32").glob("*")):
        for n, line in enumerate(source.read_text().splitlines(), 1):
            if re.search(r"\bApplication\b(?! Error\")", line):
                faults.append(f"win32/{source.name}:{n}: reaches for the application: {line.strip()}")
    return faults


def main():
    faults = faults_in(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
