#!/usr/bin/python3
"""Checks a release directory written by scripts/release.sh, and fails naming
each slip:

    check_release.py DIST --epoch SECONDS [--built EXE] [--signed]

--epoch   the commit time the release was made from (SOURCE_DATE_EPOCH)
--built   the exe of a normal build: the zip's must be the same bytes (unsigned)
--signed  the release is signed: the zip's exe differs from a build by its signature

Checked: the files are exactly the portable zip, the installer, SHA256SUMS and
the four winget manifests, and SHA256SUMS covers each, beside the home page in
site/ (packaging/site.py's own check: its downloads, sizes and sums); one version throughout
(version.h, the exe's version resource, the file names, the installer's own
version resource, README.txt and every manifest); the zip's entries, their
order and pinned times, and its exe through check_pe.py; both users' READMEs
(English, Traditional Chinese) UTF-8 with a byte-order mark and CRLF line
ends, telling what they must; the installer asks for no elevation, carries
the program's icon and its PE time stamp is the commit's; the manifests are
UTF-8 with LF line ends, valid YAML of schema 1.6 or later with the required
fields, the installer's hash, user scope, the silent switches, the product
code, and a zh-TW locale in Chinese.
"""

import argparse
import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import pefile
import yaml

from repo_modules import load

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


# The release script's own helpers (version, publisher) and its manifest writer.
winget = load("winget", "packaging", "winget.py")
release = load("release", "packaging", "release.py")
site = load("site", "packaging", "site.py")
check_pe = load("check_pe", "tests", "hardening", "check_pe.py")
Report, expected_version = check_pe.Report, check_pe.expected_version

PRODUCT = "Zembrik"
ZIP_ENTRIES = ["Zembrik.exe", "README.txt", "README.zh-TW.txt", "NOTICES.txt"]
HAN = re.compile(r"[\u3400-\u9fff]")
# What each users' README must tell, in its language.
README_NEEDLES = {
    "README.txt": ["Tab", "Enter", "Space", "keeps no settings", "Uninstall", "Traditional Chinese"],
    "README.zh-TW.txt": ["一分鐘倒數計時器", "Tab", "Enter", "空白鍵", "不保存任何設定", "解除安裝", "繁體中文",
                         "「開始」功能表"],
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_files(dist, version, r):
    found = sorted(os.path.relpath(os.path.join(base, n), dist).replace(os.sep, "/")
                   for base, _, names in os.walk(dist) for n in names)
    # The home page is made from the summed files; packaging/site.py checks it.
    pages = [f for f in found if f.startswith("site/")]
    r.check(pages, "the release has no home page (site/)")
    for problem in site.check_site(dist, os.path.join(dist, "site")):
        r.check(False, f"the home page: {problem}")
    found = [f for f in found if not f.startswith("site/")]
    winget = [f"winget/{n}" for n in os.listdir(os.path.join(dist, "winget"))] if os.path.isdir(
        os.path.join(dist, "winget")) else []
    expected = sorted([f"Zembrik-{version}-portable.zip", f"Zembrik-{version}-setup.exe", "SHA256SUMS"] + winget)
    r.check(found == expected, f"the release holds {found}, expected {expected}")
    r.check(len(winget) == 4, f"winget/ holds {winget}: expected the version, installer and two locale manifests")

    listed = {}
    for line in read(os.path.join(dist, "SHA256SUMS")).decode().splitlines():
        digest, _, name = line.partition("  ")
        listed[name] = digest
    r.check(sorted(listed) == [f for f in found if f != "SHA256SUMS"],
            f"SHA256SUMS lists {sorted(listed)}, not every other file of the release")
    for name, digest in listed.items():
        if os.path.isfile(os.path.join(dist, name)):
            r.check(sha256(read(os.path.join(dist, name))) == digest, f"SHA256SUMS: {name} does not match")


def zip_time(epoch):
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    return (when.year, when.month, when.day, when.hour, when.minute, when.second - when.second % 2)


def check_zip(path, version, publisher, epoch, built, signed, r):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        r.check([i.filename for i in infos] == ZIP_ENTRIES,
                f"the zip holds {[i.filename for i in infos]}, expected {ZIP_ENTRIES} in that order")
        for i in infos:
            r.check(i.date_time == zip_time(epoch), f"zip entry {i.filename} is dated {i.date_time}, not the commit's time")
            r.check(i.create_system == 0 and i.external_attr == 0x20,
                    f"zip entry {i.filename} carries host attributes ({i.create_system}, 0x{i.external_attr:x})")
        files = {i.filename: z.read(i) for i in infos}
    exe = files.get("Zembrik.exe", b"")
    if built:
        if signed:
            r.check(exe != read(built), "the signed release's exe is the unsigned build")
        else:
            r.check(exe == read(built), f"the zip's Zembrik.exe is not byte for byte {built}")
    scratch = path + ".Zembrik.exe"
    with open(scratch, "wb") as f:
        f.write(exe)
    pe_check = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "hardening", "check_pe.py"), scratch],
                              capture_output=True, text=True)
    os.remove(scratch)
    r.check(pe_check.returncode == 0, f"the zip's exe fails check_pe.py:\n{pe_check.stdout}")
    r.check(("and a signature of" in pe_check.stdout) == signed,
            f"check_pe.py {'found no' if signed else 'found a'} signature in the zip's exe")
    r.check(release.version_of(exe) == version, "the zip's exe has another version")

    for name, needles in README_NEEDLES.items():
        check_readme(name, files.get(name, b""), version, needles + [publisher], r)
    notices = files.get("NOTICES.txt", b"").decode("utf-8", "replace")
    for needle in ("zlib", "Jean-loup Gailly and Mark Adler", "This notice may not be removed or altered"):
        r.check(needle in notices, f"NOTICES.txt lacks the zlib notice ({needle!r})")


