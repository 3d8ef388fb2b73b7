"""Zembrik-VERSION-setup.exe: the per-user installer, made by NSIS from
packaging/Zembrik.nsi (Debian's nsis, 3.08 or later) by make-installer.sh.

Checked: 32-bit x86, its PE time stamp the commit's, its version resource and
strings, a manifest asking for no elevation (asInvoker), and the program's
icon, every size of it.
"""

import os
import struct
import xml.etree.ElementTree as ET

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "Zembrik-VERSION-setup.exe"
COMPARE = True


def make(r, path):
    import subprocess

    version = subprocess.run(["makensis", "-VERSION"], capture_output=True, text=True).stdout.strip()
    print(f"== the installer (NSIS {version})", flush=True)
    subprocess.run(["bash", os.path.join(release.HERE, "make-installer.sh"), r.version, r.publisher,
                    os.path.join(r.stage, "Zembrik.exe"), path], check=True)


def check(path, facts, r):
    global pefile
    import pefile

    check_installer(path, facts.version, facts.publisher, facts.epoch, r)


def icon_images(pe):
    """The images of a PE file's first icon group, in the group's order."""
    by_type = {e.id: e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries}

    def data(entry):
        leaf = entry.directory.entries[0].data.struct
        return pe.get_data(leaf.OffsetToData, leaf.Size)

    group = data(by_type[14].directory.entries[0])
    count = struct.unpack_from("<H", group, 4)[0]
    icons = {e.id: data(e) for e in by_type[3].directory.entries}
    return [icons.get(struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]) for i in range(count)]


def check_installer(path, version, publisher, epoch, r):
    data = release.read(path)
    pe = pefile.PE(data=data)
    r.check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"], "the installer is not 32-bit x86")
    r.check(pe.FILE_HEADER.TimeDateStamp == epoch,
            f"the installer's PE time stamp is {pe.FILE_HEADER.TimeDateStamp}, not the commit's time {epoch}")
    r.check(release.version_of(data) == version, f"the installer's version resource says {release.version_of(data)}")
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    r.check(strings.get("ProductVersion") == version and strings.get("CompanyName") == publisher,
            f"the installer's version strings are {strings}")

    manifests = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 24]
    levels = []
    if r.check(manifests, "the installer has no manifest"):
        entry = manifests[0].directory.entries[0].directory.entries[0].data.struct
        root = ET.fromstring(pe.get_data(entry.OffsetToData, entry.Size))
        levels = [e.attrib for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
    r.check([l.get("level") for l in levels] == ["asInvoker"],
            f"the installer's manifest asks for {levels}, not asInvoker: Windows would ask for elevation")

    # Explorer shows the installer with the program's own icon, every size of it.
    with open(os.path.join(release.ROOT, "src", "res", "Zembrik.ico"), "rb") as f:
        ico = f.read()
    count = struct.unpack_from("<H", ico, 4)[0]
    ours = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        ours.append(ico[offset:offset + size])
    try:
        theirs = icon_images(pe)
    except (AttributeError, KeyError, IndexError) as e:
        theirs = [f"unreadable: {e}"]
    r.check(sorted(map(release.digest, filter(None, theirs))) == sorted(map(release.digest, ours)) and None not in theirs,
            f"the installer's icon is not src/res/Zembrik.ico's {count} images ({len(theirs)} found)")
