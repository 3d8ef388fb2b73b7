"""Zembrik-VERSION-portable.zip: Zembrik.exe, README.txt and README.zh-TW.txt
for users (written UTF-8 with a byte-order mark and CRLF line ends, so that
Notepad on every Windows reads them) and NOTICES.txt (zlib's licence notice,
taken from the zlib.h the build used, then the repository's LICENSE once there
is one), in that order, their times pinned to the commit's.

Checked: the entries, their order and pinned times, the exe (byte for byte
the build, unsigned; through check_pe.py; its version), both READMEs (what
each must tell, in its language) and the notices.
"""

import datetime
import os
import re
import subprocess
import sys
import zipfile

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "Zembrik-VERSION-portable.zip"
COMPARE = True

ZIP_ENTRIES = ["Zembrik.exe", "README.txt", "README.zh-TW.txt", "NOTICES.txt"]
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



def make(r, path):
    release.write_zip(path, {name: os.path.join(r.stage, name) for name in ZIP_ENTRIES})


def check(path, facts, r):
    check_zip(path, facts.version, facts.publisher, facts.epoch, facts.built, facts.signed, r)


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
            r.check(exe != release.read(built), "the signed release's exe is the unsigned build")
        else:
            r.check(exe == release.read(built), f"the zip's Zembrik.exe is not byte for byte {built}")
    scratch = path + ".Zembrik.exe"
    with open(scratch, "wb") as f:
        f.write(exe)
    pe_check = subprocess.run([sys.executable, os.path.join(release.ROOT, "tests", "hardening", "check_pe.py"), scratch],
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

