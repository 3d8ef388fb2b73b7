"""The Windows Package Manager's manifests of one release, as text: the
version manifest, the installer manifest, the default (en-US) locale manifest
and a Traditional Chinese (zh-TW) one. packaging/release.py writes them; the
release's tests read them back.

Each is YAML in the shape the package repository's own tools write: keys in
a fixed order, every string double-quoted (JSON's strings are YAML's too),
UTF-8 without a byte-order mark, LF line ends.
"""

import json

# The name of the program's entry under the user's Uninstall key, which winget
# calls the product code.
PRODUCT = "Zembrik"
MANIFEST_VERSION = "1.6.0"

# What the package says of itself, by locale; {publisher} and {contact}
# become the release's.
DESCRIPTIONS = {
    "en-US": {
        "PackageName": PRODUCT,
        "ShortDescription": "A one-minute classroom countdown timer for Windows.",
        "Description": "One window with a large 1:00 that counts down to 0:00 once Start is pressed and "
                       "sounds the system's alert at zero; Reset shows 1:00 again. It keeps no settings. "
                       "For Windows 7 SP1 and later. Made by {publisher}; contact: {contact}.",
        "Tags": ["timer", "countdown", "classroom"],
    },
    "zh-TW": {
        "PackageName": PRODUCT,
        "ShortDescription": "教室用的一分鐘倒數計時器。",
        "Description": "視窗中央以大字顯示 1:00，按下「Start」開始倒數，到 0:00 時響一聲系統提示音；"
                       "按「Reset」回到 1:00。不儲存任何設定。適用於 Windows 7 SP1 以上。"
                       "{publisher}製作，聯絡：{contact}。",
        "Tags": ["計時器", "倒數計時", "教室", "上課"],
    },
}

# The licence's name in a locale's own words, where it is a word and not an
# SPDX identifier.
LICENSE_NAMES = {"zh-TW": {"Proprietary": "專有軟體"}}

# Windows 7 SP1, the oldest Windows the program runs on.
MINIMUM_OS_VERSION = "6.1.7601.0"


def yaml_document(schema, fields):
    """A manifest as YAML: keys in the given order, every string quoted, lists
    and mappings in block style."""
    def scalar(value):
        return json.dumps(value, ensure_ascii=False)

    def emit(value, indent):
        out = []
        pad = " " * indent
        if isinstance(value, dict):
            for key, item in value.items():
                if isinstance(item, (dict, list)):
                    out.append(f"{pad}{key}:")
                    out.extend(emit(item, indent + 2))
                else:
                    out.append(f"{pad}{key}: {scalar(item)}")
        else:
            for item in value:
                lines = emit(item, indent + 2) if isinstance(item, (dict, list)) else [f"{pad}  {scalar(item)}"]
                out.append(f"{pad}- {lines[0].lstrip()}")
                out.extend(lines[1:])
        return out

    header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{schema}.{MANIFEST_VERSION}.schema.json"
    return "\n".join([header, ""] + emit(fields, 0)) + "\n"


def manifests(v, released, installer_sha256, msi=None):
    """File name -> text. v: id, version, publisher, installer_url, license,
    contact, release_notes_url (may be empty); released: the release's date (ISO);
    installer_sha256: the installer's SHA-256 in hex; msi: the per-machine
    package, listed as a second installer (url, sha256, product_code,
    upgrade_code), or None."""
    ident, ver = v["id"], v["version"]
    common = {"PackageIdentifier": ident, "PackageVersion": ver}
    notes = {"ReleaseNotesUrl": v["release_notes_url"]} if v.get("release_notes_url") else {}
    documents = {
        f"{ident}.yaml": ("version", {
            **common,
            "DefaultLocale": "en-US",
            "ManifestType": "version",
        }),
        f"{ident}.installer.yaml": ("installer", {
            **common,
            "InstallerType": "nullsoft",
            "Scope": "user",
            "InstallModes": ["interactive", "silent", "silentWithProgress"],
            "InstallerSwitches": {"Silent": "/S", "SilentWithProgress": "/S"},
            "UpgradeBehavior": "install",
            "MinimumOSVersion": MINIMUM_OS_VERSION,
            "ProductCode": PRODUCT,
            "ReleaseDate": released,
            "AppsAndFeaturesEntries": [{
                "DisplayName": PRODUCT,
                "Publisher": v["publisher"],
                "DisplayVersion": ver,
                "ProductCode": PRODUCT,
            }],
            "Installers": [{
                "Architecture": "x86",
                "InstallerUrl": v["installer_url"],
                "InstallerSha256": installer_sha256,
                # The installer's refusal while Zembrik runs (nothing changed).
                # Its removal, by the entry's QuietUninstallString, ends with
                # the same 2 then; winget reads no codes of a removal here.
                "ExpectedReturnCodes": [{"InstallerReturnCode": 2, "ReturnResponse": "packageInUse"}],
            }] + ([{
                # The per-machine package: its own type, scope, switches
                # (msiexec's, not the per-user installer's /S above) and entry.
                "Architecture": "x86",
                "InstallerType": "wix",
                "Scope": "machine",
                "InstallerUrl": msi["url"],
                "InstallerSha256": msi["sha256"],
                "InstallerSwitches": {"Silent": "/quiet", "SilentWithProgress": "/passive"},
                "ProductCode": msi["product_code"],
                "AppsAndFeaturesEntries": [{
                    "DisplayName": PRODUCT,
                    "Publisher": v["publisher"],
                    "DisplayVersion": ver,
                    "ProductCode": msi["product_code"],
                    "UpgradeCode": msi["upgrade_code"],
                }],
            }] if msi else []),
            "ManifestType": "installer",
        }),
    }
    for locale, words in DESCRIPTIONS.items():
        default = locale == "en-US"
        documents[f"{ident}.locale.{locale}.yaml"] = ("defaultLocale" if default else "locale", {
            **common,
            "PackageLocale": locale,
            "Publisher": v["publisher"],
            "Author": v["publisher"],
            "PackageName": words["PackageName"],
            "License": LICENSE_NAMES.get(locale, {}).get(v["license"], v["license"]),
            "ShortDescription": words["ShortDescription"],
            "Description": words["Description"].format(publisher=v["publisher"], contact=v["contact"]),
            **({"Moniker": "zembrik"} if default else {}),
            "Tags": words["Tags"],
            **notes,
            "ManifestType": "defaultLocale" if default else "locale",
        })
    out = {}
    for name, (schema, fields) in documents.items():
        fields["ManifestVersion"] = MANIFEST_VERSION
        out[name] = yaml_document(schema, fields)
    return out
