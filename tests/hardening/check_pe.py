#!/usr/bin/python3
"""Reads a built Zembrik.exe and fails, naming each slip, unless it is the
hardened, reproducible, self-contained program it must be.

    check_pe.py EXE [--map MAP --objdump OBJDUMP] [--max-size BYTES | --no-size-bar]

EXE          the stripped exe (PE32 i386, or PE32+ x86-64 for the Wine build),
             signed with Authenticode or not
--map        the exe's link map: with the toolchain's --objdump, the code
             must show the stack protector's checks
--max-size   size bar in bytes (default: 262144 for i386, none for x86-64), for
             the program without its signature
--no-size-bar
             no size bar: the clang build, which is not the product, is larger
--version-header
             the header with the version numbers (default: src/res/version.h
             of this repository)
--imports    the list of what the exe may import (default: windows7-imports.txt
             beside this script)

Checked: machine, GUI subsystem, executable image with relocations kept and a
.reloc section; DYNAMICBASE and NXCOMPAT (and HIGH_ENTROPY_VA on x86-64, and
NO_SEH on i386: the image registers no SEH handlers); no Control Flow Guard
flag; no section both writable and executable, none shared; no timestamp in
the file header, the resource directory or a debug directory (there is none);
every import and delay-load import against windows7-imports.txt (the system
DLLs and functions that Windows 7 SP1 without later updates has, each with its
source), HeapSetInformation among them; the DLL search limited at start-up
whether or not the system has SetDefaultDllDirectories (the exe looks it up by
name and imports the fallback, SetDllDirectoryW); the manifest and version
resources, field by field.
A signature (the certificate table that Authenticode appends) may be there:
it must be the last thing in the file and hold one PKCS#7 signature.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

# What the exe may import: the system DLLs and, under each, the functions,
# each with the first Windows client that has it and where that comes from.
# A DLL not listed there (the compiler's runtime DLLs, zlib1.dll, a DLL of our
# own) means the exe is no longer the one self-contained file it must be;
# ADVAPI32 would mean the library's stack-protector set-up is back, which
# loads a cryptographic provider before the DLL search path is restricted.
IMPORTS_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows7-imports.txt")

# The Windows clients up to Windows 7 SP1, as the pages name them. A function
# whose first client is another (Windows 8, or Windows 7 only with an update)
# is not there on a Windows 7 SP1 PC without its later updates, and importing
# it keeps the program from starting there at all.
WINDOWS_7_SP1_OR_EARLIER = ("Windows NT 4.0", "Windows 2000 Professional", "Windows XP", "Windows Vista", "Windows 7")


def read_imports_list(path):
    """{dll: {function: first client}} from the list: `[dll]` headings, then
    `function | first client | source` lines; # starts a comment."""
    allowed, dll = {}, None
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                dll = line[1:-1].lower()
                allowed.setdefault(dll, {})
                continue
            fields = [field.strip() for field in line.split("|")]
            if dll is None or len(fields) != 3 or not all(fields):
                sys.exit(f"{path}:{n}: expected `function | first client | source` under a [dll] heading")
            allowed[dll][fields[0]] = fields[1]
    return allowed


def on_windows_7_sp1(client):
    """Whether a function whose page names this first client is on Windows 7 SP1 without later updates."""
    return "KB" not in client and any(re.match(re.escape(c) + r"(?![\w.])", client) for c in WINDOWS_7_SP1_OR_EARLIER)


ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
    "processorArchitecture": "*",
}

RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 1033

DLLCHAR = pefile.DLL_CHARACTERISTICS
SECTION = pefile.SECTION_CHARACTERISTICS


class Report:
    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok


def local(tag):
    """An element's name without its namespace."""
    return tag.rsplit("}", 1)[-1]


WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


