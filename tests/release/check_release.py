#!/usr/bin/python3
"""Checks a release directory written by scripts/release.sh, and fails naming
each slip:

    check_release.py DIST --epoch SECONDS [--built EXE] [--signed]

--epoch   the commit time the release was made from (SOURCE_DATE_EPOCH)
--built   the exe of a normal build: the zip's must be the same bytes (unsigned)
--signed  the release is signed: the zip's exe differs from a build by its signature

Checked: the files are exactly those of the release's modules
(packaging/release.py's MODULES), and each passes its module's check here
(check_<key>_module): the portable zip, the installer, the four winget
manifests, SHA256SUMS covering every file but the home page, and the home page in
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
import fnmatch
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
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
msi = load("msi", "packaging", "msi.py")
site = load("site", "packaging", "site.py")
msi_rules = load("msi_rules", "tests", "release", "msi_rules.py")
check_pe = load("check_pe", "tests", "hardening", "check_pe.py")
spdx = load("spdx", "tests", "release", "spdx.py")
Report, expected_version = check_pe.Report, check_pe.expected_version

PRODUCT = "Zembrik"
ZIP_ENTRIES = ["Zembrik.exe", "README.txt", "README.zh-TW.txt", "NOTICES.txt"]
HAN = re.compile(r"[\u3400-\u9fff]")
# What each users' README must tell, in its language.
README_NEEDLES = {
    "README.txt": ["Tab", "Enter", "Space", "press Shift+Tab once", "keeps no settings",
                   "Uninstall", "Traditional Chinese", "Windows 7 SP1", "Settings > Apps > Installed apps",
                   "Settings > Apps > Apps & features", "Control Panel > Programs and Features"],
    "README.zh-TW.txt": ["一分鐘倒數計時器", "Tab", "Enter", "空白鍵", "先按一次 Shift+Tab（或按兩次 Tab）選到「Start」",
                         "不儲存任何設定", "沒有任何設定", "鍵盤操作", "解除安裝", "繁體中文", "「開始」功能表",
                         "Windows 7 SP1 以上", "「設定」>「應用程式」>「已安裝的應用程式」",
                         "「設定」>「應用程式」>「應用程式與功能」", "「控制台」>「程式和功能」"],
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Facts:
    """What every module's check may need: the release's directory, version,
    publisher and commit time, the build it must hold, whether it is signed,
    and the release settings."""

    def __init__(self, **values):
        self.__dict__.update(values)

    def path(self, key):
        return os.path.join(self.dist, release.module(key).name(self.version))


def module_files(dist, version, modules):
    """The files of these modules as the release holds them (a directory
    module: the files under it of its pattern)."""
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
    keys = [m.key for m in release.MODULES]
    return release.MODULES[:keys.index(key)]


def check_files(dist, version, r):
    """The release holds exactly its modules' files and nothing else."""
    found = sorted(os.path.relpath(os.path.join(base, n), dist).replace(os.sep, "/")
                   for base, _, names in os.walk(dist) for n in names)
    expected = module_files(dist, version, release.MODULES)
    r.check(found == expected, f"the release holds {found}, expected {expected}")
    return found


def check_sums_module(path, facts, r):
    """SHA256SUMS covers every module's files but its own and the home page's,
    wherever the module stands in the list (a file made after the sums would
    be missing from them)."""
    dist = os.path.dirname(path)
    summed = [m for m in release.MODULES if m.key not in ("sums", "site")]
    found = module_files(dist, facts.version, summed)
    listed = {}
    for line in read(path).decode().splitlines():
        digest, _, name = line.partition("  ")
        listed[name] = digest
    r.check(sorted(listed) == found, f"SHA256SUMS lists {sorted(listed)}, not every file but the home page: {found}")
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
    r.check(re.search(r"@[A-Z_]+@", text) is None, f"{name} has a placeholder left")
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


