"""winget/: the Windows Package Manager's version, installer, default-locale
(en-US) and zh-TW locale manifests (schema 1.6.0, packaging/winget.py), with
two installers: the per-user one (its SHA-256, user scope, /S, the product
code Zembrik) and the per-machine package (wix, machine scope, msiexec's
switches, its ProductCode and UpgradeCode).

Checked: the writer's YAML read back as written; UTF-8 with LF line ends,
valid YAML of schema 1.6 or later with the required fields, both installers'
hashes, scopes, switches and codes, the settings' addresses, and a zh-TW
locale in Chinese.
"""

import os
import re

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "winget"
MEMBERS = "*.yaml"
HAN = re.compile(r"[\u3400-\u9fff]")


def make(r, path):
    release.write_winget(path, {
        "id": r.values["winget_id"], "version": r.version, "publisher": r.publisher,
        "installer": r.path("setup"),
        "installer_url": r.values["installer_url"].replace("@VERSION@", r.version),
        "msi": r.path("msi"),
        "msi_url": r.values["msi_url"].replace("@VERSION@", r.version),
        "release_notes_url": r.values.get("release_notes_url", "").replace("@VERSION@", r.version),
        "license": r.values["license"],
        "contact": r.values["contact"],
    })


def check(path, facts, r):
    global winget, msi, yaml
    import yaml

    winget = release.load("winget", "packaging", "winget.py")
    msi = release.load("msi", "packaging", "msi.py")
    check_yaml_writer(r)
    names = os.listdir(path) if os.path.isdir(path) else []
    r.check(len(names) == 4, f"winget/ holds {names}: expected the version, installer and two locale manifests")
    if names and os.path.isfile(facts.path("setup")):
        check_winget(path, facts.version, facts.publisher, facts.path("setup"), facts.settings, r,
                     facts.path("msi"))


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
        data = release.read(os.path.join(directory, name))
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
    r.check(str(one.get("InstallerSha256", "")).lower() == release.digest(release.read(installer)),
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
    r.check(one.get("ProductCode") == release.PRODUCT, f"ProductCode is {one.get('ProductCode')}, not the uninstall key's name")
    r.check(one.get("ExpectedReturnCodes") == [{"InstallerReturnCode": 2, "ReturnResponse": "packageInUse"}],
            f"the installer's code 2 (Zembrik is running) is not told as packageInUse: {one.get('ExpectedReturnCodes')}")
    # Windows 7 SP1 (6.1.7601) is the oldest Windows the program runs on.
    r.check(str(one.get("MinimumOSVersion")) == "6.1.7601.0",
            f"MinimumOSVersion is {one.get('MinimumOSVersion')}, not Windows 7 SP1's 6.1.7601.0")
    r.check(one.get("InstallerUrl") == settings["installer_url"],
            f"InstallerUrl is {one.get('InstallerUrl')}, not the setting {settings['installer_url']}")
    apps = (inst.get("AppsAndFeaturesEntries") or [{}])[0]
    r.check(apps == {"DisplayName": release.PRODUCT, "Publisher": publisher, "DisplayVersion": version, "ProductCode": release.PRODUCT},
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
        r.check(doc.get("PackageName") == release.PRODUCT, f"{doc_name}: PackageName is {doc.get('PackageName')!r}, not the name {release.PRODUCT}")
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


def check_winget_msi(entry, version, publisher, package, settings, r):
    """The manifest's second installer: the per-machine package, with msiexec's
    switches and its codes."""
    r.check(entry.get("InstallerType") in ("wix", "msi"), f"the package's InstallerType is {entry.get('InstallerType')}")
    r.check(entry.get("Scope") == "machine", f"the package's Scope is {entry.get('Scope')}, not machine")
    r.check(entry.get("Architecture") == "x86", f"the package's Architecture is {entry.get('Architecture')}")
    r.check(str(entry.get("InstallerSha256", "")).lower() == release.digest(release.read(package)),
            "the package's InstallerSha256 is not the package's SHA-256")
    r.check(entry.get("InstallerUrl") == settings["msi_url"],
            f"the package's InstallerUrl is {entry.get('InstallerUrl')}, not the setting {settings['msi_url']}")
    switches = entry.get("InstallerSwitches") or {}
    r.check("/S" not in switches.values(), f"the package would be given the per-user installer's switches: {switches}")
    code = msi.product_code_of(package)
    r.check(entry.get("ProductCode") == code, f"the package's ProductCode is {entry.get('ProductCode')}, not {code}")
    apps = (entry.get("AppsAndFeaturesEntries") or [{}])[0]
    r.check(apps == {"DisplayName": release.PRODUCT, "Publisher": publisher, "DisplayVersion": version, "ProductCode": code,
                     "UpgradeCode": msi.UPGRADE_CODE}, f"the package's AppsAndFeaturesEntries is {apps}")