def signature_size(pe, data, r):
    """The bytes of the certificate table, which a signature appends to the
    file (0 when unsigned)."""
    table = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if table.VirtualAddress == 0 and table.Size == 0:
        return 0
    start, size = table.VirtualAddress, table.Size  # a file offset, not an address
    if not r.check(start + size == len(data) and start % 8 == 0 and size >= 8,
                   f"the certificate table ({size} bytes at {start}) is not the aligned end of the file"):
        return 0
    length, revision, kind = struct.unpack_from("<IHH", data, start)
    r.check(length <= size and revision == WIN_CERT_REVISION_2_0 and kind == WIN_CERT_TYPE_PKCS_SIGNED_DATA,
            f"the certificate table holds no Authenticode signature (revision 0x{revision:x}, type {kind})")
    return size


def expected_version(header):
    """The four numbers of the version resource, as src/res/version.h gives them."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    numbers = []
    for part in ("MAJOR", "MINOR", "PATCH", "BUILD"):
        m = re.search(rf"#define ZEMBRIK_VERSION_{part} (\d+)", text)
        if not m:
            sys.exit(f"{header}: no ZEMBRIK_VERSION_{part}")
        numbers.append(int(m.group(1)))
    return numbers


def check_headers(pe, size, max_size, r, size_bar=True):
    machine = pe.FILE_HEADER.Machine
    is_i386 = machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]
    is_amd64 = machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
    r.check(is_i386 or is_amd64, f"machine 0x{machine:04x} is neither i386 nor x86-64")
    magic = pe.OPTIONAL_HEADER.Magic
    if is_i386:
        r.check(magic == pefile.OPTIONAL_HEADER_MAGIC_PE, f"optional header magic 0x{magic:x}: not PE32")
    if is_amd64:
        r.check(magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS, f"optional header magic 0x{magic:x}: not PE32+")

    subsystem = pe.OPTIONAL_HEADER.Subsystem
    r.check(subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
            f"subsystem {subsystem}: not the Windows GUI subsystem (a console would open)")

    flags = pe.FILE_HEADER.Characteristics
    r.check(flags & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_EXECUTABLE_IMAGE"], "not marked an executable image")
    r.check(not flags & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"], "marked a DLL")
    r.check(not flags & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"],
            "relocations stripped: the image cannot be moved, so DYNAMICBASE is void")

    dll = pe.OPTIONAL_HEADER.DllCharacteristics
    r.check(dll & DLLCHAR["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"], "DYNAMICBASE (ASLR) flag missing")
    r.check(dll & DLLCHAR["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"], "NXCOMPAT (DEP) flag missing")
    r.check(not dll & DLLCHAR["IMAGE_DLLCHARACTERISTICS_GUARD_CF"],
            "Control Flow Guard flag set, but these toolchains emit no CFG tables")
    if is_i386:
        r.check(dll & DLLCHAR["IMAGE_DLLCHARACTERISTICS_NO_SEH"],
                "NO_SEH flag missing: the image must say it registers no SEH handlers")
    if is_amd64:
        r.check(dll & DLLCHAR["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"], "HIGH_ENTROPY_VA flag missing")

    relocs = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    r.check(relocs.VirtualAddress != 0 and relocs.Size > 0, "no base relocation directory")
    names = [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in pe.sections]
    r.check(".reloc" in names, f"no .reloc section (sections: {', '.join(names)})")

    for s, name in zip(pe.sections, names):
        c = s.Characteristics
        r.check(not (c & SECTION["IMAGE_SCN_MEM_WRITE"] and c & SECTION["IMAGE_SCN_MEM_EXECUTE"]),
                f"section {name} is both writable and executable")
        r.check(not c & SECTION["IMAGE_SCN_MEM_SHARED"], f"section {name} is shared between processes")

    r.check(pe.FILE_HEADER.TimeDateStamp == 0,
            f"file header TimeDateStamp is 0x{pe.FILE_HEADER.TimeDateStamp:08x}, not 0: builds differ by date")
    debug = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]]
    r.check(debug.VirtualAddress == 0 and debug.Size == 0, "a debug directory is present (the exe is not stripped)")

    if max_size is None and is_i386:
        max_size = 256 * 1024
    if size_bar and max_size is not None:
        r.check(size <= max_size, f"size {size} bytes ({size / 1024:.1f} KiB) is over the bar of {max_size} bytes")
    return is_i386


def imported_functions(entries, r, kind):
    """{(dll in lower case, function)} of an import or delay-load table."""
    functions = set()
    for entry in entries:
        dll = entry.dll.decode("ascii", "replace").lower()
        for i in entry.imports:
            if r.check(i.name is not None, f"{kind} {dll} #{i.ordinal} by ordinal: nothing says what that is"):
                functions.add((dll, i.name.decode("ascii", "replace")))
    return functions


def check_imports(pe, data, allowed, r):
    entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    r.check(entries, "no import directory")
    imported = imported_functions(entries, r, "imports")
    delayed = imported_functions(getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []), r, "delay-imports")
    for kind, functions in (("imports", imported), ("delay-imports", delayed)):
        for dll in sorted({d for d, _ in functions} - set(allowed)):
            r.check(False, f"{kind} {dll}, which is not one of the system DLLs the program may import")
        for dll, name in sorted(functions):
            if dll not in allowed:
                continue
            client = allowed[dll].get(name)
            if not r.check(client is not None, f"{kind} {name} from {dll}, which the list of what Windows 7 SP1 "
                                               f"has ({os.path.basename(IMPORTS_LIST)}) does not hold"):
                continue
            r.check(on_windows_7_sp1(client), f"{kind} {name} from {dll}, which needs {client}: newer than "
                                              "Windows 7 SP1 without later updates, where the program would not start")
    # The system turns it on by itself only for 64-bit processes and for
    # 32-bit exes marked for a later subsystem version than this one.
    r.check(("kernel32.dll", "HeapSetInformation") in imported,
            "HeapSetInformation is not imported: the heap is not set to end the process on corruption")
    # The DLL search is limited at start-up either way: SetDefaultDllDirectories
    # looked up by name in kernel32 where the system has it, SetDllDirectoryW
    # (imported: Windows XP SP1 and later have it) where it does not.
    looked_up = {("kernel32.dll", f) for f in ("GetModuleHandleW", "GetProcAddress", "SetDllDirectoryW")}
    r.check(looked_up <= imported, "the DLL search is not limited either way: "
            f"{', '.join(sorted(f for _, f in looked_up - imported))} not imported")
    r.check(b"SetDefaultDllDirectories\0" in data and "kernel32.dll\0".encode("utf-16-le") in data,
            "the exe never looks up SetDefaultDllDirectories in kernel32.dll: the DLL search is never "
            "limited to the system directory")


def resource(pe, type_id, r, what):
    """The data of the one resource of this type, which must be id 1 in English (US)."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if not r.check(root is not None, "no resource directory"):
        return None
    r.check(root.struct.TimeDateStamp == 0,
            f"resource directory TimeDateStamp is 0x{root.struct.TimeDateStamp:08x}, not 0")
    types = [t for t in root.entries if t.id == type_id]
    if not r.check(len(types) == 1, f"{what}: {len(types)} resource types {type_id}, expected one"):
        return None
    ids = types[0].directory.entries
    if not r.check(len(ids) == 1 and ids[0].id == 1,
                   f"{what}: resource names {[e.id if e.id is not None else str(e.name) for e in ids]}, expected only 1"):
        return None
    langs = ids[0].directory.entries
    if not r.check(len(langs) == 1 and langs[0].id == LANG_EN_US,
                   f"{what}: languages {[e.id for e in langs]}, expected only {LANG_EN_US} (English, US)"):
        return None
    data = langs[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def check_manifest(pe, r):
    data = resource(pe, RT_MANIFEST, r, "manifest")
    if data is None:
        return
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        r.check(False, f"manifest is not well-formed XML: {e}")
        return
    r.check(root.tag == f"{{{ASM_V1}}}assembly" and root.get("manifestVersion") == "1.0",
            f"manifest root is {root.tag} version {root.get('manifestVersion')}, not an asm.v1 assembly 1.0")
    children = sorted(local(c.tag) for c in root)
    r.check(children == ["dependency", "trustInfo"],
            f"manifest holds {children}: expected exactly one dependency and one trustInfo "
            "(no application settings, so no DPI awareness)")
    for element in root.iter():
        r.check(local(element.tag).lower() not in ("dpiaware", "dpiawareness"),
                f"manifest declares DPI awareness ({local(element.tag)}): the program is DPI-unaware")

    identities = root.findall(f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/{{{ASM_V1}}}assemblyIdentity")
    if r.check(len(identities) == 1, f"manifest names {len(identities)} dependent assemblies, expected one"):
        r.check(dict(identities[0].attrib) == COMMON_CONTROLS,
                f"manifest dependency is {dict(identities[0].attrib)}, not Common Controls 6.0.0.0")

    trust = root.findall(f"{{{ASM_V3}}}trustInfo")
    if not r.check(len(trust) == 1, "manifest has no asm.v3 trustInfo"):
        return
    levels = list(trust[0].iter(f"{{{ASM_V3}}}requestedExecutionLevel"))
    elements = sorted(local(e.tag) for e in trust[0].iter())
    r.check(elements == ["requestedExecutionLevel", "requestedPrivileges", "security", "trustInfo"],
            f"trustInfo holds {elements}, expected only security/requestedPrivileges/requestedExecutionLevel")
    if r.check(len(levels) == 1, f"trustInfo has {len(levels)} requestedExecutionLevel elements, expected one"):
        r.check(dict(levels[0].attrib) == {"level": "asInvoker", "uiAccess": "false"},
                f"requested execution level is {dict(levels[0].attrib)}, not asInvoker without uiAccess")


def check_version(pe, version, r):
    if resource(pe, RT_VERSION, r, "version") is None:
        return
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not r.check(fixed, "version resource has no fixed file information"):
        return
    f = fixed[0]
    text = ".".join(map(str, version))
    numbers = (version[0] << 16 | version[1], version[2] << 16 | version[3])
    r.check((f.FileVersionMS, f.FileVersionLS) == numbers,
            f"FILEVERSION is {f.FileVersionMS >> 16}.{f.FileVersionMS & 0xFFFF}."
            f"{f.FileVersionLS >> 16}.{f.FileVersionLS & 0xFFFF}, not {text}")
    r.check((f.ProductVersionMS, f.ProductVersionLS) == numbers, f"PRODUCTVERSION is not {text}")
    r.check(f.FileFlagsMask == 0x3F, f"FILEFLAGSMASK is 0x{f.FileFlagsMask:x}, not 0x3F")
    r.check(f.FileFlags == 0, f"FILEFLAGS is 0x{f.FileFlags:x}, not 0 (debug, pre-release or patched)")
    r.check(f.FileOS == 0x4, f"FILEOS is 0x{f.FileOS:x}, not VOS__WINDOWS32")
    r.check(f.FileType == 0x1, f"FILETYPE is 0x{f.FileType:x}, not VFT_APP")
    r.check(f.FileSubtype == 0, f"FILESUBTYPE is 0x{f.FileSubtype:x}, not 0")
    r.check((f.FileDateMS, f.FileDateLS) == (0, 0), "the version resource carries a file date")

    tables, translations = [], []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            key = entry.Key.decode() if isinstance(entry.Key, bytes) else entry.Key
            if key == "StringFileInfo":
                tables.extend(entry.StringTable)
            elif key == "VarFileInfo":
                for var in entry.Var:
                    translations.extend(var.entry.items())
    keys = [t.LangID.decode().upper() if isinstance(t.LangID, bytes) else t.LangID.upper() for t in tables]
    if r.check(keys == ["040904E4"], f"string tables {keys}, expected exactly 040904E4"):
        strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        r.check(strings == {"FileVersion": text, "ProductVersion": text},
                f"version strings are {strings}, expected exactly FileVersion and ProductVersion {text}")
    pairs = [(k.decode() if isinstance(k, bytes) else k, v) for k, v in translations]
    r.check(pairs == [("Translation", "0x0409 0x04e4")],
            f"VarFileInfo translations are {pairs}, expected exactly 0x0409 (English, US) with code page 1252")


STACK_CHK_FAIL = ("__stack_chk_fail", "___stack_chk_fail")


def failure_report_address(map_path, image_base):
    """The stack protector's failure report in the link map: GNU ld's lists
    `ADDRESS SYMBOL`; lld's, under its `Address Size Align Out In Symbol`
    heading, `ADDRESS SIZE ALIGN SYMBOL` with the address relative to the
    image base."""
    address = None
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lld = f.readline().split()[:3] == ["Address", "Size", "Align"]
        for line in f:
            fields = line.split()
            if lld and len(fields) == 4 and fields[3] in STACK_CHK_FAIL:
                address = image_base + int(fields[0], 16)
            elif not lld and len(fields) == 2 and fields[1] in STACK_CHK_FAIL:
                address = int(fields[0], 16)
    return address


def check_stack_protector(exe, image_base, map_path, objdump, r):
    """The stack protector shows in the code as calls to its failure report
    from every guarded function. The stripped exe keeps no symbols, so the
    report's address comes from the link map."""
    address = failure_report_address(map_path, image_base)
    if not r.check(address is not None, f"the link map {map_path} has no stack-protector failure report"):
        return
    listing = subprocess.run([objdump, "-d", exe], capture_output=True, text=True, check=True).stdout
    # GNU objdump writes `call 0x40e3d0`, LLVM's `calll 0x40e3d0 <.text+0xd3d0>`.
    call = re.compile(rf"\scall[lq]?\s+0x{address:x}(\s|$)")
    calls = sum(1 for line in listing.splitlines() if call.search(line))
    # Each function with a local buffer or an address-taken local checks its
    # canary; without -fstack-protector-strong there are none.
    r.check(calls >= 10, f"only {calls} functions check the stack canary: -fstack-protector-strong is not in effect")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe")
    parser.add_argument("--map")
    parser.add_argument("--objdump", default="objdump")
    size_bar = parser.add_mutually_exclusive_group()
    size_bar.add_argument("--max-size", type=int)
    size_bar.add_argument("--no-size-bar", action="store_true")
    parser.add_argument("--imports", default=IMPORTS_LIST)
    parser.add_argument("--version-header",
                        default=os.path.join(os.path.dirname(__file__), "..", "..", "src", "res", "version.h"))
    args = parser.parse_args()

    with open(args.exe, "rb") as f:
        data = f.read()
    pe = pefile.PE(data=data)
    r = Report()
    signature = signature_size(pe, data, r)
    check_headers(pe, len(data) - signature, args.max_size, r, size_bar=not args.no_size_bar)
    check_imports(pe, data, read_imports_list(args.imports), r)
    check_manifest(pe, r)
    check_version(pe, expected_version(args.version_header), r)
    if args.map:
        check_stack_protector(args.exe, pe.OPTIONAL_HEADER.ImageBase, args.map, args.objdump, r)

    if r.failures:
        print(f"{args.exe}: {len(r.failures)} hardening check(s) failed:")
        for failure in r.failures:
            print(f"  - {failure}")
        return 1
    signed = f" and a signature of {signature}" if signature else ""
    print(f"{args.exe}: {len(data) - signature} bytes{signed}; hardening, imports, manifest and version all as required")
    return 0


if __name__ == "__main__":
    sys.exit(main())