def check_winget(directory, version, publisher, installer, settings, r, package=None):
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
    r.check(len(entries) == (2 if package else 1), f"{len(entries)} installers listed, expected the per-user installer"
            + (" and the per-machine package" if package else ""))
    if package and len(entries) > 1:
        check_winget_msi({**inst, **entries[1]}, version, publisher, package, settings, r)
    one = {**inst, **entries[0]}
    r.check(str(one.get("InstallerSha256", "")).lower() == sha256(read(installer)),
            "the installer manifest's InstallerSha256 is not the installer's SHA-256")
    r.check(one.get("InstallerType") == "nullsoft", f"InstallerType is {one.get('InstallerType')}")
    # The installer speaks each of its languages, by the user's Windows: no
    # single locale of its own.
    r.check("InstallerLocale" not in one, f"the installer manifest gives one InstallerLocale, {one.get('InstallerLocale')}")
    r.check(one.get("Scope") == "user", f"Scope is {one.get('Scope')}, not user")
    r.check(one.get("Architecture") == "x86", f"Architecture is {one.get('Architecture')}")
    switches = one.get("InstallerSwitches") or {}
    r.check(switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S",
            f"the silent switches are {switches}")
    r.check(one.get("ProductCode") == PRODUCT, f"ProductCode is {one.get('ProductCode')}, not the uninstall key's name")
    r.check(one.get("ExpectedReturnCodes") == [{"InstallerReturnCode": 2, "ReturnResponse": "packageInUse"}],
            f"the installer's code 2 (Zembrik is running) is not told as packageInUse: {one.get('ExpectedReturnCodes')}")
    # Windows 7 SP1 (6.1.7601) is the oldest Windows the program runs on.
    r.check(str(one.get("MinimumOSVersion")) == "6.1.7601.0",
            f"MinimumOSVersion is {one.get('MinimumOSVersion')}, not Windows 7 SP1's 6.1.7601.0")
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
    for doc_name, doc in (kinds["defaultLocale"], kinds["locale"]):
        r.check(doc.get("PackageName") == PRODUCT, f"{doc_name}: PackageName is {doc.get('PackageName')!r}, not the name {PRODUCT}")
    for field in ("ShortDescription", "Description"):
        r.check(HAN.search(str(chinese.get(field, ""))) is not None, f"{name}: {field} is not in Chinese")
    # As the README of Taiwan says it.
    r.check("不儲存任何設定" in str(chinese.get("Description", "")), f"{name}: the description does not say 不儲存任何設定")
    # Who made it and how to reach them, in each locale, from the release's
    # settings; the licence in the locale's words, where it is a word.
    for doc_name, doc in (kinds["defaultLocale"], kinds["locale"]):
        r.check(doc.get("Author") == publisher, f"{doc_name}: the author is {doc.get('Author')}, not {publisher}")
        text = str(doc.get("Description", ""))
        r.check(settings["contact"] in text and publisher in text,
                f"{doc_name}: the description does not give the maker and the contact {settings['contact']}")
        r.check("Windows 7 SP1" in text, f"{doc_name}: the description does not say Windows 7 SP1")
    license_zh = str(chinese.get("License", ""))
    r.check(HAN.search(license_zh) is not None or re.fullmatch(r"[A-Za-z0-9.+-]+( (AND|OR|WITH) [A-Za-z0-9.+-]+)*",
                                                                license_zh) and license_zh != "Proprietary",
            f"{name}: the licence {license_zh!r} is an English word, not Chinese")
    tags = chinese.get("Tags") or []
    r.check(tags and all(HAN.search(t) and len(t) <= 40 and " " not in t for t in tags),
            f"{name}: the tags are not Chinese words of at most 40 characters: {tags}")
    r.check(chinese.get("ReleaseNotesUrl") == locale.get("ReleaseNotesUrl"),
            f"{name}: ReleaseNotesUrl is {chinese.get('ReleaseNotesUrl')}, not the default locale's")


def check_zip_module(path, facts, r):
    check_zip(path, facts.version, facts.publisher, facts.epoch, facts.built, facts.signed, r)


def check_setup_module(path, facts, r):
    check_installer(path, facts.version, facts.publisher, facts.epoch, r)


def check_winget_module(path, facts, r):
    names = os.listdir(path) if os.path.isdir(path) else []
    r.check(len(names) == 4, f"winget/ holds {names}: expected the version, installer and two locale manifests")
    if names and os.path.isfile(facts.path("setup")):
        check_winget(path, facts.version, facts.publisher, facts.path("setup"), facts.settings, r,
                     facts.path("msi"))


msi_tables = msi_rules.export


