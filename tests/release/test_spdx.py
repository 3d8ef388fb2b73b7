#!/usr/bin/python3
"""The SPDX 2.3 rules of spdx.py against a small valid document and copies of
it that each break one rule: the valid one passes, each broken one is
refused with the rule it breaks. Run by test_release.sh."""

import copy
import hashlib
import sys

from repo_modules import load

spdx = load("spdx", "tests", "release", "spdx.py")

EXE = hashlib.sha1(b"exe").hexdigest()
ZIP = hashlib.sha1(b"zip").hexdigest()


def valid():
    return {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT", "name": "Zembrik-1.0.0.0",
        "documentNamespace": "https://spdx.org/spdxdocs/Zembrik-1.0.0.0-6f1c2b7e-8d4a-4e35-9b0f-3a2c5d7e9f14",
        "creationInfo": {"created": "2026-01-02T03:04:05Z", "creators": ["Organization: Ruvo", "Tool: release.py"]},
        "packages": [
            {"SPDXID": "SPDXRef-Package-Zembrik", "name": "Zembrik", "downloadLocation": "NOASSERTION",
             "filesAnalyzed": True, "licenseConcluded": "LicenseRef-Zembrik", "supplier": "Organization: Ruvo",
             "packageVerificationCode": {"packageVerificationCodeValue": spdx.verification_code([EXE, ZIP])}},
            {"SPDXID": "SPDXRef-Package-zlib", "name": "zlib", "downloadLocation": "NOASSERTION",
             "filesAnalyzed": False, "licenseConcluded": "Zlib", "primaryPackagePurpose": "LIBRARY",
             "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                               "referenceLocator": "pkg:deb/debian/libz-mingw-w64-dev@1.2.13-1"}]},
        ],
        "files": [
            {"SPDXID": "SPDXRef-File-Zembrik.exe", "fileName": "./Zembrik.exe", "fileTypes": ["BINARY"],
             "checksums": [{"algorithm": "SHA1", "checksumValue": EXE},
                           {"algorithm": "SHA256", "checksumValue": hashlib.sha256(b"exe").hexdigest()}]},
            {"SPDXID": "SPDXRef-File-portable.zip", "fileName": "./portable.zip", "fileTypes": ["ARCHIVE"],
             "checksums": [{"algorithm": "SHA1", "checksumValue": ZIP}]},
        ],
        "hasExtractedLicensingInfos": [{"licenseId": "LicenseRef-Zembrik", "extractedText": "All rights reserved."}],
        "relationships": [
            {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
             "relatedSpdxElement": "SPDXRef-Package-Zembrik"},
            {"spdxElementId": "SPDXRef-Package-Zembrik", "relationshipType": "CONTAINS",
             "relatedSpdxElement": "SPDXRef-File-Zembrik.exe"},
            {"spdxElementId": "SPDXRef-Package-Zembrik", "relationshipType": "CONTAINS",
             "relatedSpdxElement": "SPDXRef-File-portable.zip"},
            {"spdxElementId": "SPDXRef-File-Zembrik.exe", "relationshipType": "STATIC_LINK",
             "relatedSpdxElement": "SPDXRef-Package-zlib"},
        ],
    }


def change(path, new):
    """A copy of the valid document with the value at PATH (keys and indexes)
    replaced by NEW, or removed where NEW is REMOVE."""
    doc = valid()
    target = doc
    for key in path[:-1]:
        target = target[key]
    if new is REMOVE:
        del target[path[-1]]
    else:
        target[path[-1]] = new
    return doc


REMOVE = object()

# (what is broken, the document, a word of the problem it must be refused with)
CASES = [
    ("a package with filesAnalyzed false that contains files", change(("packages", 0, "filesAnalyzed"), False), "7.8"),
    ("analysed files without a verification code", change(("packages", 0, "packageVerificationCode"), REMOVE), "7.9"),
    ("filesAnalyzed left out (true) without a verification code",
     change(("packages", 0), {k: v for k, v in valid()["packages"][0].items()
                              if k not in ("filesAnalyzed", "packageVerificationCode")}), "7.9"),
    ("a verification code of other files",
     change(("packages", 0, "packageVerificationCode", "packageVerificationCodeValue"),
            spdx.verification_code([EXE])), "is not that of its 2 files"),
    ("a dangling relationship", change(("relationships", 3, "relatedSpdxElement"), "SPDXRef-Package-zlib2"),
     "no element of the document"),
    ("an unknown relationship type", change(("relationships", 3, "relationshipType"), "LINKS_STATICALLY"),
     "not one of SPDX's types"),
    ("another data licence", change(("dataLicense",), "CC-BY-4.0"), "dataLicense"),
    ("a namespace that is no URI", change(("documentNamespace",), "Zembrik 1.0"), "documentNamespace"),
    ("a namespace with a '#'", change(("documentNamespace",), "https://example.org/doc#1"), "documentNamespace"),
    ("a creation time with a zone", change(("creationInfo", "created"), "2026-01-02T03:04:05+01:00"), "created"),
    ("a creator without its kind", change(("creationInfo", "creators"), ["Ruvo"]), "creators"),
    ("no creation info", change(("creationInfo",), REMOVE), "creationInfo"),
    ("an identifier with an underscore", change(("files", 1, "SPDXID"), "SPDXRef-File_zip"), "SPDXRef-"),
    ("an identifier used twice", change(("files", 1, "SPDXID"), "SPDXRef-File-Zembrik.exe"), "used twice"),
    ("a file without SHA1", change(("files", 1, "checksums"),
                                   [{"algorithm": "SHA256", "checksumValue": "0" * 64}]), "no SHA1"),
    ("a SHA256 of 40 digits", change(("files", 0, "checksums", 1, "checksumValue"), "a" * 40), "SHA256"),
    ("upper-case hex", change(("files", 0, "checksums", 0, "checksumValue"), EXE.upper()), "lower-case"),
    ("an unknown checksum algorithm", change(("files", 0, "checksums", 1, "algorithm"), "SHA-256"), "algorithm"),
    ("an invalid licence expression", change(("packages", 1, "licenseConcluded"), "Zlib AND"), "licence expression"),
    ("an unknown licence key", change(("packages", 1, "licenseConcluded"), "Zlib-2"), "licence expression"),
    ("a LicenseRef the document does not tell", change(("packages", 1, "licenseConcluded"), "LicenseRef-Other"),
     "licence expression"),
    ("a package without downloadLocation", change(("packages", 1, "downloadLocation"), REMOVE), "downloadLocation"),
    ("a supplier without its kind", change(("packages", 0, "supplier"), "Ruvo"), "supplier"),
    ("an unknown purpose", change(("packages", 1, "primaryPackagePurpose"), "STATIC-LIBRARY"), "primaryPackagePurpose"),
    ("an unknown file type", change(("files", 0, "fileTypes"), ["EXECUTABLE"]), "file types"),
    ("an unknown reference category", change(("packages", 1, "externalRefs", 0, "referenceCategory"), "DEBIAN"),
     "external reference"),
    ("a document that describes nothing", change(("relationships",), valid()["relationships"][1:]), "DESCRIBES"),
]


def main():
    failures = []
    found = spdx.problems(valid())
    if found:
        failures.append(f"the valid document is refused: {found}")
    for what, doc, word in CASES:
        found = spdx.problems(copy.deepcopy(doc))
        if not any(word in p for p in found):
            failures.append(f"{what}: not refused for it ({word!r}): {found}")
        else:
            print(f"  ok   {what}: {next(p for p in found if word in p)}")
    for f in failures:
        print(f"  FAIL {f}")
    print(f"== SPDX rules: {'all passed' if not failures else f'{len(failures)} FAILED'} ({len(CASES)} broken documents)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
