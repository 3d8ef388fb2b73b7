#!/usr/bin/python3
"""Installs, runs, installs again and uninstalls the release under Wine, in
the prefix WINEPREFIX (fresh: a copy made for this run), with WINE and
WINESERVER from scripts/wine-env.sh and a display in DISPLAY:

    test_install.py --setup SETUP --older OLDER --exe EXE --probe PROBE
                    [--language LANGUAGE --locale LOCALE]
                    [--signed-setup SIGNED --ca CA]

SETUP    the release's installer; EXE the program it holds
OLDER    an installer of an older version of the same program
PROBE    release_probe.exe (x86_64), which reads the Start menu's shortcut
         through the shell and runs the installed program
SIGNED   a signed release's installer, installed last; CA the certificate
         whose signatures the installed files must carry
LANGUAGE the language (lang/LANGUAGE.json) that the installer must speak in
         the prefix, by its Windows' display language (default en): the
         installer's and the uninstaller's pages, read from their windows,
         the running-program box and the shortcut's description must be in it
LOCALE   the prefix's locale, one of the language's prefixes (default "-",
         the caller's own)

What the installer changes is read from the prefix itself: its files under
drive_c/users and its registry files (user.reg for the user's registry,
system.reg for the machine's), compared before and after each step.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys

import languages
from repo_modules import load

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


release = load("release", "packaging", "release.py")

PRODUCT = "Zembrik"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + "\\" + PRODUCT
# What Wine itself rewrites in the machine's registry each time its server
# starts (the devices it finds): not the installer's doing.
WINE_DEVICE_KEYS = re.compile(r"^System\\CurrentControlSet\\(Control\\Class|Control\\DeviceClasses|Enum)\\")

# What a user sees, by the installer's language (tests/release/lang).
WORDS = languages.load()
# The installer's first language, spoken where Windows speaks none of its others.
DEFAULT = "en"
# A language the installer does not have, as the uninstall entry may keep
# it: the first language identifier from Arabic's (1025) on that no table
# claims.
UNKNOWN_LANGUAGE = next(i for i in range(1025, 1 << 16)
                        if i not in {table["installer_language"] for table in WORDS.values()})

PREFIX = os.environ["WINEPREFIX"]
WINE = os.environ["WINE"]
WINESERVER = os.environ["WINESERVER"]
failures = []


def check(ok, what):
    print(f"  {'ok  ' if ok else 'FAIL'} {what}", flush=True)
    if not ok:
        failures.append(what)
    return ok


def step(title):
    print(f"== {title}", flush=True)


def wine(*args, timeout=300):
    """Runs a program in the prefix, then waits until every process of the
    prefix has ended and Wine's server has written the registry to its files,
    which snapshot() reads."""
    done = wine_now(*args, timeout=timeout)
    subprocess.run([WINESERVER, "-w"], timeout=timeout)
    return done


def wine_now(*args, timeout=300):
    """Runs a program in the prefix and returns as soon as it ends, as a
    caller on Windows that waits for it does."""
    return subprocess.run([WINE, *args], capture_output=True, timeout=timeout)


def probe_facts(done):
    return dict(line.split("=", 1) for line in done.stdout.decode("utf-8", "replace").splitlines() if "=" in line)


def unix_path(windows):
    if windows[1:3] != ":\\":
        raise ValueError(f"not an absolute Windows path: {windows}")
    drive = windows[0].lower()
    base = os.path.join(PREFIX, "drive_c") if drive == "c" else os.path.join(PREFIX, "dosdevices", drive + ":")
    return os.path.join(base, *windows[3:].split("\\"))


def windows_path(unix):
    return "Z:" + os.path.abspath(unix).replace("/", "\\")


# The registry files: "[key] time" lines, "#..." metadata, "name"=value lines
# (long ones continued with a trailing backslash).

def reg_unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(n, n))
            i += 2
    return "".join(out)


def split_name(line):
    """'"name"=rest' or '@=rest' as (name, rest)."""
    if line.startswith("@="):
        return "", line[2:]
    i = 1
    while line[i] != '"':
        i += 2 if line[i] == "\\" else 1
    return reg_unescape(line[1:i]), line[i + 2:]


def read_registry(name):
    keys, key, pending = {}, None, ""
    with open(os.path.join(PREFIX, name), encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = pending + raw.rstrip("\n")
            if line.endswith("\\") and not line.endswith("\\\\"):
                pending = line[:-1]
                continue
            pending = ""
            line = line.strip()
            if line.startswith("["):
                key = reg_unescape(re.match(r"\[(.*)\]", line).group(1))
                keys[key] = {}
            elif key is not None and (line.startswith('"') or line.startswith("@=")):
                value_name, value = split_name(line)
                keys[key][value_name] = value
    return keys


def value(raw):
    """A stored value as Python sees it: str for strings, int for dwords."""
    if raw.startswith('"'):
        return reg_unescape(raw[1:-1])
    if raw.startswith("dword:"):
        return int(raw[6:], 16)
    return raw


def snapshot():
    files = {}
    users = os.path.join(PREFIX, "drive_c", "users")
    for base, dirs, names in os.walk(users):
        for d in dirs:
            files[os.path.relpath(os.path.join(base, d), users) + "/"] = None
        for n in names:
            path = os.path.join(base, n)
            if os.path.islink(path):
                files[os.path.relpath(path, users)] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    files[os.path.relpath(path, users)] = hashlib.sha256(f.read()).hexdigest()
    return {"files": files, "user": read_registry("user.reg"), "machine": read_registry("system.reg")}


def changes(before, after, ignore=lambda key: False):
    """What differs between two registries or file sets, as readable lines."""
    lines = []
    for key in sorted(set(before) | set(after)):
        if ignore(key):
            continue
        if key not in after:
            lines.append(f"removed {key}")
        elif key not in before:
            lines.append(f"added {key}")
        elif before[key] != after[key]:
            if isinstance(before[key], dict):
                for name in sorted(set(before[key]) | set(after[key])):
                    if before[key].get(name) != after[key].get(name):
                        lines.append(f"changed {key} value {name!r}: {before[key].get(name)} -> {after[key].get(name)}")
            else:
                lines.append(f"changed {key}")
    return lines


def show(lines, limit=12):
    return "".join(f"\n      {line}" for line in lines[:limit]) + (f"\n      … {len(lines) - limit} more" if len(lines) > limit else "")


def entries(user):
    """The uninstall entries that name the program."""
    return [k for k, v in user.items() if k.startswith(UNINSTALL + "\\") and value(v.get("DisplayName", "")) == PRODUCT]


def shortcuts(files):
    return [f for f in files if f.lower().endswith(".lnk") and PRODUCT.lower() in f.lower()]


def install_files(files, install_dir_rel):
    return sorted(f[len(install_dir_rel):] for f in files if f.startswith(install_dir_rel) and f != install_dir_rel)


def installed_stamps(files):
    """The modification times of the files in the install folder, by name."""
    folder = os.path.join("Programs", PRODUCT) + os.sep
    users = os.path.join(PREFIX, "drive_c", "users")
    return {f: os.stat(os.path.join(users, f)).st_mtime_ns for f in files
            if folder in f and files[f] is not None}


def pages(output):
    """The pages release_probe.exe printed: name -> [(class, id, text)]."""
    found, page = {}, None
    for line in output.splitlines():
        key, _, rest = line.partition("=")
        if key == "page":
            page = found.setdefault(rest, [])
        elif key == "text" and page is not None:
            cls, ident, text = rest.split("|", 2)
            # NSIS ends some titles with a space.
            page.append((cls, ident, text.replace("\\n", "\n").strip()))
    return found


def check_page(name, texts, language, instdir, box_buttons=None, version=""):
    """The page shows each of its texts in the language ({folder} in them the
    install folder INSTDIR, {version} VERSION), and nothing in another: in
    Chinese no English word but the program's name (the folder's path, in an
    edit box or the running-program box, is the user's), in English no Chinese
    character. (A message box's buttons are Windows' own, in the language of
    its display as well, or those of BOX_BUTTONS where Wine has its own in
    another.)"""
    wanted = [w.replace("{folder}", instdir).replace("{version}", version) for w in WORDS[language]["pages"][name]]
    if name.endswith("_box") and box_buttons:
        ids = {w.split("|")[1] for w in wanted if w.startswith("Button|")}
        wanted = [w for w in wanted if not w.startswith("Button|")] + \
            [b for b in box_buttons if b.split("|")[1] in ids]
    missing = []
    for want in wanted:
        cls, ident, text = want.split("|", 2)
        if not any(c == cls and (ident == "*" or i == ident) and
                   (t.startswith(text[:-1]) if text.endswith("…") else t == text) for c, i, t in texts):
            missing.append(want)
    seen = [f"seen: {c}|{i}|{t}" for c, i, t in texts] if missing else []
    check(not missing, f"the {name} page shows its texts in {language}"
          + show([line.replace("\n", "\\n") for line in missing + seen], limit=30))
    stray = []
    for cls, ident, text in texts:
        if cls == "Edit" or f"{cls}|{ident}|{text}" in (box_buttons or []):
            continue
        bare = text.replace(instdir, "")
        if set(re.findall(WORDS[language]["foreign"], bare)) - {PRODUCT}:
            stray.append(text)
    check(not stray, f"the {name} page has no text in another language than {language}" + show(stray))


def probe_facts(done):
    """The name=value lines that release_probe.exe printed."""
    return dict(line.split("=", 1) for line in done.stdout.decode("utf-8", "replace").splitlines() if "=" in line)


# Where the per-machine package has installed Zembrik (its record in HKLM, in
# the 32-bit view the installer reads), the per-user installer first says so:
# Cancel there ends it with 1 having changed nothing, OK goes on to the wizard.
MACHINE_RECORD = r"HKLM\Software\Zembrik"


def check_machine_box(setup, probe, language, box_buttons):
    step("where a per-machine install is recorded: the per-user installer's box, Cancel, then OK")
    done = wine("reg", "add", MACHINE_RECORD, "/v", "StartMenuShortcut", "/d", "user", "/reg:32", "/f")
    check(done.returncode == 0, f"reg recorded a per-machine install: {done.returncode}")
    marked = snapshot()
    done = wine(probe, "notice-cancel", windows_path(setup))
    output = done.stdout.decode("utf-8", "replace")
    facts = probe_facts(done)
    check(done.returncode == 0, f"release_probe.exe saw the box: {done.returncode} {facts.get('error', '')}")
    check_page("machine_box", pages(output).get("machine_box", []), language, "", box_buttons)
    now = snapshot()
    left = changes(marked["files"], now["files"]) + changes(marked["user"], now["user"]) + \
        changes(marked["machine"], now["machine"], lambda k: WINE_DEVICE_KEYS.match(k))
    check(facts.get("notice.exit") == "1" and not left,
          f"its Cancel ends the installer with 1, having changed nothing: {facts.get('notice.exit')}" + show(left))
    done = wine(probe, "notice", windows_path(setup))
    output = done.stdout.decode("utf-8", "replace")
    check(done.returncode == 0 and bool(pages(output).get("welcome")),
          f"its OK goes on to the wizard's first page: {done.returncode} {probe_facts(done).get('error', '')}")
    done = wine("reg", "delete", MACHINE_RECORD, "/reg:32", "/f")
    check(done.returncode == 0, f"reg removed the record: {done.returncode}")


def check_installed(state, before, version, publisher, exe_bytes, folders, language):
    user, files = state["user"], state["files"]
    local, programs = folders
    instdir = local + "\\Programs\\" + PRODUCT
    rel = os.path.relpath(unix_path(instdir), os.path.join(PREFIX, "drive_c", "users")) + "/"
    check(install_files(files, rel) == ["Uninstall.exe", "Zembrik.exe"],
          f"the install folder holds Zembrik.exe and Uninstall.exe only: {install_files(files, rel)}")
    with open(unix_path(instdir + "\\Zembrik.exe"), "rb") as f:
        check(f.read() == exe_bytes, "the installed Zembrik.exe is the release's")
    check(len(shortcuts(files)) == 1, f"one Start-menu shortcut: {shortcuts(files)}")
    check(entries(user) == [KEY], f"one uninstall entry, {KEY}: {entries(user)}")
    values = {name: value(raw) for name, raw in user.get(KEY, {}).items()}
    size_kb = sum(os.path.getsize(unix_path(instdir + "\\" + n)) for n in ("Zembrik.exe", "Uninstall.exe")) // 1024
    expected = {
        "DisplayName": PRODUCT,
        "DisplayVersion": version,
        "Publisher": publisher,
        "DisplayIcon": instdir + "\\Zembrik.exe,0",
        "InstallLocation": instdir,
        "EstimatedSize": size_kb,
        "NoModify": 1,
        "NoRepair": 1,
        "InstallerLanguage": WORDS[language]["installer_language"],
        # In place (_?=), so that the caller waits for the removal and reads its code.
        "UninstallString": f'"{instdir}\\Uninstall.exe" _?={instdir}',
        "QuietUninstallString": f'"{instdir}\\Uninstall.exe" /S _?={instdir}',
    }
    check(values == expected, "the uninstall entry's values" + show(changes({"entry": expected}, {"entry": values})))
    machine = changes(before["machine"], state["machine"], lambda k: WINE_DEVICE_KEYS.match(k))
    check(not machine, "the machine's registry is untouched (a per-user install)" + show(machine))
    user_changes = [c for c in changes(before["user"], user) if not c.startswith(("added " + UNINSTALL,))]
    check(not user_changes, "the user's registry changed only under the Uninstall key" + show(user_changes))


def pending_deletions(state):
    """The files and folders of the user's profile that are due for deletion
    at the next restart, relative to drive_c/users."""
    raw = state["machine"].get(r"System\CurrentControlSet\Control\Session Manager", {}).get(
        "PendingFileRenameOperations", "")
    pending = [p[4:] for p in reg_unescape(raw.partition(":")[2].strip('"')).split("\0") if p.startswith("\\??\\")]
    return {os.path.relpath(unix_path(p.rstrip("\\")), os.path.join(PREFIX, "drive_c", "users")) for p in pending}


def left_in_place(state, instdir):
    """What is left in the install folder (sorted names), [] once it is gone."""
    users = os.path.join(PREFIX, "drive_c", "users")
    return install_files(state["files"], os.path.relpath(unix_path(instdir), users) + "/")


def uninstall_by_entry(probe, instdir, folders):
    """The entry's QuietUninstallString, run as IT's tools and winget run it:
    when it returns, with 0, the program, its folder, the shortcut and the
    entry are gone. Read at once, without waiting for the rest of the
    prefix's processes, as a caller on Windows reads the exit code."""
    step("the silent uninstall, by the entry's QuietUninstallString: done when it returns")
    done = wine_now(probe, "entry-uninstall")
    gone = {"the install folder": not os.path.exists(unix_path(instdir)),
            "the shortcut": not os.path.exists(unix_path(folders[1] + "\\" + PRODUCT + ".lnk"))}
    facts = probe_facts(done)
    check(done.returncode == 0 and facts.get("entry_uninstall.exit") == "0",
          f"the silent uninstall ends with 0: {facts.get('entry_uninstall.exit')} {facts.get('error', '')}")
    left = sorted(os.listdir(unix_path(instdir))) if os.path.isdir(unix_path(instdir)) else []
    check(gone["the shortcut"] and not os.path.exists(unix_path(instdir + "\\Zembrik.exe")) and
          (gone["the install folder"] and facts.get("entry_uninstall.folder") == "gone" or left == ["Uninstall.exe"]),
          f"when it has returned, the program and the shortcut are gone, and the install folder (as the probe saw it: "
          f"{facts.get('entry_uninstall.folder')}) or, under Wine, all of it but the uninstaller: {gone}, left {left}")
    check(facts.get("entry_uninstall.entry") == "gone",
          f"when it has returned, the uninstall entry is gone: {facts.get('entry_uninstall.entry')}")
    subprocess.run([WINESERVER, "-w"], timeout=300)
    state = snapshot()
    check(KEY not in state["user"], "the uninstall entry is gone from the user's registry")
    if left:
        folder = os.path.relpath(unix_path(instdir), os.path.join(PREFIX, "drive_c", "users"))
        check({folder, os.path.join(folder, "Uninstall.exe")} <= pending_deletions(state),
              f"what is left of the install folder is due for deletion at restart: {sorted(pending_deletions(state))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--setup", required=True)
    parser.add_argument("--older", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--language", choices=sorted(WORDS), default="en")
    parser.add_argument("--locale", default="-")
    parser.add_argument("--signed-setup")
    parser.add_argument("--ca")
    args = parser.parse_args()

    language = args.language
    prefix = [p for p in WORDS[language]["prefixes"] if (p["locale"] or "-") == args.locale]
    if not prefix:
        parser.error(f"{language} has no prefix of locale {args.locale} (lang/{language}.json)")
    box_buttons = prefix[0].get("box_buttons")
    version = release.version(args.setup)
    older = release.version(args.older)
    publisher = release.publisher(os.path.join(HERE, "..", "..", "src", "ufZembrik.dfm"))
    with open(args.exe, "rb") as f:
        exe_bytes = f.read()

    subprocess.run([WINESERVER, "-w"])
    check_machine_box(args.setup, args.probe, language, box_buttons)
    before = snapshot()
    check(not entries(before["user"]) and not shortcuts(before["files"]), "the fresh prefix has no Zembrik")

    step(f"a silent install of version {older}")
    done = wine(args.older, "/S")
    check(done.returncode == 0, f"the older installer ends with 0: {done.returncode}")
    state = snapshot()
    check([value(state["user"].get(KEY, {}).get("DisplayVersion", '""'))] == [older],
          f"the entry gives version {older}")

    step(f"a silent install of version {version} over it")
    done = wine(args.setup, "/S")
    check(done.returncode == 0, f"the installer ends with 0: {done.returncode}")

    step("the shortcut through the shell, the installed program, and an install while it runs")
    installed = {k: v for k, v in snapshot().items() if k != "machine"}
    stamps = installed_stamps(installed["files"])
    # The times compared below are those of both installed files: with none
    # read, the comparisons would pass having compared nothing.
    check(sorted(os.path.basename(n) for n in stamps) == ["Uninstall.exe", "Zembrik.exe"],
          f"the installed files' times are read: {sorted(stamps)}")
    probe = wine(args.probe, windows_path(args.setup))
    facts = probe_facts(probe)
    check(probe.returncode == 0 and "error" not in facts,
          f"release_probe.exe ran: {probe.returncode} {facts.get('error', '')}")
    link = {k: v for k, v in facts.items() if k.startswith("link.")}
    check(sorted(link) == ["link." + n for n in ("arguments", "description", "directory", "icon", "icon_index", "target")],
          f"the shortcut is read: {sorted(link)}")
    folders = (facts.get("local_app_data", "C:\\"), facts.get("programs", "C:\\"))
    temp_dir = facts.get("temp", "C:\\").rstrip("\\")
    instdir = folders[0] + "\\Programs\\" + PRODUCT
    state = snapshot()
    check_installed(state, before, version, publisher, exe_bytes, folders, language)
    check(facts.get("link.target") == instdir + "\\Zembrik.exe", f"the shortcut's target: {facts.get('link.target')}")
    check((facts.get("link.icon"), facts.get("link.icon_index")) == (instdir + "\\Zembrik.exe", "0"),
          f"the shortcut's icon is the program's: {facts.get('link.icon')},{facts.get('link.icon_index')}")
    check(facts.get("link.directory") == instdir, f"the shortcut starts in the install folder: {facts.get('link.directory')}")
    check(facts.get("program.window") == "Ruvo教材", f"the installed program shows its window: {facts.get('program.window')!r}")
    check(facts.get("locked_install.exit") == "2",
          f"a silent install while the program runs ends with the installer's refusal, 2: {facts.get('locked_install.exit')}")
    check(facts.get("link.description") == WORDS[language]["shortcut"],
          f"the shortcut's description is in {language}: {facts.get('link.description')!r}")
    box = pages(probe.stdout.decode("utf-8", "replace")).get("running_box", [])
    check_page("running_box", box, language, instdir, box_buttons)
    check(facts.get("running_box.exit") == "2",
          f"the installer ends with 2 once its running-program box is cancelled: {facts.get('running_box.exit')}")
    check(facts.get("program.exit") == "0", f"the program ends with 0 when asked to close: {facts.get('program.exit')}")
    touched = changes(installed["files"], state["files"]) + changes(installed["user"], state["user"])
    now = installed_stamps(state["files"])
    touched += [f"rewrote {n}" for n, t in now.items() if stamps.get(n) != t]
    check(stamps and sorted(now) == sorted(stamps) and not touched, "the refused install wrote no file and no registry value" + show(touched))
    first = state

    step(f"a second install of version {version}, through the wizard's pages")
    done = wine(args.probe, "wizard", windows_path(args.setup))
    output = done.stdout.decode("utf-8", "replace")
    facts = dict(line.split("=", 1) for line in output.splitlines() if "=" in line)
    check(done.returncode == 0 and facts.get("wizard.exit") == "0",
          f"the wizard went through its pages and the installer ended with 0: {done.returncode}, "
          f"{facts.get('wizard.exit')} {facts.get('error', '')}")
    for name in ("welcome", "finish"):
        check_page(name, pages(output).get(name, []), language, instdir, version=version)
    state = snapshot()
    check_installed(state, before, version, publisher, exe_bytes, folders, language)
    # The shortcut is made anew, and a shortcut file records times: it is
    # compared by what it says, as the shell reads it.
    files = changes(first["files"], state["files"], lambda f: f in shortcuts(first["files"]))
    check(not files, "the same files as after the first install" + show(files))
    link_again = {k: v for k, v in probe_facts(wine(args.probe)).items() if k.startswith("link.")}
    check(link_again == link, "the same shortcut: target, arguments, folder, icon and description"
          + show(changes({"link": link}, {"link": link_again})))
    check(state["user"].get(KEY) == first["user"].get(KEY), "the same uninstall entry")
    again = installed_stamps(state["files"])
    check(stamps and sorted(again) == sorted(stamps) and all(again[n] != stamps[n] for n in stamps),
          "the files were written again, in place")

    step("the uninstall through its pages, by the entry's UninstallString")
    users = os.path.join(PREFIX, "drive_c", "users")
    uninstaller_hash = state["files"].get(os.path.relpath(unix_path(instdir + "\\Uninstall.exe"), users))
    done = wine(args.probe, "uninstall")
    output = done.stdout.decode("utf-8", "replace")
    check(done.returncode == 0, f"the uninstaller went through its pages: {done.returncode}"
          + (show(output.splitlines()[-8:]) if done.returncode else ""))
    check(probe_facts(done).get("uninstall.exit") == "0",
          f"the uninstaller ends with 0 once it has removed Zembrik: {probe_facts(done).get('uninstall.exit')}")
    for name in ("confirm", "uninstalled"):
        check_page(name, pages(output).get(name, []), language, instdir)
    after = snapshot()
    check(left_in_place(after, instdir) in ([], ["Uninstall.exe"]),
          f"the install folder is gone, or holds only the uninstaller (under Wine): {left_in_place(after, instdir)}")
    check(not shortcuts(after["files"]), "the shortcut is gone")
    check(not entries(after["user"]) and KEY not in after["user"], "the uninstall entry is gone")
    user_changes = changes(before["user"], after["user"])
    check(not user_changes, "the user's registry is as it was" + show(user_changes))
    # The uninstaller, run in place, cannot delete the file it runs from:
    # Windows moves it into %TEMP% for it, and it asks Windows to delete it at
    # the next restart (which Windows grants only to an administrator, as
    # Wine's user is; a standard user's stays in %TEMP%). Wine refuses to move
    # a running program's file (a sharing violation): there the file stays in
    # the install folder, which goes with it, and the Programs folder above
    # it, at the restart. What is due for deletion, and only that, may remain.
    pending_rel = pending_deletions(after)
    left = [c for c in changes(before["files"], after["files"]) if c.split(" ", 1)[1].rstrip("/") not in pending_rel]
    check(not left, "the user's profile is as it was, but for the uninstaller, due for deletion at restart" + show(left))
    temp = os.path.relpath(unix_path(temp_dir), users)
    folder = os.path.relpath(unix_path(instdir), users)
    moved = [p for p in pending_rel if os.path.dirname(p) == temp]
    in_place = {folder, os.path.join(folder, "Uninstall.exe"), os.path.dirname(folder)}
    check([after["files"].get(p) for p in pending_rel if after["files"].get(p)] == [uninstaller_hash] and
          (moved and len(pending_rel) == 1 or not moved and pending_rel <= in_place),
          f"what is due for deletion is the installed uninstaller, moved into %TEMP% ({temp}) or, under Wine, in the "
          f"install folder with the folder: {sorted(pending_rel)}")
    machine = changes(before["machine"], after["machine"], lambda k: WINE_DEVICE_KEYS.match(k))
    check(len(machine) <= 1 and all(c.startswith("changed System\\CurrentControlSet\\Control\\Session Manager value "
                                                 "'PendingFileRenameOperations': None -> ") for c in machine),
          "the machine's registry is as it was, but for the deletion at restart" + show(machine))

    # The uninstaller speaks the language the installer spoke, which the entry
    # keeps, even when Windows has been set to another language since; where
    # the entry keeps none of its languages, it chooses by Windows' display
    # language as the installer does.
    other = DEFAULT if language != DEFAULT else sorted(set(WORDS) - {DEFAULT})[-1]
    for what, kept, spoken in (
            (f"the entry says the install spoke {other}", WORDS[other]["installer_language"], other),
            ("the entry keeps no language", None, language),
            (f"the entry keeps a language the uninstaller does not have, {UNKNOWN_LANGUAGE}", UNKNOWN_LANGUAGE, language)):
        step(f"an install, and its uninstall once {what}")
        done = wine(args.setup, "/S")
        check(done.returncode == 0, f"the installer ends with 0: {done.returncode}")
        if kept is None:
            done = wine("reg", "delete", "HKCU\\" + KEY, "/v", "InstallerLanguage", "/f")
        else:
            done = wine("reg", "add", "HKCU\\" + KEY, "/v", "InstallerLanguage", "/t", "REG_DWORD",
                        "/d", str(kept), "/f")
        check(done.returncode == 0, f"reg changed InstallerLanguage: {done.returncode}")
        done = wine(args.probe, "uninstall")
        output = done.stdout.decode("utf-8", "replace")
        check(done.returncode == 0 and probe_facts(done).get("uninstall.exit") == "0",
              f"the uninstaller went through its pages and ended with 0: {done.returncode}, "
              f"{probe_facts(done).get('uninstall.exit')}" + (show(output.splitlines()[-8:]) if done.returncode else ""))
        for name in ("confirm", "uninstalled"):
            check_page(name, pages(output).get(name, []), spoken, instdir)
        state = snapshot()
        check(left_in_place(state, instdir) in ([], ["Uninstall.exe"]) and KEY not in state["user"],
              "the install folder (under Wine, all of it but the uninstaller) and the uninstall entry are gone")

    step("an install, its uninstaller cancelled, and while the program runs: the running-program box, then Cancel, "
         "then the silent uninstall")
    done = wine(args.setup, "/S")
    check(done.returncode == 0, f"the installer ends with 0: {done.returncode}")
    installed = snapshot()
    done = wine(args.probe, "uninstall", "cancel")
    check(probe_facts(done).get("uninstall.exit") == "1",
          f"the uninstaller cancelled on its first page ends with 1: {probe_facts(done).get('uninstall.exit')} "
          f"{probe_facts(done).get('error', '')}")
    done = wine(args.probe, "uninstall-running")
    output = done.stdout.decode("utf-8", "replace")
    facts = probe_facts(done)
    check(done.returncode == 0, f"release_probe.exe ran: {done.returncode} {facts.get('error', '')}")
    check_page("uninstall_running_box", pages(output).get("uninstall_running_box", []), language, instdir, box_buttons)
    check(facts.get("uninstall_running_box.exit") == "2",
          f"the uninstaller ends with 2 once its running-program box is cancelled: {facts.get('uninstall_running_box.exit')}")
    check(facts.get("locked_uninstall.exit") == "2",
          f"the silent uninstall while the program runs ends with 2: {facts.get('locked_uninstall.exit')}")
    check(facts.get("program.exit") == "0", f"the program ends with 0 when asked to close: {facts.get('program.exit')}")
    state = snapshot()
    touched = changes(installed["files"], state["files"]) + changes(installed["user"], state["user"])
    check(not touched, "the cancelled and refused uninstalls removed nothing: the files, the shortcut and the entry are there"
          + show(touched))
    uninstall_by_entry(args.probe, instdir, folders)

    if args.signed_setup:
        step("the signed installer: its uninstaller and program, as installed")
        done = wine(args.signed_setup, "/S")
        check(done.returncode == 0, f"the signed installer ends with 0: {done.returncode}")
        for name in ("Uninstall.exe", "Zembrik.exe"):
            verify = subprocess.run(["osslsigncode", "verify", "-CAfile", args.ca, "-in",
                                     unix_path(instdir + "\\" + name)], capture_output=True, text=True)
            check(verify.returncode == 0, f"the installed {name} carries a valid signature by the test certificate"
                  + ("" if verify.returncode == 0 else show(verify.stdout.splitlines()[-6:])))
        uninstall_by_entry(args.probe, instdir, folders)

    print(f"== release install tests: {'all passed' if not failures else f'{len(failures)} FAILED'}")
    for failure in failures:
        print(f"  - {failure.splitlines()[0]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
