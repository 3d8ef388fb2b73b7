#!/usr/bin/python3
"""Installs, upgrades, downgrades and removes the per-machine package under
Wine, silently as a school's IT does, in the prefix WINEPREFIX (fresh: a copy
made for this run), with WINE and WINESERVER from scripts/wine-env.sh and a
display in DISPLAY:

    test_msi.py --msi MSI --older OLDER --setup SETUP --exe EXE --probe PROBE
                [--language en|zh-TW]

MSI      the release's Zembrik-VERSION.msi; EXE the program it holds
OLDER    a package of an older version of the same program
SETUP    the release's per-user installer, installed beside it
PROBE    release_probe.exe (x86_64): "machine" reads the shortcut through the
         shell and runs the installed program

What a step changes is read from the prefix itself: its files under drive_c
(but Windows' own folder, of which only the Installer cache counts) and its
registry files, compared before and after.

Where Wine's msiexec differs from Windows, the test holds the package to what
Windows does and says so: Wine puts a ProgramMenuFolder shortcut into the
installing user's Start menu even with ALLUSERS 1 (Windows: the common one,
C:\\ProgramData\\...), and it removes or replaces a running program's file
without a word (Windows: at the next restart, with 3010).
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile

from repo_modules import load

release = load("release", "packaging", "release.py")
msi = load("msi", "packaging", "msi.py")
# The registry reader and the comparisons of the per-user installer's tests.
inst = load("test_install", "tests", "release", "test_install.py")
value, changes, show, unix_path, windows_path = inst.value, inst.changes, inst.show, inst.unix_path, inst.windows_path

PRODUCT = "Zembrik"
UNINSTALL = r"Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
USER_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
DESCRIPTION = {"en": "A one-minute countdown timer", "zh-TW": msi.CHINESE}
# How the per-user installer's box begins where the per-machine install exists.
NOTICE = {"en": "Zembrik is already installed for all users of this computer.", "zh-TW": "這台電腦已為所有使用者安裝了 Zembrik。"}
# The shortcut Wine's msiexec puts into the installing user's Start menu.
WINE_USER_SHORTCUT = os.path.join("Microsoft", "Windows", "Start Menu", "Programs", "Zembrik.lnk")

PREFIX = os.environ["WINEPREFIX"]
WINE = os.environ["WINE"]
WINESERVER = os.environ["WINESERVER"]
PROBE = None
# The per-user installer's tests' reporting and their way of running a
# program in the prefix (each waits for the prefix's processes to end).
check, step, wine, failures = inst.check, inst.step, inst.wine, inst.failures


def msiexec(*args):
    """msiexec's exit code, whole: run by the probe, since wine hands on only
    the low byte of a program's exit code."""
    done = wine(PROBE, "msiexec", *args)
    facts = dict(line.split("=", 1) for line in done.stdout.decode("utf-8", "replace").splitlines() if "=" in line)
    return int(facts.get("msiexec.exit", "-1"))


def per_user_uninstall():
    """Removes the per-user install by its entry's QuietUninstallString, as
    IT's tools run it: what release_probe.exe entry-uninstall printed."""
    return inst.probe_facts(wine(PROBE, "entry-uninstall"))


def snapshot():
    """The machine's files (drive_c but Windows' own folder, of which the
    Installer cache), the user's profile among them, and both registries."""
    files = {}
    top = os.path.join(PREFIX, "drive_c")
    for base, dirs, names in os.walk(top):
        rel_base = os.path.relpath(base, top)
        if rel_base == "windows":
            dirs[:] = [d for d in dirs if d == "Installer"]
            names = []
        for d in dirs:
            files[os.path.join(rel_base, d) + "/"] = None
        for n in names:
            path = os.path.join(base, n)
            rel = os.path.normpath(os.path.join(rel_base, n))
            if os.path.islink(path):
                files[rel] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    files[rel] = hashlib.sha256(f.read()).hexdigest()
    return {"files": files, "user": inst.read_registry("user.reg"), "machine": inst.read_registry("system.reg")}


def machine_changes(before, after, ignore=lambda key: False):
    return changes(before["machine"], after["machine"], lambda k: inst.WINE_DEVICE_KEYS.match(k) or ignore(k))


