"""The per-machine Windows Installer package, Zembrik-VERSION.msi, made from
packaging/Zembrik.wxs by Debian's wixl and finished with msibuild (msitools).
packaging/release.py makes it; the release's tests read its codes here.

wixl 0.101 leaves these things to do afterwards:
- it writes no text outside ASCII (the database keeps code page 0, and a
  non-ASCII -D value or attribute is refused or crashes it): the code page is
  set to Big5 (950) first, then the publisher and the Chinese description go
  in by SQL;
- it leaves the exe's version and language out of the File table (Windows
  Installer's file versioning rules and ICE60 want both), and writes a
  MsiFileHash row for it, a table that is for unversioned files only: the
  row is deleted;
- it cannot schedule a custom action before InstallFinalize: the action
  that sets ARPINSTALLLOCATION (the entry's InstallLocation, which
  inventory tools read) to the folder as resolved goes in by SQL, right
  after CostFinalize;
- it knows no component conditions: the shortcuts' components and their
  records get theirs
  (the Chinese description where the system's language is one that the
  per-user installer gives Traditional Chinese, packaging/lang/zh-TW.nsh's
  CHOSEN_BY, the English one elsewhere);
- its major upgrade leaves out a package of the same version (VersionMax is
  exclusive): the Upgrade row that removes older products takes the same
  version too (msidbUpgradeAttributesVersionMaxInclusive), so that another
  build of a version replaces the earlier one;
- its package code is random and the summary's times are the build's: the
  package code and the ProductCode are derived from what the package is made
  of (the version, the publisher, the exe's bytes, the commit's time
  SOURCE_DATE_EPOCH and this package's sources), so that two builds of one
  commit are the same bytes, and two builds that differ are two products,
  the later one replacing the earlier;
- the cabinet keeps the exe's modification time: the copy packed is dated
  SOURCE_DATE_EPOCH.
"""

import datetime
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# For ever: every version's package names it, and a newer one removes an older
# one of the same UpgradeCode (a major upgrade).
UPGRADE_CODE = "{5B1C7E2A-3F4D-4C8E-9A61-2D7F0B3E9C15}"
CHINESE = "一分鐘倒數計時器"
CODEPAGE = 950
# The Upgrade table's attributes (the Upgrade table's page).
MIGRATE_FEATURES, ONLY_DETECT, MIN_INCLUSIVE, MAX_INCLUSIVE = 1, 2, 256, 512
# The one custom action: it sets ARPINSTALLLOCATION.
SET_INSTALL_LOCATION = "SetInstallLocation"


def traditional_languages():
    """The language identifiers that the per-user installer gives Traditional
    Chinese by their whole identifier (CHOSEN_BY in packaging/lang/zh-TW.nsh).
    Its CHOSEN_BY_PRIMARY takes every other Chinese that no language claims;
    every identifier of primary language 0x04 is claimed, so the list is whole."""
    with open(os.path.join(HERE, "lang", "zh-TW.nsh"), encoding="utf-8") as f:
        found = re.search(r'^!insertmacro CHOSEN_BY "([^"]*)"', f.read(), re.M)
    if not found:
        sys.exit("msi.py: packaging/lang/zh-TW.nsh names no CHOSEN_BY")
    return [int(x, 16) for x in found.group(1).split()]


def shortcut_conditions():
    """The shortcuts' components, and the machine's records of them, and the
    condition each is installed under:
    Traditional Chinese where the system's language is one of the per-user
    installer's Traditional ones, English elsewhere (the package's code page,
    Big5, cannot hold Simplified Chinese)."""
    chinese = " OR ".join(f"SystemLanguageID = {i}" for i in traditional_languages())
    english = f"NOT ({chinese})"
    return {"ShortcutEnglish": english, "RecordEnglish": english, "ShortcutChinese": chinese, "RecordChinese": chinese}


def sources_sha256():
    """The package's own sources: a change to them makes another package."""
    h = hashlib.sha256()
    for name in ("Zembrik.wxs", "msi.py", os.path.join("lang", "zh-TW.nsh")):
        with open(os.path.join(HERE, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def codes(version, publisher, exe_sha256, epoch):
    """The ProductCode and the package code of a build: the same for the same
    inputs, others for every build that differs (another version, exe, commit
    or publisher), so that no two different packages share a ProductCode."""
    made_of = f"{version} {publisher} {exe_sha256} {epoch} {sources_sha256()}"
    return tuple("{" + str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), f"{what} {made_of}")).upper() + "}"
                 for what in ("product", "package"))


def product_code_of(package):
    """The ProductCode that a built package holds."""
    with tempfile.TemporaryDirectory(prefix="zembrik-msi.") as work:
        out = run(["msiinfo", "export", os.path.abspath(package), "Property"], work)
    found = [l.split("\t", 1)[1] for l in out.splitlines() if l.startswith("ProductCode\t")]
    if len(found) != 1:
        sys.exit(f"msi.py: {package} holds no ProductCode")
    return found[0]