def msi_summary(path):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
    out = subprocess.run(["msiinfo", "suminfo", path], capture_output=True, text=True, env=env, check=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


TABLES = tuple(sorted(set(msi_rules.TABLES) | {"CustomAction", "FeatureComponents", "Icon", "InstallExecuteSequence"}))


def check_msi(path, version, publisher, epoch, exe, signed, r):
    """The per-machine package, read back from its tables and summary."""
    t = msi_tables(path, *TABLES)
    props = {row["Property"]: row["Value"] for row in t["Property"]}
    # Both codes are the build's: the same from the same inputs, others from others.
    product_code, package_code = msi.codes(version, publisher, sha256(exe), epoch)
    want = {"ALLUSERS": "1", "ProductName": PRODUCT, "ProductVersion": version, "Manufacturer": publisher,
            "ProductCode": product_code, "UpgradeCode": msi.UPGRADE_CODE,
            "ARPNOMODIFY": "1", "ARPNOREPAIR": "1", "ARPPRODUCTICON": "Zembrik.ico",
            "REBOOT": "ReallySuppress", "MSIRESTARTMANAGERCONTROL": "Disable"}
    wrong = {k: props.get(k) for k, v in want.items() if props.get(k) != v}
    r.check(not wrong, f"the package's properties differ: {wrong}")
    r.check("MSIINSTALLPERUSER" not in props, "the package lets a user install it for themselves alone")
    r.check(re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", props.get("ProductCode", "")) is not None,
            f"the ProductCode {props.get('ProductCode')} is not a GUID in braces")

    summary = msi_summary(path)
    r.check(summary.get("Template") == "Intel;1033", f"the summary's platform and languages: {summary.get('Template')}")
    # Word count 2: compressed, and without the bit (8) that marks a package
    # needing no elevation, i.e. one that installs per user.
    r.check(summary.get("Source", "").split()[0] == "2", f"the summary's word count is {summary.get('Source')}, not 2")
    r.check(summary.get("Author") == publisher, f"the summary's author is {summary.get('Author')}")
    r.check(summary.get("Revision number (UUID)") == package_code,
            f"the package code {summary.get('Revision number (UUID)')} is not the build's {package_code}")
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%a %b %e %H:%M:%S %Y")
    if not signed:
        r.check(summary.get("Created") == when and summary.get("Last saved") == when,
                f"the summary's times {summary.get('Created')}, {summary.get('Last saved')} are not the commit's {when}")
    # One custom action, a property set (type 51, no code): ARPINSTALLLOCATION, the
    # entry's InstallLocation, the folder as resolved once costing is done, before
    # the product is registered.
    actions = [(a["Action"], a["Type"], a["Source"], a["Target"]) for a in t["CustomAction"]]
    r.check(actions == [(msi.SET_INSTALL_LOCATION, "51", "ARPINSTALLLOCATION", "[INSTALLDIR]")],
            f"the package's custom actions are not the one that sets ARPINSTALLLOCATION: {actions}")
    sequence = {a["Action"]: int(a["Sequence"]) for a in t["InstallExecuteSequence"] if a["Sequence"]}
    at = sequence.get(msi.SET_INSTALL_LOCATION, 0)
    r.check(sequence.get("CostFinalize", 1 << 30) < at < sequence.get("RegisterProduct", 0),
            f"ARPINSTALLLOCATION is not set between CostFinalize and RegisterProduct: {at}")
    # Windows' own validation (the ICEs) and its reading of the Upgrade table.
    for problem in msi_rules.ice_problems(t) + msi_rules.upgrade_problems(t, version):
        r.check(False, problem)

    # Every component has a key path and the GUID of the package's source; the
    # shortcut's components are installed one or the other, by the machine's language.
    guids = {c["Component"]: c["ComponentId"] for c in t["Component"]}
    r.check(all(c["KeyPath"] for c in t["Component"]), f"a component without a key path: {t['Component']}")
    with open(os.path.join(ROOT, "packaging", "Zembrik.wxs"), encoding="utf-8") as f:
        source = {e.get("Id"): "{" + e.get("Guid") + "}" for e in ET.fromstring(f.read()).iter()
                  if e.tag.endswith("}Component")}
    r.check(guids == source, f"the components' GUIDs {guids} are not Zembrik.wxs's {source}")
    conditions = {c["Component"]: c["Condition"] for c in t["Component"]}
    r.check(conditions == {"Program": "", **msi.shortcut_conditions()}, f"the components' conditions: {conditions}")
    # Traditional Chinese by the per-user installer's rule: Taiwan, Hong Kong, Macao
    # and Chinese marked as traditional; English for the mainland and Singapore
    # (the package's Big5 holds no Simplified Chinese) and everything else.
    traditional = sorted(int(i) for i in re.findall(r"SystemLanguageID = (\d+)", conditions.get("ShortcutChinese", "")))
    r.check(traditional == [1028, 3076, 5124, 31748], f"the Chinese shortcut's languages: {traditional}")

    dirs = {d["Directory"]: (d["Directory_Parent"], d["DefaultDir"]) for d in t["Directory"]}
    r.check(dirs.get("INSTALLDIR") == ("ProgramFilesFolder", PRODUCT),
            f"the program's folder is not [ProgramFilesFolder]Zembrik: {dirs.get('INSTALLDIR')}")
    files = [(f["FileName"], f["Component_"], f["Version"], f["Language"]) for f in t["File"]]
    language = str(msi.exe_language(exe))
    r.check(files == [("Zembrik.exe", "Program", version, language)], f"the package's files: {files}")
    shortcuts = sorted((s["Directory_"], s["Name"], s["Target"], s["WkDir"], s["Icon_"], s["Description"])
                       for s in t["Shortcut"])
    expected = sorted(("ProgramMenuFolder", PRODUCT, "[INSTALLDIR]Zembrik.exe", "INSTALLDIR", "Zembrik.ico", d)
                      for d in ("A one-minute countdown timer", msi.CHINESE))
    r.check(shortcuts == expected, f"the shortcuts: {shortcuts}")
    # The machine's record of the shortcut under HKLM (2), and the shortcuts' key
    # paths under HKCU (1), which the ICEs ask of them: nothing else.
    values = sorted((row["Component_"], row["Root"], row["Key"], row["Name"], row["Value"]) for row in t["Registry"])
    r.check(values == sorted([(f"{kind}{lang}", root, r"Software\Zembrik", name, value)
                              for lang, value in (("English", "en"), ("Chinese", "zh-TW"))
                              for kind, root, name in (("Record", "2", "StartMenuShortcut"),
                                                       ("Shortcut", "1", "MachineShortcut"))]),
            f"the package's registry values: {values}")
    r.check([c["Condition"] for c in t["LaunchCondition"]] == ["NOT WIX_DOWNGRADE_DETECTED"],
            f"the launch conditions do not refuse a downgrade: {t['LaunchCondition']}")

    # The exe it installs is the release's.
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["msiextract", "-C", out, path], capture_output=True, check=True)
        found = [os.path.join(b, n) for b, _, ns in os.walk(out) for n in ns]
        r.check(len(found) == 1 and os.path.basename(found[0]) == "Zembrik.exe" and read(found[0]) == exe,
                f"the package's files are not the release's Zembrik.exe: {found}")
    return t