def source_list(key):
    """Windows Installer's record of where a product's package was last run
    from, which it updates on each run of the package."""
    return key.startswith("Software\\Classes\\Installer\\Products\\") and key.split("\\")[5:6] == ["SourceList"]


# Where Windows Installer keeps its own records, which it makes on first use
# and leaves, empty, once the last product is removed (a Windows has them from
# the start): its cache folder and its keys of the machine's registry.
INSTALLER_FOLDERS = (os.path.join("windows", "Installer") + "/",)
INSTALLER_KEYS = ("Software\\Classes\\Installer", "Software\\Microsoft\\Windows\\CurrentVersion\\Installer",
                  "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Installer")


def left_empty(state, before):
    """Windows Installer's own folders and keys, added and left empty (keys
    without a value anywhere below them, folders without a file): never the
    product's own folder or key, which its removal must take away."""
    def key_empty(k):
        return not any(v for k2, v in state["machine"].items() if k2 == k or k2.startswith(k + "\\"))

    def folder_empty(d):
        return not any(f for f, h in state["files"].items() if f.startswith(d) and h is not None)

    def installer_key(k):
        return any(k == i or k.startswith(i + "\\") for i in INSTALLER_KEYS)

    keys = {f"added {k}" for k in state["machine"]
            if k not in before["machine"] and installer_key(k) and key_empty(k)}
    dirs = {f"added {d}" for d in state["files"]
            if d.endswith("/") and d not in before["files"] and d.startswith(INSTALLER_FOLDERS) and folder_empty(d)}
    return keys | dirs


def check_left_empty_excuses():
    """left_empty on a stand-in: the product's empty folder and key, left
    behind by a removal, are not excused; Windows Installer's own are."""
    before = {"machine": {}, "files": {}}
    left = {"machine": {"Software\\Wow6432Node\\Zembrik": {}, "Software\\Classes\\Installer\\Products": {}},
            "files": {os.path.join("Program Files (x86)", "Zembrik") + "/": None,
                      os.path.join("windows", "Installer") + "/": None}}
    excused = left_empty(left, before)
    check(excused == {"added Software\\Classes\\Installer\\Products", f"added {INSTALLER_FOLDERS[0]}"},
          f"left_empty excuses Windows Installer's own empty key and folder, not the product's: {sorted(excused)}")


def entries(state):
    return sorted(k for k, v in state["machine"].items()
                  if k.startswith(UNINSTALL + "\\") and value(v.get("DisplayName", '""')) == PRODUCT)


def probe(args, *more):
    done = wine(args.probe, "machine", *more)
    out = done.stdout.decode("utf-8", "replace")
    facts = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    check(done.returncode == 0 and "error" not in facts, f"release_probe.exe ran: {done.returncode} {facts.get('error', '')}"
          + ("" if done.returncode == 0 else show(done.stderr.decode("utf-8", "replace").splitlines()[-10:])))
    return facts


def packed(guid):
    """A GUID as Windows Installer names its registry keys: each part reversed,
    the last two byte by byte."""
    h = guid.strip("{}").replace("-", "")
    return h[7::-1] + h[11:7:-1] + h[15:11:-1] + "".join(h[i + 1] + h[i] for i in range(16, 32, 2))


