#!/usr/bin/python3
"""Windows Installer's own rules for a package's tables, where Wine's msiexec
is lenient and Debian has no validator: the ICEs that packaging QA runs on
Windows (the ICE38, ICE43, ICE57 and ICE60 pages of the Windows Installer
documentation, and the MsiFileHash table's page), and how FindRelatedProducts
reads the Upgrade table (the Upgrade table's page: only the first three
numbers of a version are compared). check_release.py runs both on the
release's package; tables are as check_release.msi_tables reads them, a
name -> [row dicts].

    msi_rules.py MSI     prints what each rule finds in the package MSI
"""

import os
import subprocess
import sys
import tempfile

# The Directory table's folders of a user's profile. The ICEs judge a folder
# by its name, whatever ALLUSERS says (ICE57 posts an error on a shortcut in
# ProgramMenuFolder keyed under HKLM in a package with ALLUSERS 1).
PROFILE_FOLDERS = {"AppDataFolder", "DesktopFolder", "FavoritesFolder", "LocalAppDataFolder", "MyPicturesFolder",
                   "NetHoodFolder", "PersonalFolder", "PrintHoodFolder", "ProgramMenuFolder", "RecentFolder",
                   "SendToFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder", "AdminToolsFolder"}
# The Registry table's roots: -1 is HKCU or HKLM by ALLUSERS, 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU.
HKMU, HKCU = -1, 1
REGISTRY_KEY_PATH = 4  # the Component table's attribute msidbComponentAttributesRegistryKeyPath
MIGRATE_FEATURES, ONLY_DETECT, MIN_INCLUSIVE, MAX_INCLUSIVE = 1, 2, 256, 512


def export(path, *names):
    """Tables of an MSI as msiinfo exports them: name -> [row dicts] (a table
    the package lacks: no rows). msiinfo writes a table's streams (the Icon
    table's, say) into a folder of the current directory: it runs in a
    temporary one."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
    have = None
    tables = {}
    with tempfile.TemporaryDirectory(prefix="zembrik-msiinfo.") as work:
        listed = subprocess.run(["msiinfo", "tables", os.path.abspath(path)], capture_output=True, text=True,
                                env=env, cwd=work, check=True).stdout
        have = set(listed.split())
        for name in names:
            if name not in have:
                tables[name] = []
                continue
            lines = subprocess.run(["msiinfo", "export", os.path.abspath(path), name], capture_output=True,
                                   text=True, env=env, cwd=work, check=True).stdout.splitlines()
            columns = lines[0].split("\t")
            tables[name] = [dict(zip(columns, l.split("\t"))) for l in lines[3:] if l]
    return tables


TABLES = ("Property", "Component", "Directory", "File", "Shortcut", "Registry", "Feature", "Font", "MsiFileHash",
          "Upgrade", "LaunchCondition")


def _profile_dirs(t):
    parents = {d["Directory"]: d["Directory_Parent"] for d in t["Directory"]}

    def under(d):
        seen = set()
        while d and d not in seen:
            if d in PROFILE_FOLDERS:
                return True
            seen.add(d)
            d = parents.get(d)
        return False
    return {d for d in parents if under(d)}


def ice_problems(t):
    """What ICE38, ICE43, ICE57 and ICE60 would post on these tables, one
    line each."""
    problems = []
    profile = _profile_dirs(t)
    registry = {r["Registry"]: r for r in t["Registry"]}
    files = {f["File"]: f for f in t["File"]}
    features = {f["Feature"] for f in t["Feature"]}
    fonts = {f["File_"] for f in t["Font"]}

    def key_path_root(c):
        """The root of a component's registry key path that it owns, else None."""
        if not int(c["Attributes"] or 0) & REGISTRY_KEY_PATH:
            return None
        row = registry.get(c["KeyPath"])
        return int(row["Root"]) if row and row["Component_"] == c["Component"] else None

    for c in t["Component"]:
        name = c["Component"]
        root = key_path_root(c)
        shortcuts = [s for s in t["Shortcut"] if s["Component_"] == name]
        unadvertised = [s for s in shortcuts if s["Target"] not in features]
        # ICE38: a component of a profile folder is keyed by a value under HKCU.
        if c["Directory_"] in profile and root not in (HKCU, HKMU):
            problems.append(f"ICE38: component {name} installs to a user's profile ({c['Directory_']}); "
                            f"its key path must be a registry value of its own under HKCU, not {c['KeyPath']!r}")
        # ICE43: a non-advertised shortcut's component is keyed by a value under HKCU.
        if unadvertised and root not in (HKCU, HKMU):
            problems.append(f"ICE43: component {name} has non-advertised shortcuts; its key path must be a "
                            f"registry value of its own under HKCU, not {c['KeyPath']!r}")
        # ICE57: no component holds both a user's data and the machine's.
        kinds = set()
        for r in t["Registry"]:
            if r["Component_"] == name:
                root_of = int(r["Root"])
                kinds.add("user" if root_of == HKCU else "either" if root_of == HKMU else "machine")
        for f in files.values():
            if f["Component_"] == name:
                kinds.add("user" if c["Directory_"] in profile else "machine")
        for s in unadvertised:
            kinds.add("user" if s["Directory_"] in profile else "machine")
        if not int(c["Attributes"] or 0) & REGISTRY_KEY_PATH and not c["KeyPath"]:
            kinds.add("user" if c["Directory_"] in profile else "machine")
        if len(kinds) > 1:
            problems.append(f"ICE57: component {name} mixes per-user and per-machine data ({', '.join(sorted(kinds))})")
    for f in files.values():
        versioned = f["Version"] and f["Version"] not in files  # (a companion file names another file)
        # ICE60: a versioned file that is no font has a language.
        if versioned and f["File"] not in fonts and f["Language"] == "":
            problems.append(f"ICE60: the versioned file {f['File']} has no Language in the File table")
        # ICE60 and the MsiFileHash table's page: that table is for unversioned files only.
        if versioned and any(h["File_"] == f["File"] for h in t["MsiFileHash"]):
            problems.append(f"ICE60: the versioned file {f['File']} has a MsiFileHash row (the table is for "
                            "unversioned files only)")
    return problems


