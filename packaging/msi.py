"""The per-machine Windows Installer package, Zembrik-VERSION.msi, made from
packaging/Zembrik.wxs by Debian's wixl and finished with msibuild (msitools).
packaging/release.py makes it; the release's tests read its codes here.

wixl 0.101 leaves four things to do afterwards:
- it writes no text outside ASCII (the database keeps code page 0, and a
  non-ASCII -D value or attribute is refused or crashes it): the code page is
  set to Big5 (950) first, then the publisher and the Chinese description go
  in by SQL;
- it leaves the exe's version out of the File table, and knows no
  component conditions: the shortcuts' components get theirs
  (the Chinese description where the machine's language is Traditional
  Chinese, 1028, the English one elsewhere);
- its package code is random and the summary's times are the build's: both
  are set from the commit (SOURCE_DATE_EPOCH), so that two builds of one
  commit are the same bytes;
- the cabinet keeps the exe's modification time: the copy packed is dated
  SOURCE_DATE_EPOCH.
"""

import datetime
import hashlib
import os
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
CHINESE_LANGUAGE = 1028
# The shortcuts' components and the condition each is installed under.
SHORTCUT_CONDITIONS = {
    "ShortcutEnglish": f"SystemLanguageID <> {CHINESE_LANGUAGE}",
    "ShortcutChinese": f"SystemLanguageID = {CHINESE_LANGUAGE}",
}
CODEPAGE = 950


def product_code(version):
    """One ProductCode for each version, the same on every build of it."""
    return "{" + str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), f"Zembrik {version}")).upper() + "}"


def package_code(version, epoch, exe_sha256):
    """The summary's package code: another for every package that differs."""
    return "{" + str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), f"package {version} {epoch} {exe_sha256}")).upper() + "}"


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
    for tool in ("wixl", "msibuild", "msidump"):
        if not shutil.which(tool):
            sys.exit(f"msi.py: {tool} is missing (bash scripts/setup-deps.sh installs it)")
    with open(exe, "rb") as f:
        exe_sha256 = hashlib.sha256(f.read()).hexdigest()
    with tempfile.TemporaryDirectory(prefix="zembrik-msi.") as work:
        # wixl takes its sources by paths relative to where it runs.
        shutil.copyfile(exe, os.path.join(work, "Zembrik.exe"))
        shutil.copyfile(os.path.join(ROOT, "src", "res", "Zembrik.ico"), os.path.join(work, "Zembrik.ico"))
        os.utime(os.path.join(work, "Zembrik.exe"), (epoch, epoch))
        package = os.path.join(work, "Zembrik.msi")
        run(["wixl", "-a", "x86", "-D", f"ProductCode={product_code(version)}", "-D", f"Version={version}",
             "-o", package, os.path.join(HERE, "Zembrik.wxs")], work)

        with open(os.path.join(work, "_ForceCodepage.idt"), "w", newline="") as f:
            f.write(f"\r\n\r\n{CODEPAGE}\t_ForceCodepage\r\n")
        run(["msibuild", package, "-i", "_ForceCodepage.idt"], work)
        queries = [
            f"UPDATE Property SET Value={sql_string(publisher)} WHERE Property='Manufacturer'",
            f"UPDATE Shortcut SET Description={sql_string(CHINESE)} WHERE Shortcut='ShortcutChinese'",
            # The exe's version, by which Windows Installer decides to replace it.
            f"UPDATE File SET Version={sql_string(version)} WHERE File='Zembrik.exe'",
        ] + [f"UPDATE Component SET Condition={sql_string(c)} WHERE Component='{k}'"
             for k, c in SHORTCUT_CONDITIONS.items()]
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
        fixed = {"4": publisher, "9": package_code(version, epoch, exe_sha256), "12": when, "13": when}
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