def check_installed(state, before, version, publisher, exe_bytes, language, folder, code):
    key = UNINSTALL + "\\" + code
    check(entries(state) == [key], f"one uninstall entry in HKLM (the 32-bit view), {key}: {entries(state)}")
    with open(unix_path(folder + "\\Zembrik.exe"), "rb") as f:
        check(f.read() == exe_bytes, "the installed Zembrik.exe is the release's, byte for byte")
    rel = os.path.relpath(unix_path(folder), os.path.join(PREFIX, "drive_c")) + "/"
    held = sorted(f[len(rel):] for f in state["files"] if f.startswith(rel) and f != rel)
    check(held == ["Zembrik.exe"], f"the program's folder holds Zembrik.exe only: {held}")
    values = {n: value(v) for n, v in state["machine"].get(key, {}).items()}
    want = {"DisplayName": PRODUCT, "DisplayVersion": version, "Publisher": publisher, "NoModify": 1, "NoRepair": 1}
    wrong = {n: values.get(n) for n in want if values.get(n) != want[n]}
    check(not wrong, f"the entry's values: {wrong or want}")
    uninstall = values.get("UninstallString", "")
    uninstall = value(uninstall[7:]) if isinstance(uninstall, str) and uninstall.startswith("str(2):") else uninstall
    check(uninstall == f"MsiExec.exe /X{code}", f"the entry removes it by its ProductCode: {uninstall}")
    location = values.get("InstallLocation")
    check(isinstance(location, str) and location.rstrip("\\") == folder,
          f"the entry's InstallLocation is the program's folder (ARPINSTALLLOCATION): {location!r}")
    record = value(state["machine"].get(r"Software\Wow6432Node\Zembrik", {}).get("StartMenuShortcut", '""'))
    check(record == language, f"the machine's record of the shortcut, StartMenuShortcut, says {language}: {record!r}")
    # Apps & features shows the icon that Windows Installer keeps of the product.
    product = state["machine"].get(r"Software\Classes\Installer\Products" + "\\" + packed(code), {})
    icon = value(product.get("ProductIcon", '""'))
    if check(icon.lower().endswith("zembrik.ico") and os.path.isfile(unix_path(icon)),
             f"the product's icon is the package's, kept by Windows Installer: {icon!r}"):
        with open(unix_path(icon), "rb") as f, open(os.path.join(inst.ROOT, "src", "res", "Zembrik.ico"), "rb") as g:
            check(f.read() == g.read(), "that icon is src/res/Zembrik.ico")
    # The user's registry: the shortcut's key path only (HKCU, as ICE38 and ICE43 ask).
    user = changes(before["user"], state["user"], lambda k: k == r"Software\Zembrik")
    check(not user, "nothing in the user's registry but the shortcut's key path" + show(user))
    keyed = value(state["user"].get(r"Software\Zembrik", {}).get("MachineShortcut", '""'))
    check(keyed == language, f"the shortcut's key path, HKCU MachineShortcut, says {language}: {keyed!r}")
    # Nothing in a profile but the shortcut that Wine alone puts there.
    profile = [c for c in changes(before["files"], state["files"])
               if c.split(" ", 1)[1].startswith("users" + os.sep) and not c.endswith(WINE_USER_SHORTCUT)]
    check(not profile, "nothing new in the user's profile (but Wine's shortcut)" + show(profile))


