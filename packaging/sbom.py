"""The release's bill of materials, Zembrik-VERSION.spdx.json: an SPDX 2.3
document of the release's files, the program, and what the exe holds of
others' code, each with its version and licence as the build used them.
packaging/release.py writes it; the release's tests read it back.

The program's package contains the release's files and the exe, each listed
with its hashes: its files were analysed, so it carries their verification
code. The libraries' packages were not (SPDX allows no files in those).

What is linked into the exe comes from the build's link map: the static
libraries it took members from (not the whole map, which names the link-time
optimiser's temporary files). Each library is named by the Debian package
that installed it, and its version is that package's (the compiler names its
directory 12-win32 and CMake says 12.0.0; the package knows 12.2.0). zlib's is
checked against the banner that the exe itself carries.
"""

import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import uuid

# What the program holds of each library, by the static archive's name: the
# component, its licence (SPDX), and its supplier's own name for it.
LIBRARIES = {
    "libz.a": ("zlib", "Zlib", "https://zlib.net/"),
    "libstdc++.a": ("libstdc++", "GPL-3.0-or-later WITH GCC-exception-3.1", "https://gcc.gnu.org/"),
    "libgcc.a": ("libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1", "https://gcc.gnu.org/"),
    "libgcc_eh.a": ("libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1", "https://gcc.gnu.org/"),
    "libwinpthread.a": ("winpthreads", "MIT AND BSD-3-Clause", "https://www.mingw-w64.org/"),
}
# The mingw-w64 runtime: its start-up code, C library pieces and the import
# libraries of the system DLLs.
RUNTIME = ("mingw-w64-runtime", "ZPL-2.1", "https://www.mingw-w64.org/")
NAMESPACE = uuid.UUID("6f1c2b7e-8d4a-4e35-9b0f-3a2c5d7e9f14")


def dpkg_owner(path):
    """(package, version) of the Debian package that installed the file."""
    real = os.path.realpath(path)
    found = subprocess.run(["dpkg-query", "-S", real], capture_output=True, text=True)
    if found.returncode != 0:
        sys.exit(f"sbom.py: no Debian package holds {real}")
    package = found.stdout.split(":", 1)[0].split(",")[0].strip()
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True,
                             check=True).stdout.strip()
    return package, version


def upstream(version):
    """The upstream version of a Debian version: 12.2.0-14+deb12u1 -> 12.2.0, 1.2.13+dfsg-1 -> 1.2.13."""
    v = version.split(":", 1)[-1].rsplit("-", 1)[0]
    return re.split(r"[+~]", v)[0]