def check_msi_module(path, facts, r):
    with zipfile.ZipFile(facts.path("zip")) as z:
        exe = z.read("Zembrik.exe")
    this = check_msi(path, facts.version, facts.publisher, facts.epoch, exe, facts.signed, r)
    # Other packages of the same program: another version's, and another build
    # of this version (another commit's time): the same UpgradeCode and
    # component GUIDs, each its own ProductCode and package code. The same
    # inputs again: the same bytes.
    other = "0.0.0.1" if facts.version != "0.0.0.1" else "0.0.0.2"
    builds = {"another version": (other, facts.epoch), "another build": (facts.version, facts.epoch + 1),
              "the same inputs": (facts.version, facts.epoch)}
    mine = ({row["Property"]: row["Value"] for row in this["Property"]}, msi_summary(path))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "Zembrik.exe"), "wb") as f:
            f.write(exe)
        signing = {k: os.environ.pop(k) for k in ("ZEMBRIK_SIGN_PKCS12",) if k in os.environ}
        try:
            for what, (v, e) in builds.items():
                made = os.path.join(work, f"{v}-{e}.msi")
                msi.make(v, facts.publisher, os.path.join(work, "Zembrik.exe"), made, e)
                that = msi_tables(made, "Property", "Component")
                props = {row["Property"]: row["Value"] for row in that["Property"]}
                code = msi_summary(made).get("Revision number (UUID)")
                if what == "the same inputs":
                    if not facts.signed:
                        r.check(read(made) == read(path), "the package made again from the same inputs differs")
                    continue
                r.check(props["ProductCode"] != mine[0]["ProductCode"], f"{what} has this package's ProductCode")
                r.check(code != mine[1].get("Revision number (UUID)"), f"{what} has this package's package code")
                r.check(props["UpgradeCode"] == mine[0]["UpgradeCode"], f"{what} has another UpgradeCode")
                r.check(that["Component"] == this["Component"], f"{what} has other components")
        finally:
            os.environ.update(signing)


