#!/usr/bin/python3
"""The parts of a release that scripts/release.sh asks for, each the same
bytes from the same inputs:

    release.py version EXE              the four numbers of the exe's version resource
    release.py check-version VERSION [RELEASED]
                                        refuses a version that Windows Installer would not
                                        see as newer than the last released one, or as
                                        that one itself (RELEASED: packaging/released-versions)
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
    release.py winget DIR KEY=VALUE...  the winget manifests of the installers (winget.py)
    release.py sums DIR                 SHA256SUMS over every file under DIR
    release.py make STAGE OUT KEY=VALUE...
                                        every file of the release (MODULES, in order)
                                        into OUT, from the exe, READMEs and notices in
                                        STAGE; KEY=VALUE: version, publisher, and the
                                        settings of packaging/release.conf (winget_id,
                                        installer_url, msi_url, release_notes_url, license,
                                        contact),
                                        build (the build's folder, for its link map)
    release.py owned                    what a release writes in its output directory,
                                        one "f GLOB" (a file) or "d NAME" (a directory) a line
    release.py same-bytes VERSION       the files that two unsigned releases of one commit
                                        hold byte for byte the same, one a line

Times come from SOURCE_DATE_EPOCH (the release script sets it to the
commit's time).
"""

import datetime
import hashlib
import importlib.util
import os
import re
import struct
import sys
import zipfile


ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
HERE = os.path.join(ROOT, "packaging")
PRODUCT = "Zembrik"


def epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        sys.exit("release.py: SOURCE_DATE_EPOCH is not set")
    return int(value)


def release_date():
    """The release's date (ISO, UTC), the commit's: the manifests and the home
    page give it."""
    return datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc).date().isoformat()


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


RELEASED = os.path.join(HERE, "released-versions")


def released_versions(path=RELEASED):
    with open(path, encoding="utf-8") as f:
        lines = [l.split("#", 1)[0].strip() for l in f]
    return [l for l in lines if l]


def version_problem(version, released):
    """Why VERSION cannot be released after the versions RELEASED, or None.
    Windows Installer compares only the first three numbers of a
    ProductVersion when it looks for related products (and each must fit:
    255.255.65535): a version that differs from the last only in the fourth
    would install beside it. The same version again is a rebuild of it,
    which replaces the earlier build."""
    def numbers(v):
        if not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", v):
            return None
        return tuple(int(x) for x in v.split("."))

    this = numbers(version)
    if this is None:
        return f"the version {version!r} is not four numbers"
    if this[0] > 255 or this[1] > 255 or this[2] > 65535:
        return f"the version {version} exceeds Windows Installer's largest, 255.255.65535"
    known = [numbers(v) for v in released]
    if None in known:
        return f"the released versions hold one that is not four numbers: {released}"
    if not known or this in known:
        return None
    last = max(known)
    shown = ".".join(map(str, last))
    if this[:3] == last[:3]:
        return (f"the version {version} differs from the released {shown} only in its fourth number, "
                "which Windows Installer does not compare: it could not tell the two apart (each would replace "
                "the other as a rebuild of one version). Raise the third number (src/res/version.h)")
    if this[:3] < last[:3]:
        return (f"the version {version} is not above the released {shown} in its first three numbers: "
                "Windows Installer would refuse it as a downgrade")
    return None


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
    winget = load("winget", "packaging", "winget.py")
    released = release_date()
    package = None
    if v.get("msi"):
        msi = load("msi", "packaging", "msi.py")
        package = {"url": v["msi_url"], "sha256": sha256(v["msi"]).upper(),
                   "product_code": msi.product_code_of(v["msi"]), "upgrade_code": msi.UPGRADE_CODE}
    files = winget.manifests(v, released, sha256(v["installer"]).upper(), package)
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


class Module:
    """One file of the release (or one directory of files), as its file in
    packaging/modules/ defines it (from_file): its key, its name pattern, its
    make step, its check, and whether two releases of one commit must hold it
    byte for byte the same (a file the release's tests compare; the files
    that only list others, the manifests and the sums, follow from those)."""

    def __init__(self, key, pattern, make, check, compare=False, members=None, nested=False):
        self.key, self.pattern, self.make, self.check = key, pattern, make, check
        self.compare = compare
        # A directory module: the pattern of the files it holds, and whether
        # it holds folders of them too.
        self.members, self.nested = members, nested

    def name(self, version):
        return self.pattern.replace("VERSION", version)

    def glob(self):
        return self.pattern.replace("VERSION", "*")


