"""Zembrik-VERSION.msi: the per-machine package (Windows Installer), made by
Debian's wixl from packaging/Zembrik.wxs, finished by packaging/msi.py.

Checked, from its tables and summary (msiinfo): per-machine, Intel;1033, the
ProductCode and package code of its inputs, one custom action (the property
set of ARPINSTALLLOCATION), every component with a key path and the GUID of
Zembrik.wxs, the rules of tests/release/msi_rules.py, the machine's record in
HKLM and the shortcuts' key paths in HKCU and nothing else, the exe it holds
the release's; and, made again, the same GUIDs and UpgradeCode but another
ProductCode and package code for another version and another build of this
one, the same bytes from the same inputs.
"""

import datetime
import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET
import zipfile

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "Zembrik-VERSION.msi"
COMPARE = True


def make(r, path):
    msi = release.load("msi", "packaging", "msi.py")
    print(f"== the per-machine package ({release.subprocess_output(['wixl', '--version'])})", flush=True)
    msi.make(r.version, r.publisher, os.path.join(r.stage, "Zembrik.exe"), path, release.epoch())


def check(path, facts, r):
    global msi, msi_rules, msi_tables, TABLES
    msi = release.load("msi", "packaging", "msi.py")
    msi_rules = release.load("msi_rules", "tests", "release", "msi_rules.py")
    msi_tables = msi_rules.export
    TABLES = tuple(sorted(set(msi_rules.TABLES) | {"CustomAction", "FeatureComponents", "Icon", "InstallExecuteSequence"}))
    check_module(path, facts, r)


def msi_summary(path):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
    out = subprocess.run(["msiinfo", "suminfo", path], capture_output=True, text=True, env=env, check=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def check_msi(path, version, publisher, epoch, exe, signed, r):
    """The per-machine package, read back from its tables and summary."""
    t = msi_tables(path, *TABLES)
    props = {row["Property"]: row["Value"] for row in t["Property"]}
    # Both codes are the build's: the same from the same inputs, others from others.
    product_code, package_code = msi.codes(version, publisher, release.digest(exe), epoch)
    want = {"ALLUSERS": "1", "ProductName": release.PRODUCT, "ProductVersion": version, "Manufacturer": publisher,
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
    with open(os.path.join(release.ROOT, "packaging", "Zembrik.wxs"), encoding="utf-8") as f:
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
    r.check(dirs.get("INSTALLDIR") == ("ProgramFilesFolder", release.PRODUCT),
            f"the program's folder is not [ProgramFilesFolder]Zembrik: {dirs.get('INSTALLDIR')}")
    files = [(f["FileName"], f["Component_"], f["Version"], f["Language"]) for f in t["File"]]
    language = str(msi.exe_language(exe))
    r.check(files == [("Zembrik.exe", "Program", version, language)], f"the package's files: {files}")
    shortcuts = sorted((s["Directory_"], s["Name"], s["Target"], s["WkDir"], s["Icon_"], s["Description"])
                       for s in t["Shortcut"])
    expected = sorted(("ProgramMenuFolder", release.PRODUCT, "[INSTALLDIR]Zembrik.exe", "INSTALLDIR", "Zembrik.ico", d)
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
        r.check(len(found) == 1 and os.path.basename(found[0]) == "Zembrik.exe" and release.read(found[0]) == exe,
                f"the package's files are not the release's Zembrik.exe: {found}")
    return t


def check_module(path, facts, r):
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
                        r.check(release.read(made) == release.read(path), "the package made again from the same inputs differs")
                    continue
                r.check(props["ProductCode"] != mine[0]["ProductCode"], f"{what} has this package's ProductCode")
                r.check(code != mine[1].get("Revision number (UUID)"), f"{what} has this package's package code")
                r.check(props["UpgradeCode"] == mine[0]["UpgradeCode"], f"{what} has another UpgradeCode")
                r.check(that["Component"] == this["Component"], f"{what} has other components")
        finally:
            os.environ.update(signing)