def check_sbom_module(path, facts, r):
    """The bill of materials: valid SPDX 2.3 (tests/release/spdx.py), the
    Zembrik package holding every other file of the release and the exe, each
    with its hashes, and what the exe links statically, by version."""
    import json

    try:
        doc = json.loads(read(path).decode("utf-8"))
    except ValueError as e:
        r.check(False, f"{os.path.basename(path)} is not JSON in UTF-8: {e}")
        return
    name = os.path.basename(path)
    # SPDX 2.3's own rules (tests/release/spdx.py), then what this release must say.
    for problem in spdx.problems(doc):
        r.check(False, f"{name} breaks SPDX 2.3: {problem}")
    info = doc.get("creationInfo") or {}
    when = datetime.datetime.fromtimestamp(facts.epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    r.check(info.get("created") == when, f"{name}: created {info.get('created')}, not the commit's {when}")
    packages, files = doc.get("packages") or [], doc.get("files") or []
    for p in packages:
        missing = [k for k in ("versionInfo", "licenseConcluded") if not p.get(k)]
        r.check(not missing, f"{name}: package {p.get('name')} lacks {missing}")

    # Every other file of the release, and the exe, with hashes that match.
    dist = os.path.dirname(path)
    others = module_files(dist, facts.version, before("sbom"))
    listed = {e.get("fileName", "")[2:]: e for e in files}
    with zipfile.ZipFile(facts.path("zip")) as z:
        exe = z.read("Zembrik.exe")
    r.check(sorted(listed) == sorted(others + ["Zembrik.exe"]), f"{name} lists {sorted(listed)}, not {others} and the exe")
    for f, e in listed.items():
        data = exe if f == "Zembrik.exe" else read(os.path.join(dist, f)) if os.path.isfile(os.path.join(dist, f)) else b""
        sums = {c.get("algorithm"): c.get("checksumValue") for c in e.get("checksums") or []}
        r.check(sums == {"SHA1": hashlib.sha1(data).hexdigest(), "SHA256": sha256(data)},
                f"{name}: the hashes of {f} are not the file's")

    by_id = {e.get("SPDXID"): e for e in packages + files}
    links = {(x.get("spdxElementId"), x.get("relationshipType"), x.get("relatedSpdxElement"))
             for x in doc.get("relationships") or []}
    exe_id = listed.get("Zembrik.exe", {}).get("SPDXID")
    program = [p for p in packages if p.get("name") == PRODUCT]
    r.check(program and program[0].get("versionInfo") == facts.version and
            ("SPDXRef-DOCUMENT", "DESCRIBES", program[0].get("SPDXID")) in links,
            f"{name} does not describe Zembrik {facts.version}")
    held = sorted(e.get("fileName", "")[2:] for e in files
                  if program and (program[0].get("SPDXID"), "CONTAINS", e.get("SPDXID")) in links)
    r.check(held == sorted(listed), f"{name}: the Zembrik package contains {held}, not every file it lists")
    for f in (facts.path("zip"), facts.path("setup"), facts.path("msi")):
        f_id = listed.get(os.path.basename(f), {}).get("SPDXID")
        r.check((f_id, "CONTAINS", exe_id) in links, f"{name}: {os.path.basename(f)} does not contain the exe")
    static = {by_id[l[2]].get("name"): by_id[l[2]] for l in links if l[:2] == (exe_id, "STATIC_LINK") and l[2] in by_id}
    banner = re.search(rb"inflate (\d+(?:\.\d+)+)", exe)
    zlib = static.get("zlib", {})
    r.check(banner and zlib.get("versionInfo") == banner.group(1).decode() and zlib.get("licenseConcluded") == "Zlib",
            f"{name}: zlib is {zlib.get('versionInfo')} ({zlib.get('licenseConcluded')}), "
            f"the exe's banner says {banner and banner.group(1)}")
    gcc = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "g++-mingw-w64-i686-win32"], capture_output=True,
                         text=True).stdout
    for runtime in ("libstdc++", "libgcc"):
        got = static.get(runtime, {}).get("versionInfo")
        r.check(got is not None and gcc.startswith(got + "-"),
                f"{name}: the exe links {runtime} {got}, not the compiler's version (Debian {gcc})")
    r.check("mingw-w64-runtime" in static, f"{name}: the C runtime's pieces are missing: {sorted(static)}")