def check_readme(name, data, version, needles, r):
    """UTF-8 with a byte-order mark and CRLF line ends, so that Notepad on every
    Windows shows it; the name and version first; what it must tell."""
    r.check(data.startswith(b"\xef\xbb\xbf"), f"{name} does not begin with UTF-8's byte-order mark")
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        r.check(False, f"{name} is not UTF-8: {e}")
        return
    r.check(text.startswith(f"Zembrik {version}\r\n"), f"{name} does not begin with the name and version")
    r.check("\n" not in text.replace("\r\n", "") and "\r" not in text.replace("\r\n", ""),
            f"{name} has line ends other than CRLF")
    r.check(text.endswith("\r\n"), f"{name} does not end with a line end")
    r.check("@" not in text, f"{name} has a placeholder left")
    for needle in needles:
        r.check(needle in text, f"{name} does not mention {needle!r}")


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
    data = read(path)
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
    with open(os.path.join(ROOT, "src", "res", "Zembrik.ico"), "rb") as f:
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
    r.check(sorted(map(sha256, filter(None, theirs))) == sorted(map(sha256, ours)) and None not in theirs,
            f"the installer's icon is not src/res/Zembrik.ico's {count} images ({len(theirs)} found)")


def check_yaml_writer(r):
    """The manifests' writer quotes what YAML would read otherwise: a value
    read back is the value written."""
    tricky = {"Colon": "a: b", "Hash": "#x", "Quotes": '"q" it\'s', "Dash": "- x", "Affirmative": "yes", "Number": "1.0",
              "Empty": "", "Chinese": "一分鐘：倒數", "Backslash": "C:\\x\\", "Lines": "a\nb",
              "List": ["yes", "no", "1"], "Map": [{"Key": "on", "Other": "null"}]}
    back = yaml.safe_load(winget.yaml_document("locale", tricky))
    r.check(back == tricky, f"the manifests' YAML writer changes values: {back}")


