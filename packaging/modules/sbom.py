"""Zembrik-VERSION.spdx.json: the bill of materials, an SPDX 2.3 document
(packaging/sbom.py): the package Zembrik, whose files were analysed, every
file made before it and Zembrik.exe, each with its SHA-1 and SHA-256; what
the exe links statically, each a package of its own with the version and
licence of the Debian package that supplied it; and their relationships.

Checked: SPDX 2.3's rules (tests/release/spdx.py), its time the commit's, the
files it lists and their hashes, the relationships, zlib's version against
the exe's banner, the runtimes' against the compiler's package.
"""

import datetime
import hashlib
import json
import os
import re
import subprocess
import zipfile

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "Zembrik-VERSION.spdx.json"
COMPARE = True


def make(r, path):
    sbom = release.load("sbom", "packaging", "sbom.py")

    made = {}
    for base, dirs, names in os.walk(r.out):
        for n in names:
            full = os.path.join(base, n)
            made[os.path.relpath(full, r.out).replace(os.sep, "/")] = full
    text = sbom.document(r.version, r.publisher, r.values["license"], release.epoch(), os.path.join(r.stage, "Zembrik.exe"),
                         os.path.join(r.values["build"], "Zembrik.map"), made)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def check(path, facts, r):
    """The bill of materials: valid SPDX 2.3 (tests/release/spdx.py), the
    Zembrik package holding every other file of the release and the exe, each
    with its hashes, and what the exe links statically, by version."""
    spdx = release.load("spdx", "tests", "release", "spdx.py")
    try:
        doc = json.loads(release.read(path).decode("utf-8"))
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
    others = release.module_files(dist, facts.version, release.before("sbom"))
    listed = {e.get("fileName", "")[2:]: e for e in files}
    with zipfile.ZipFile(facts.path("zip")) as z:
        exe = z.read("Zembrik.exe")
    r.check(sorted(listed) == sorted(others + ["Zembrik.exe"]), f"{name} lists {sorted(listed)}, not {others} and the exe")
    for f, e in listed.items():
        data = exe if f == "Zembrik.exe" else release.read(os.path.join(dist, f)) if os.path.isfile(os.path.join(dist, f)) else b""
        sums = {c.get("algorithm"): c.get("checksumValue") for c in e.get("checksums") or []}
        r.check(sums == {"SHA1": hashlib.sha1(data).hexdigest(), "SHA256": release.digest(data)},
                f"{name}: the hashes of {f} are not the file's")

    by_id = {e.get("SPDXID"): e for e in packages + files}
    links = {(x.get("spdxElementId"), x.get("relationshipType"), x.get("relatedSpdxElement"))
             for x in doc.get("relationships") or []}
    exe_id = listed.get("Zembrik.exe", {}).get("SPDXID")
    program = [p for p in packages if p.get("name") == release.PRODUCT]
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