def check_winget_msi(entry, version, publisher, package, settings, r):
    """The manifest's second installer: the per-machine package, with msiexec's
    switches and its codes."""
    r.check(entry.get("InstallerType") in ("wix", "msi"), f"the package's InstallerType is {entry.get('InstallerType')}")
    r.check(entry.get("Scope") == "machine", f"the package's Scope is {entry.get('Scope')}, not machine")
    r.check(entry.get("Architecture") == "x86", f"the package's Architecture is {entry.get('Architecture')}")
    r.check(str(entry.get("InstallerSha256", "")).lower() == sha256(read(package)),
            "the package's InstallerSha256 is not the package's SHA-256")
    r.check(entry.get("InstallerUrl") == settings["msi_url"],
            f"the package's InstallerUrl is {entry.get('InstallerUrl')}, not the setting {settings['msi_url']}")
    switches = entry.get("InstallerSwitches") or {}
    r.check("/S" not in switches.values(), f"the package would be given the per-user installer's switches: {switches}")
    code = msi.product_code_of(package)
    r.check(entry.get("ProductCode") == code, f"the package's ProductCode is {entry.get('ProductCode')}, not {code}")
    apps = (entry.get("AppsAndFeaturesEntries") or [{}])[0]
    r.check(apps == {"DisplayName": PRODUCT, "Publisher": publisher, "DisplayVersion": version, "ProductCode": code,
                     "UpgradeCode": msi.UPGRADE_CODE}, f"the package's AppsAndFeaturesEntries is {apps}")


def check_site_module(path, facts, r):
    """The home page, by packaging/site.py's own check: the summed downloads,
    their sizes and sums."""
    r.check(os.path.isfile(os.path.join(path, "index.html")), "the release has no home page (site/index.html)")
    for problem in site.check_site(facts.dist, path):
        r.check(False, f"the home page: {problem}")


def settings():
    """The release settings as scripts/release.sh reads them (packaging/release.conf
    under the environment)."""
    out = subprocess.run(
        ["bash", "-c", 'source "$1"; printf "%s\\n%s\\n%s\\n%s\\n" "$ZEMBRIK_INSTALLER_URL" "$ZEMBRIK_RELEASE_NOTES_URL" '
         '"$ZEMBRIK_MSI_URL" "$ZEMBRIK_CONTACT"', "_", os.path.join(ROOT, "packaging", "release.conf")],
        capture_output=True, text=True, check=True).stdout
    installer_url, notes_url, msi_url, contact = out.split("\n")[:4]
    return {"installer_url": installer_url, "release_notes_url": notes_url, "msi_url": msi_url, "contact": contact}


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
    facts = Facts(dist=args.dist, version=version, publisher=publisher, epoch=args.epoch, built=args.built,
                  signed=args.signed, settings={k: v.replace("@VERSION@", version) for k, v in settings().items()})
    # Each file of the release by its module's own check (packaging/release.py's MODULES).
    for m in release.MODULES:
        path = os.path.join(args.dist, m.name(version))
        if r.check(os.path.exists(path), f"the release has no {m.name(version)}"):
            globals()[m.check](path, facts, r)

    if r.failures:
        print(f"{args.dist}: {len(r.failures)} release check(s) failed:")
        for failure in r.failures:
            print(f"  - {failure}")
        return 1
    print(f"{args.dist}: Zembrik {version}: the files, and each as required: {', '.join(m.key for m in release.MODULES)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