def check_winget(directory, version, publisher, installer, settings, r):
    docs = {}
    for name in sorted(os.listdir(directory)):
        data = read(os.path.join(directory, name))
        # UTF-8 without a byte-order mark, LF line ends, Chinese as characters.
        r.check(not data.startswith(b"\xef\xbb\xbf"), f"{name} begins with a byte-order mark")
        r.check(b"\r" not in data and data.endswith(b"\n"), f"{name} does not have LF line ends throughout")
        r.check(b"\\u" not in data, f"{name} writes characters as escapes")
        try:
            docs[name] = yaml.safe_load(data.decode("utf-8"))
        except (UnicodeDecodeError, yaml.YAMLError) as e:
            r.check(False, f"{name} is not valid YAML in UTF-8: {e}")
    kinds = {doc.get("ManifestType"): (name, doc) for name, doc in docs.items() if isinstance(doc, dict)}
    if not r.check(sorted(kinds) == ["defaultLocale", "installer", "locale", "version"],
                   f"manifest types {sorted(kinds)}, expected defaultLocale, installer, locale and version"):
        return
    required = {
        "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
        "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
        "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                          "License", "ShortDescription", "ManifestType", "ManifestVersion"],
        "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                   "ShortDescription", "Description", "Tags", "ManifestType", "ManifestVersion"],
    }
    ident = kinds["version"][1].get("PackageIdentifier")
    for kind, (name, doc) in kinds.items():
        missing = [k for k in required[kind] if not doc.get(k)]
        r.check(not missing, f"{name} lacks {missing}")
        mv = tuple(int(x) for x in str(doc.get("ManifestVersion", "0")).split("."))
        r.check(mv >= (1, 6, 0), f"{name} is of manifest schema {doc.get('ManifestVersion')}, older than 1.6.0")
        r.check(doc.get("PackageVersion") == version, f"{name} gives version {doc.get('PackageVersion')!r}")
        r.check(doc.get("PackageIdentifier") == ident, f"{name} names another package: {doc.get('PackageIdentifier')}")
        r.check(name.startswith(f"{ident}."), f"{name} is not named after the package {ident}")
        r.check(re.fullmatch(r"[^.\s]{1,32}(\.[^.\s]{1,32}){1,7}", str(ident)) is not None,
                f"the package identifier {ident!r} is not of winget's form")
    r.check(kinds["version"][1].get("DefaultLocale") == kinds["defaultLocale"][1].get("PackageLocale"),
            "the version manifest's default locale is not the locale manifest's")

    inst = kinds["installer"][1]
    entries = inst.get("Installers") or [{}]
    r.check(len(entries) == 1, f"{len(entries)} installers listed, expected one")
    one = {**inst, **entries[0]}
    r.check(str(one.get("InstallerSha256", "")).lower() == sha256(read(installer)),
            "the installer manifest's InstallerSha256 is not the installer's SHA-256")
    r.check(one.get("InstallerType") == "nullsoft", f"InstallerType is {one.get('InstallerType')}")
    r.check(one.get("Scope") == "user", f"Scope is {one.get('Scope')}, not user")
    r.check(one.get("Architecture") == "x86", f"Architecture is {one.get('Architecture')}")
    switches = one.get("InstallerSwitches") or {}
    r.check(switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S",
            f"the silent switches are {switches}")
    r.check(one.get("ProductCode") == PRODUCT, f"ProductCode is {one.get('ProductCode')}, not the uninstall key's name")
    r.check(one.get("InstallerUrl") == settings["installer_url"],
            f"InstallerUrl is {one.get('InstallerUrl')}, not the setting {settings['installer_url']}")
    apps = (inst.get("AppsAndFeaturesEntries") or [{}])[0]
    r.check(apps == {"DisplayName": PRODUCT, "Publisher": publisher, "DisplayVersion": version, "ProductCode": PRODUCT},
            f"AppsAndFeaturesEntries is {apps}")
    locale = kinds["defaultLocale"][1]
    r.check(locale.get("Publisher") == publisher, f"the locale manifest's publisher is {locale.get('Publisher')}")
    r.check(locale.get("ReleaseNotesUrl") == (settings["release_notes_url"] or None),
            f"ReleaseNotesUrl is {locale.get('ReleaseNotesUrl')}, not the setting {settings['release_notes_url']!r}")

    name, chinese = kinds["locale"]
    r.check(name == f"{ident}.locale.zh-TW.yaml" and chinese.get("PackageLocale") == "zh-TW",
            f"the other locale manifest is {name}, of {chinese.get('PackageLocale')}, not zh-TW")
    r.check(chinese.get("Publisher") == publisher, f"{name}: the publisher is {chinese.get('Publisher')}")
    for field in ("PackageName", "ShortDescription", "Description"):
        r.check(HAN.search(str(chinese.get(field, ""))) is not None, f"{name}: {field} is not in Chinese")
    tags = chinese.get("Tags") or []
    r.check(tags and all(HAN.search(t) and len(t) <= 40 and " " not in t for t in tags),
            f"{name}: the tags are not Chinese words of at most 40 characters: {tags}")
    r.check(chinese.get("ReleaseNotesUrl") == locale.get("ReleaseNotesUrl"),
            f"{name}: ReleaseNotesUrl is {chinese.get('ReleaseNotesUrl')}, not the default locale's")


def settings():
    """The release settings as scripts/release.sh reads them (packaging/release.conf
    under the environment)."""
    out = subprocess.run(
        ["bash", "-c", 'source "$1"; printf "%s\\n%s\\n" "$ZEMBRIK_INSTALLER_URL" "$ZEMBRIK_RELEASE_NOTES_URL"', "_",
         os.path.join(ROOT, "packaging", "release.conf")], capture_output=True, text=True, check=True).stdout
    installer_url, notes_url = out.split("\n")[:2]
    return {"installer_url": installer_url, "release_notes_url": notes_url}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dist")
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--built")
    parser.add_argument("--signed", action="store_true")
    args = parser.parse_args()

    r = Report()
    check_yaml_writer(r)
    version = ".".join(map(str, expected_version(os.path.join(ROOT, "src", "res", "version.h"))))
    publisher = release.publisher(os.path.join(ROOT, "src", "ufZembrik.dfm"))
    if args.built:
        r.check(release.version(args.built) == version,
                f"the built exe's version resource says {release.version(args.built)}, version.h {version}")
    check_files(args.dist, version, r)
    zip_path = os.path.join(args.dist, f"Zembrik-{version}-portable.zip")
    setup = os.path.join(args.dist, f"Zembrik-{version}-setup.exe")
    if os.path.isfile(zip_path):
        check_zip(zip_path, version, publisher, args.epoch, args.built, args.signed, r)
    if os.path.isfile(setup):
        check_installer(setup, version, publisher, args.epoch, r)
        conf = {k: v.replace("@VERSION@", version) for k, v in settings().items()}
        check_winget(os.path.join(args.dist, "winget"), version, publisher, setup, conf, r)

    if r.failures:
        print(f"{args.dist}: {len(r.failures)} release check(s) failed:")
        for failure in r.failures:
            print(f"  - {failure}")
        return 1
    print(f"{args.dist}: Zembrik {version}: files, sums, zip, installer and winget manifests all as required")
    return 0


if __name__ == "__main__":
    sys.exit(main())