def check_shortcut(facts, folder, language):
    # Windows puts it into the common Start menu (ALLUSERS 1, ProgramMenuFolder:
    # check_release.py checks the tables); Wine into the installing user's.
    where = facts.get("link.where")
    check(where in ("common", "user"), f"the shortcut is in a Start menu: {where}")
    if where == "user":
        print("  note: Wine's msiexec put the shortcut into the user's Start menu; Windows puts it into the common one")
    check(facts.get("link.target") == folder + "\\Zembrik.exe", f"the shortcut's target: {facts.get('link.target')}")
    check(facts.get("link.directory", "").rstrip("\\") == folder,
          f"the shortcut starts in the program's folder: {facts.get('link.directory')}")
    check(facts.get("link.icon", "").lower().endswith("zembrik.ico") and facts.get("link.icon_index") == "0",
          f"the shortcut shows the program's icon: {facts.get('link.icon')},{facts.get('link.icon_index')}")
    check(facts.get("link.description") == DESCRIPTION[language],
          f"the shortcut's description is in {language}: {facts.get('link.description')!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("--msi", "--older", "--setup", "--exe", "--probe"):
        parser.add_argument(name, required=True)
    parser.add_argument("--language", choices=sorted(DESCRIPTION), default="en")
    args = parser.parse_args()

    global PROBE
    PROBE = args.probe
    language = args.language
    version = release.version(args.exe)
    older = "0.0.0.1"
    publisher = release.publisher(os.path.join(inst.ROOT, "src", "ufZembrik.dfm"))
    with open(args.exe, "rb") as f:
        exe_bytes = f.read()
    package, older_package = windows_path(args.msi), windows_path(args.older)
    code = msi.product_code_of(args.msi)

    check_left_empty_excuses()
    subprocess.run([WINESERVER, "-w"])
    before = snapshot()
    check(not entries(before), "the fresh prefix has no Zembrik")

    step(f"msiexec /i of version {older}, then of version {version} over it")
    check(msiexec("/i", older_package, "/qn") == 0, "the older package installs with 0")
    state = snapshot()
    check(entries(state) == [UNINSTALL + "\\" + msi.product_code_of(args.older)], f"its entry: {entries(state)}")
    check(msiexec("/i", package, "/qn") == 0, "this package installs over it with 0")
    facts = probe(args)
    folder = facts.get("program_files_x86", "C:\\Program Files (x86)") + "\\" + PRODUCT
    installed = snapshot()
    check_installed(installed, before, version, publisher, exe_bytes, language, folder, code)
    check_shortcut(facts, folder, language)
    links = [f for f in installed["files"] if f.lower().endswith("zembrik.lnk")]
    check(len(links) == 1, f"one shortcut: {links}")

    step("the installed program runs and closes")
    facts = probe(args, "/i", package, "/qn")
    check(facts.get("program.window") == "Ruvo教材", f"it shows its window: {facts.get('program.window')!r}")
    check(facts.get("program.exit") == "0", f"it ends with 0 when asked to close: {facts.get('program.exit')}")
    check(facts.get("locked_msiexec.exit") == "0",
          f"the same package again, meanwhile, ends with 0: {facts.get('locked_msiexec.exit')}")

    step(f"the same version again, then version {older} over it")
    check(msiexec("/i", package, "/qn") == 0, "the same package again ends with 0")
    now = snapshot()
    same = changes(installed["files"], now["files"]) + machine_changes(installed, now, source_list) + \
        changes(installed["user"], now["user"])
    check(not same, "and changes nothing but Windows Installer's record of the package's source" + show(same))
    refused = msiexec("/i", older_package, "/qn")
    check(refused == 1603, f"the older package is refused with 1603: {refused}")
    now = snapshot()
    refused = changes(installed["files"], now["files"]) + machine_changes(installed, now, source_list) + \
        changes(installed["user"], now["user"])
    check(not refused, "and changes nothing" + show(refused))

    step("the per-user installer where the per-machine install exists: it says so in the user's language")
    done = wine(args.probe, "notice", windows_path(args.setup))
    output = done.stdout.decode("utf-8", "replace")
    facts = dict(line.split("=", 1) for line in output.splitlines() if "=" in line)
    check(done.returncode == 0, f"release_probe.exe saw the box and the welcome page: {done.returncode} {facts.get('error', '')}")
    texts = [t for c, i, t in inst.pages(output).get("machine_box", []) if c == "Static"]
    words = NOTICE[language]
    check(any(t.startswith(words) for t in texts), f"the box says {words!r}…: {texts}")
    other = re.compile(inst.WORDS[language]["foreign"])
    stray = [t for t in texts if other.search(t.replace(PRODUCT, "").replace("Settings > Apps", ""))]
    check(not stray, f"the box has no text in another language than {language}: {stray}")
    check(bool(inst.pages(output).get("welcome")), "the wizard goes on after it")
    check(facts.get("notice.exit") not in (None, "0") and USER_KEY not in snapshot()["user"],
          f"cancelled there, it installed nothing: {facts.get('notice.exit')}")

    step("the per-user installer beside it, each removed alone")
    done = wine(args.setup, "/S")
    check(done.returncode == 0, f"the per-user installer ends with 0: {done.returncode}")
    both = snapshot()
    check(entries(both) == [UNINSTALL + "\\" + code] and USER_KEY in both["user"],
          f"two entries, the machine's and the user's: {entries(both)}, {USER_KEY in both['user']}")
    quiet = per_user_uninstall()
    check(quiet.get("entry_uninstall.exit") == "0", f"the per-user uninstall by its QuietUninstallString ends with 0: {quiet}")
    after = snapshot()
    check(USER_KEY not in after["user"], "the user's entry is gone")
    left = [c for c in changes(installed["files"], after["files"]) if not c.startswith(("added users", "removed users",
                                                                                         "changed users"))]
    check(not left and entries(after) == [UNINSTALL + "\\" + code],
          "the per-machine install is as it was" + show(left))
    check(wine(args.setup, "/S").returncode == 0, "the per-user installer again")
    check(msiexec("/x", code, "/qn") == 0, "msiexec /x {ProductCode} /qn ends with 0")
    after = snapshot()
    local = value(after["user"].get(USER_KEY, {}).get("InstallLocation", '""'))
    check(USER_KEY in after["user"] and local and os.path.isfile(unix_path(local + "\\Zembrik.exe")),
          f"the per-user install is still there: {local}")
    check(not entries(after), f"the machine's entry is gone: {entries(after)}")
    check(per_user_uninstall().get("entry_uninstall.exit") == "0", "the per-user uninstall")

    step("msiexec /i, then /x of the package file: the machine as before")
    check(msiexec("/i", package, "/qn") == 0, "installs with 0")
    check(msiexec("/x", package, "/qn") == 0, "msiexec /x PACKAGE /qn ends with 0")
    after = snapshot()
    # What the per-user uninstaller leaves for deletion at restart (its own
    # file) is the per-user tests' business.
    empty = left_empty(after, before)
    pending = {os.path.join("users", p) for p in inst.pending_deletions(after)}
    files = [c for c in changes(before["files"], after["files"])
             if c.split(" ", 1)[1].rstrip("/") not in pending and c not in empty]
    check(not files, "the machine's files are as they were (but Windows Installer's empty folder)" + show(files))
    machine = [c for c in machine_changes(before, after) if "PendingFileRenameOperations" not in c and c not in empty]
    check(not machine, "the machine's registry is as it was (but Windows Installer's empty keys)" + show(machine))
    user = changes(before["user"], after["user"])
    check(not user, "the user's registry is as it was" + show(user))

    step("upgrades by Windows Installer's rules: 1.0.0 to 1.0.1, then another build of 1.0.1 over it")
    with tempfile.TemporaryDirectory(prefix="zembrik-builds.", dir=PREFIX) as work:
        builds = {}
        for name, (v, epoch) in {"1.0.0": ("1.0.0.0", 1000000000), "1.0.1": ("1.0.1.0", 1000000000),
                                 "1.0.1 again": ("1.0.1.0", 1000000001)}.items():
            builds[name] = os.path.join(work, name.replace(" ", "-") + ".msi")
            msi.make(v, publisher, args.exe, builds[name], epoch)
        codes = {name: msi.product_code_of(path) for name, path in builds.items()}
        check(len(set(codes.values())) == 3, f"each build is a product of its own: {codes}")
        for name, path in builds.items():
            got = msiexec("/i", windows_path(path), "/qn")
            state = snapshot()
            check(got == 0 and entries(state) == [UNINSTALL + "\\" + codes[name]],
                  f"{name} installs with 0 and leaves one entry, its own: {got} {entries(state)}")
        version_shown = value(state["machine"].get(UNINSTALL + "\\" + codes["1.0.1 again"], {}).get("DisplayVersion", '""'))
        check(version_shown == "1.0.1.0", f"the entry shows 1.0.1.0: {version_shown!r}")
        refused = msiexec("/i", windows_path(builds["1.0.0"]), "/qn")
        check(refused == 1603 and entries(snapshot()) == [UNINSTALL + "\\" + codes["1.0.1 again"]],
              f"1.0.0 over it is refused with 1603 and changes no entry: {refused}")
        check(msiexec("/x", codes["1.0.1 again"], "/qn") == 0 and not entries(snapshot()), "and it is removed")

    step("a removal while the program runs from the folder")
    check(msiexec("/i", package, "/qn") == 0, "installs with 0")
    facts = probe(args, "/x", code, "/qn")
    # Windows: 3010, the file removed at the next restart (REBOOT=ReallySuppress,
    # which check_release.py checks). Wine's msiexec says 0 and leaves the file.
    check(facts.get("locked_msiexec.exit") in ("0", "3010"),
          f"msiexec /x ends with 0 or 3010, not a failure: {facts.get('locked_msiexec.exit')}")
    check(facts.get("program.exit") == "0", f"the program ran on and ends with 0: {facts.get('program.exit')}")
    check(not entries(snapshot()), "the entry is gone")

    print(f"== per-machine package tests: {'all passed' if not failures else f'{len(failures)} FAILED'}")
    for failure in failures:
        print(f"  - {failure.splitlines()[0]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