def linked_archives(map_path):
    """The static archives the link took members from, by path, in first-seen
    order, the project's own (relative paths) left out."""
    found = []
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^(/\S+\.a)\(", line)
            if m and os.path.normpath(m.group(1)) not in found:
                found.append(os.path.normpath(m.group(1)))
    return found


def components(map_path):
    """name -> {version, licence, home, package, debian_version}."""
    out = {}
    for archive in linked_archives(map_path):
        name, licence, home = LIBRARIES.get(os.path.basename(archive), RUNTIME)
        package, debian_version = dpkg_owner(archive)
        entry = out.setdefault(name, {"licence": licence, "home": home, "packages": {}})
        entry["packages"][package] = debian_version
    for entry in out.values():
        versions = {upstream(v) for v in entry["packages"].values()}
        if len(versions) != 1:
            sys.exit(f"sbom.py: the pieces of one library come in versions {sorted(versions)}")
        entry["version"] = versions.pop()
    return out


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", text)


def digests(path):
    with open(path, "rb") as f:
        data = f.read()
    return [{"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
            {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}]


def document(version, publisher, licence, epoch, exe, map_path, files):
    """The SPDX document as text. files: the release's files (name -> path)
    that it lists; exe: the Zembrik.exe they hold."""
    parts = components(map_path)
    with open(exe, "rb") as f:
        banner = re.search(rb"inflate (\d+(?:\.\d+)+)", f.read())
    if "zlib" in parts and (not banner or banner.group(1).decode() != parts["zlib"]["version"]):
        sys.exit(f"sbom.py: the exe's zlib banner {banner and banner.group(1)} is not the package's {parts['zlib']['version']}")
    own = licence if re.fullmatch(r"[A-Za-z0-9.+-]+", licence) and licence != "Proprietary" else "LicenseRef-Zembrik"
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    sums = hashlib.sha256("".join(f"{n} {d['checksumValue']}\n" for n, p in sorted(files.items())
                                  for d in digests(p)[1:]).encode()).hexdigest()
    program = "SPDXRef-Package-Zembrik"
    packages = [{
        "SPDXID": program, "name": "Zembrik", "versionInfo": version, "supplier": f"Organization: {publisher}",
        "downloadLocation": "NOASSERTION", "filesAnalyzed": True,
        "licenseConcluded": own, "licenseDeclared": own, "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "APPLICATION",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": program}]
    exe_id = "SPDXRef-File-Zembrik.exe"
    spdx_files = [{"SPDXID": exe_id, "fileName": "./Zembrik.exe", "checksums": digests(exe),
                   "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION", "fileTypes": ["BINARY"]}]
    relationships.append({"spdxElementId": program, "relationshipType": "CONTAINS", "relatedSpdxElement": exe_id})
    for name, path in sorted(files.items()):
        ident = spdx_id("File-" + name)
        spdx_files.append({"SPDXID": ident, "fileName": "./" + name, "checksums": digests(path),
                           "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION",
                           "fileTypes": ["TEXT"] if name.endswith((".yaml", ".json")) else ["ARCHIVE"]
                           if name.endswith((".zip", ".msi")) else ["BINARY"]})
        relationships.append({"spdxElementId": program, "relationshipType": "CONTAINS", "relatedSpdxElement": ident})
        if name.endswith((".zip", ".exe", ".msi")):
            relationships.append({"spdxElementId": ident, "relationshipType": "CONTAINS", "relatedSpdxElement": exe_id})
    # Its files were analysed (each is listed with its hashes), so it carries
    # their verification code: the SHA-1 of their SHA-1s, sorted and joined.
    packages[0]["packageVerificationCode"] = {"packageVerificationCodeValue": hashlib.sha1("".join(sorted(
        c["checksumValue"] for f in spdx_files for c in f["checksums"] if c["algorithm"] == "SHA1")).encode()).hexdigest()}
    for name, part in sorted(parts.items()):
        ident = spdx_id("Package-" + name)
        packages.append({
            "SPDXID": ident, "name": name, "versionInfo": part["version"],
            "downloadLocation": "NOASSERTION", "homepage": part["home"], "filesAnalyzed": False,
            "licenseConcluded": part["licence"], "licenseDeclared": part["licence"], "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
            "supplier": "Organization: Debian",
            "comment": "Linked statically from the Debian packages "
                       + ", ".join(f"{p} {v}" for p, v in sorted(part["packages"].items())),
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": f"pkg:deb/debian/{p}@{v}"}
                             for p, v in sorted(part["packages"].items())],
        })
        relationships.append({"spdxElementId": exe_id, "relationshipType": "STATIC_LINK", "relatedSpdxElement": ident})
    doc = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"Zembrik-{version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/Zembrik-{version}-{uuid.uuid5(NAMESPACE, sums)}",
        "creationInfo": {"created": created, "creators": [f"Organization: {publisher}", "Tool: Zembrik-release.py"]},
        "packages": packages,
        "files": spdx_files,
        "relationships": relationships,
    }
    if own == "LicenseRef-Zembrik":
        doc["hasExtractedLicensingInfos"] = [{"licenseId": own, "name": licence,
                                              "extractedText": f"Zembrik's licence: {licence}. No open-source licence has been chosen."}]
    return json.dumps(doc, ensure_ascii=False, indent=2) + "\n"