def exe_language(data):
    """The language of the exe's version resource (its first translation), as
    the File table's Language column wants it."""
    import pefile

    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for var in getattr(info, "Var", []):
            if b"Translation" in var.entry:
                return int(var.entry[b"Translation"].split()[0], 16)
    sys.exit("msi.py: the exe's version resource names no language")


def sql_string(value):
    # MSI's SQL has no escape for a quote within a string.
    if "'" in value:
        sys.exit(f"msi.py: {value!r} holds a quote, which the package's SQL cannot write")
    return f"'{value}'"


def run(args, cwd):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"msi.py: {' '.join(args[:2])} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def make(version, publisher, exe, out, epoch):
    for tool in ("wixl", "msibuild", "msidump", "msiinfo"):
        if not shutil.which(tool):
            sys.exit(f"msi.py: {tool} is missing (bash scripts/setup-deps.sh installs it)")
    with open(exe, "rb") as f:
        data = f.read()
    product, package_code = codes(version, publisher, hashlib.sha256(data).hexdigest(), epoch)
    with tempfile.TemporaryDirectory(prefix="zembrik-msi.") as work:
        # wixl takes its sources by paths relative to where it runs.
        shutil.copyfile(exe, os.path.join(work, "Zembrik.exe"))
        shutil.copyfile(os.path.join(ROOT, "src", "res", "Zembrik.ico"), os.path.join(work, "Zembrik.ico"))
        os.utime(os.path.join(work, "Zembrik.exe"), (epoch, epoch))
        package = os.path.join(work, "Zembrik.msi")
        run(["wixl", "-a", "x86", "-D", f"ProductCode={product}", "-D", f"Version={version}",
             "-o", package, os.path.join(HERE, "Zembrik.wxs")], work)

        with open(os.path.join(work, "_ForceCodepage.idt"), "w", newline="") as f:
            f.write(f"\r\n\r\n{CODEPAGE}\t_ForceCodepage\r\n")
        run(["msibuild", package, "-i", "_ForceCodepage.idt"], work)
        queries = [
            f"UPDATE Property SET Value={sql_string(publisher)} WHERE Property='Manufacturer'",
            f"UPDATE Shortcut SET Description={sql_string(CHINESE)} WHERE Shortcut='ShortcutChinese'",
            # The exe's version and language, by which Windows Installer decides to replace it.
            f"UPDATE File SET Version={sql_string(version)}, Language={sql_string(str(exe_language(data)))} "
            "WHERE File='Zembrik.exe'",
            "DELETE FROM MsiFileHash WHERE File_='Zembrik.exe'",
            # Another build of the same version is an upgrade too.
            # (Attributes is of the table's key: the row is made again.)
            "DELETE FROM Upgrade WHERE ActionProperty='WIX_UPGRADE_DETECTED'",
            "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES "
            f"({sql_string(UPGRADE_CODE)}, {sql_string(version)}, {MIGRATE_FEATURES | MAX_INCLUSIVE}, "
            "'WIX_UPGRADE_DETECTED')",
            # A property set (type 51): no code runs.
            "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES "
            f"('{SET_INSTALL_LOCATION}', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')",
            f"INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('{SET_INSTALL_LOCATION}', 1001)",
        ] + [f"UPDATE Component SET Condition={sql_string(c)} WHERE Component='{k}'"
             for k, c in shortcut_conditions().items()]
        args = ["msibuild", package]
        for q in queries:
            args += ["-q", q]
        run(args, work)

        # The summary as wixl wrote it, but for the author, the package code and the times.
        dump = os.path.join(work, "dump")
        os.mkdir(dump)
        run(["msidump", "-d", dump, package], work)
        with open(os.path.join(dump, "_SummaryInformation.idt"), encoding="utf-8", newline="") as f:
            lines = f.read().split("\r\n")
        when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y/%m/%d %H:%M:%S")
        fixed = {"4": publisher, "9": package_code, "12": when, "13": when}
        for i, line in enumerate(lines[3:], 3):
            key = line.split("\t", 1)[0]
            if key in fixed:
                lines[i] = f"{key}\t{fixed.pop(key)}"
        if fixed:
            sys.exit(f"msi.py: wixl's summary has no properties {sorted(fixed)}")
        with open(os.path.join(work, "_SummaryInformation.idt"), "w", encoding="utf-8", newline="") as f:
            f.write("\r\n".join(lines))
        run(["msibuild", package, "-i", "_SummaryInformation.idt"], work)
        shutil.move(package, out)
    subprocess.run(["bash", os.path.join(HERE, "sign.sh"), out], check=True)


if __name__ == "__main__":
    # msi.py VERSION PUBLISHER EXE OUT: a package of EXE as VERSION, dated
    # SOURCE_DATE_EPOCH (the release's tests make an older version's so).
    if len(sys.argv) != 5 or not os.environ.get("SOURCE_DATE_EPOCH"):
        sys.exit("usage: SOURCE_DATE_EPOCH=SECONDS msi.py VERSION PUBLISHER EXE OUT")
    make(*sys.argv[1:5], int(os.environ["SOURCE_DATE_EPOCH"]))