def module_files(dist, version, modules):
    """The files of these modules as the release in DIST holds them (a
    directory module: the files under it of its pattern)."""
    import fnmatch

    files = []
    for m in modules:
        name = m.name(version)
        if m.members:
            top = os.path.join(dist, name)
            held = [os.path.relpath(os.path.join(b, n), top).replace(os.sep, "/")
                    for b, _, ns in os.walk(top) for n in ns] if os.path.isdir(top) else []
            files += [f"{name}/{n}" for n in held
                      if fnmatch.fnmatchcase(n, m.members) and (m.nested or "/" not in n)]
        else:
            files.append(name)
    return sorted(files)


def before(key):
    """The modules made before this one."""
    keys = [m.key for m in MODULES]
    return MODULES[:keys.index(key)]


class Release:
    """A release as it is made: STAGE holds what its files are made from
    (Zembrik.exe, signed when the release is, README.txt, README.zh-TW.txt,
    NOTICES.txt), OUT the files made so far; values: version, publisher and
    the settings."""

    def __init__(self, stage, out, values):
        self.stage, self.out, self.values = stage, out, values
        self.version, self.publisher = values["version"], values["publisher"]

    def path(self, key):
        return os.path.join(self.out, module(key).name(self.version))


def load(name, *parts):
    """The Python module NAME from the file at the repository's PARTS, loaded
    once (by its path: the release's helpers live in several folders)."""
    if name not in sys.modules:
        found = importlib.util.spec_from_file_location(name, os.path.join(ROOT, *parts))
        loaded = importlib.util.module_from_spec(found)
        sys.modules[name] = loaded
        found.loader.exec_module(loaded)
    return sys.modules[name]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def digest(data):
    """The SHA-256 of bytes, in hex."""
    return hashlib.sha256(data).hexdigest()


def subprocess_output(args):
    import subprocess

    return subprocess.run(args, capture_output=True, text=True).stdout.strip()


def from_file(key):
    """The module packaging/modules/KEY.py: PATTERN, its name (VERSION for the
    version); make(release, path), its make step; check(path, facts, r), its
    check; COMPARE, whether two unsigned releases of one commit hold it byte
    for byte the same; a directory module's MEMBERS (the pattern of its files)
    and NESTED (whether it holds folders of them). The file sees this one as
    its global `release`."""
    loaded = load(f"zembrik_module_{key}", "packaging", "modules", f"{key}.py")
    loaded.release = sys.modules[__name__]
    return Module(key, loaded.PATTERN, loaded.make, loaded.check, compare=getattr(loaded, "COMPARE", False),
                  members=getattr(loaded, "MEMBERS", None), nested=getattr(loaded, "NESTED", False))


# The release's files in the order they are made, each a file of
# packaging/modules/: a file made from others (the manifests name the
# installers' hashes, the bill of materials and the sums the files before
# them) comes after them, the home page, which offers the summed files, last.
# A new release file is its module's file and its name here.
MODULES = [from_file(key) for key in ("zip", "setup", "msi", "winget", "sbom", "sums", "site")]


def module(key):
    found = [m for m in MODULES if m.key == key]
    if not found:
        sys.exit(f"release.py: no release module {key!r}")
    return found[0]


def make(stage, out, values):
    r = Release(stage, out, values)
    os.makedirs(out, exist_ok=True)
    for m in MODULES:
        m.make(r, os.path.join(out, m.name(r.version)))
        if not os.path.exists(os.path.join(out, m.name(r.version))):
            sys.exit(f"release.py: the {m.key} step made no {m.name(r.version)}")


def owned():
    lines = []
    for m in MODULES:
        if m.members:
            lines += [f"d {m.glob()}"] + ([f"d {m.glob()}/*"] if m.nested else []) + [f"f {m.glob()}/{m.members}"]
        else:
            lines.append(f"f {m.glob()}")
    return lines


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "version":
        print(version(args[0]))
    elif command == "check-version":
        problem = version_problem(args[0], released_versions(*args[1:2]))
        if problem:
            sys.exit(f"release.py: {problem}")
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
    elif command == "make":
        make(args[0], args[1], pairs(args[2:]))
    elif command == "owned":
        print("\n".join(owned()))
    elif command == "same-bytes":
        print("\n".join(m.name(args[0]) for m in MODULES if m.compare))
    else:
        sys.exit(f"release.py: unknown command {command}\n\n{__doc__}")


if __name__ == "__main__":
    main(sys.argv)
