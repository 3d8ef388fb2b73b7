#!/usr/bin/python3
"""The parts of a release that scripts/release.sh asks for, each the same
bytes from the same inputs:

    release.py version EXE              the four numbers of the exe's version resource
    release.py publisher DFM            the studio named in the window's credit line
    release.py nsis-defines OUT KEY=VALUE...
                                        the installer's settings, as an NSIS header
    release.py text TEMPLATE OUT KEY=VALUE...
                                        a text for users, @KEY@ replaced: UTF-8 with a
                                        byte-order mark and CRLF line ends, as
                                        Notepad on every Windows reads it
    release.py notices OUT ZLIB_H [LICENSE]
                                        the licence notices of what the exe holds
    release.py zip OUT NAME=PATH...     a zip of the files in this order, times pinned
    release.py pin-stamp EXE            the PE header's time stamp set to SOURCE_DATE_EPOCH
    release.py winget DIR KEY=VALUE...  the winget manifests of the installer (winget.py)
    release.py sums DIR                 SHA256SUMS over every file under DIR

Times come from SOURCE_DATE_EPOCH (the release script sets it to the
commit's time).
"""

import datetime
import hashlib
import json
import os
import re
import struct
import sys
import zipfile


def epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        sys.exit("release.py: SOURCE_DATE_EPOCH is not set")
    return int(value)


def pairs(args):
    """KEY=VALUE arguments as a dict (values may hold '=')."""
    result = {}
    for arg in args:
        key, sep, value = arg.partition("=")
        if not sep:
            sys.exit(f"release.py: expected KEY=VALUE, got {arg!r}")
        result[key] = value
    return result


def version_of(data):
    """The product version of a PE file's version resource, as a.b.c.d, or None."""
    import pefile

    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return None
    ms, ls = fixed[0].ProductVersionMS, fixed[0].ProductVersionLS
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def version(exe):
    with open(exe, "rb") as f:
        found = version_of(f.read())
    if not found:
        sys.exit(f"release.py: {exe} has no version resource")
    return found


def publisher(dfm):
    """The name after the colon of Label1's caption ('設計：<studio>')."""
    with open(dfm, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"object Label1: TLabel\n(.*?)\n\s*end\n", text, re.S)
    caption = block and re.search(r"^\s*Caption = '((?:[^']|'')*)'$", block.group(1), re.M)
    if not caption:
        sys.exit(f"release.py: no caption of Label1 in {dfm}")
    name = caption.group(1).replace("''", "'").split("：")[-1].strip("\u3000 ")
    if not name:
        sys.exit(f"release.py: Label1's caption in {dfm} names no studio")
    return name


def nsis_string(value):
    """A double-quoted NSIS string that means exactly `value`."""
    return '"' + value.replace("$", "$$").replace('"', '$\\"') + '"'


def nsis_defines(out, values):
    lines = [f"!define {key} {nsis_string(value)}" for key, value in values.items()]
    with open(out, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def text(template, out, values):
    with open(template, encoding="utf-8") as f:
        body = f.read()
    for key, value in values.items():
        body = body.replace(f"@{key}@", value)
    left = re.findall(r"@[A-Z_]+@", body)
    if left:
        sys.exit(f"release.py: {template} leaves {', '.join(sorted(set(left)))} unreplaced")
    with open(out, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(body)


def notices(out, zlib_h, licence=None):
    """The zlib notice as the header the build compiled against carries it,
    then the program's own licence when the repository has one."""
    with open(zlib_h, encoding="utf-8") as f:
        header = f.read()
    comment = re.match(r"\s*/\*(.*?)\*/", header, re.S)
    library = re.search(r'#define ZLIB_VERSION "([^"]+)"', header)
    if not comment or not library:
        sys.exit(f"release.py: {zlib_h} has no licence comment or version")
    # The comment ends with where the data format is described: not licence text.
    notice = comment.group(1).split("The data format used")[0]
    notice = "\n".join(line[2:] if line.startswith("  ") else line.strip()
                       for line in notice.strip("\n").splitlines())
    parts = [
        "Notices for Zembrik",
        "",
        f"Zembrik.exe contains the zlib compression library, version {library.group(1)}, linked",
        "statically. Its licence:",
        "",
        notice.rstrip(),
    ]
    if licence:
        with open(licence, encoding="utf-8") as f:
            parts += ["", "", "Zembrik's own licence:", "", f.read().rstrip()]
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(parts) + "\n")


def write_zip(out, members):
    # Zip times are local times with two-second steps from 1980 on; the
    # commit's time in UTC stands for all.
    when = datetime.datetime.fromtimestamp(max(epoch(), 315532800), datetime.timezone.utc)
    stamp = (when.year, when.month, when.day, when.hour, when.minute, when.second - when.second % 2)
    with zipfile.ZipFile(out, "w") as z:
        for name, path in members.items():
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix modes or owners
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


def pin_stamp(exe):
    with open(exe, "r+b") as f:
        head = f.read(0x400)
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        if head[pe:pe + 4] != b"PE\0\0":
            sys.exit(f"release.py: {exe} is no PE file")
        checksum = struct.unpack_from("<I", head, pe + 24 + 64)[0]
        if checksum:
            sys.exit(f"release.py: {exe} has a header checksum; pinning its time stamp would break it")
        f.seek(pe + 8)
        f.write(struct.pack("<I", epoch()))


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def write_winget(directory, v):
    import winget  # beside this file

    released = datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc).date().isoformat()
    files = winget.manifests(v, released, sha256(v["installer"]).upper())
    os.makedirs(directory, exist_ok=True)
    for name, body in files.items():
        with open(os.path.join(directory, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(body)


def sums(directory):
    names = []
    for base, dirs, files in os.walk(directory):
        dirs.sort()
        for name in files:
            rel = os.path.relpath(os.path.join(base, name), directory).replace(os.sep, "/")
            if rel != "SHA256SUMS":
                names.append(rel)
    lines = [f"{sha256(os.path.join(directory, n))}  {n}\n" for n in sorted(names)]
    with open(os.path.join(directory, "SHA256SUMS"), "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "version":
        print(version(args[0]))
    elif command == "publisher":
        print(publisher(args[0]))
    elif command == "nsis-defines":
        nsis_defines(args[0], pairs(args[1:]))
    elif command == "text":
        text(args[0], args[1], pairs(args[2:]))
    elif command == "notices":
        notices(*args[:3])
    elif command == "zip":
        write_zip(args[0], pairs(args[1:]))
    elif command == "pin-stamp":
        pin_stamp(args[0])
    elif command == "winget":
        write_winget(args[0], pairs(args[1:]))
    elif command == "sums":
        sums(args[0])
    else:
        sys.exit(f"release.py: unknown command {command}\n\n{__doc__}")


if __name__ == "__main__":
    main(sys.argv)