def three(version):
    """The part of a version that Windows Installer compares: its first three numbers."""
    return tuple(int(x) for x in (version.split(".") + ["0", "0", "0"])[:3])


def finds(row, installed):
    """Whether an Upgrade row finds an installed product of that version, as
    FindRelatedProducts does: within VersionMin and VersionMax, each inclusive
    by its attribute, on the first three numbers only."""
    attributes = int(row["Attributes"])
    v = three(installed)
    if row["VersionMin"]:
        low = three(row["VersionMin"])
        if v < low or (v == low and not attributes & MIN_INCLUSIVE):
            return False
    if row["VersionMax"]:
        high = three(row["VersionMax"])
        if v > high or (v == high and not attributes & MAX_INCLUSIVE):
            return False
    return True


def upgrade_outcome(t, installed):
    """What this package does where a product of its UpgradeCode, of version
    INSTALLED and another ProductCode, is installed: "replaces" (an Upgrade
    row that removes it finds it), "refused" (a detect-only row finds it and
    a launch condition refuses that), "beside" (nothing finds it), or
    "unclear" (both)."""
    props = {r["Property"]: r["Value"] for r in t["Property"]}
    rows = [r for r in t["Upgrade"] if r["UpgradeCode"] == props.get("UpgradeCode")]
    found = [r for r in rows if finds(r, installed)]
    removes = [r for r in found if not int(r["Attributes"]) & ONLY_DETECT]
    refuses = [r for r in found if int(r["Attributes"]) & ONLY_DETECT and
               any(c["Condition"].replace(" ", "") == f"NOT{r['ActionProperty']}" for c in t["LaunchCondition"])]
    if removes and refuses:
        return "unclear"
    return "replaces" if removes else "refused" if refuses else "beside"


def upgrade_problems(t, version):
    """The package of VERSION must replace every installed version whose first
    three numbers are lower or the same (another build of its version among
    them), and refuse every higher one."""
    a, b, c = three(version)
    cases = [(f"{a}.{b}.{c - 1}.0" if c else None, "replaces", "an older version, by the third number"),
             (f"{a}.{b - 1}.{c}.0" if b else None, "replaces", "an older version, by the second number"),
             (f"{a}.{b}.{c}.0", "replaces", "another build of the same version"),
             (f"{a}.{b}.{c}.9", "replaces", "the same first three numbers (the fourth is not compared)"),
             (f"{a}.{b}.{c + 1}.0", "refused", "a newer version, by the third number"),
             (f"{a + 1}.0.0.0", "refused", "a newer version, by the first number")]
    problems = []
    for installed, want, what in cases:
        if installed is None:
            continue
        got = upgrade_outcome(t, installed)
        if got != want:
            problems.append(f"the Upgrade table: where {installed} is installed ({what}), the package of {version} "
                            f"{ {'beside': 'installs beside it', 'unclear': 'both replaces and refuses it'}.get(got, got)}, "
                            f"where Windows Installer must see that it {want} it")
    return problems


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    t = export(argv[1], *TABLES)
    version = {r["Property"]: r["Value"] for r in t["Property"]}.get("ProductVersion", "")
    problems = ice_problems(t) + upgrade_problems(t, version)
    for p in problems:
        print(p)
    print(f"{argv[1]}: {len(problems)} problem(s) by Windows Installer's rules")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
