"""The rules of SPDX 2.3 that a JSON document must keep, as our own checks
(Debian and npm ship no validator): problems(doc) lists each broken one.

The fields, their types and formats are those that SPDX 2.3 and its JSON
schema (spdx-schema.json of SPDX 2.3) state; the rules the schema cannot say
are those of SPDX 2.3's own text:
- 7.8: a package whose files were not analysed ("filesAnalyzed": false)
  contains no files; "filesAnalyzed" left out means true;
- 7.9: a package whose files were analysed has a packageVerificationCode: the
  SHA-1 of its files' SHA-1s (lower-case hex), sorted and joined without a
  separator, the files it names as excluded left out;
- 8.4: every file has a SHA-1 checksum;
- 11: a relationship's ends are elements of the document (or NONE,
  NOASSERTION, or an element of another document by its DocumentRef).
Licence expressions are read by python3-license-expression; a LicenseRef is
the document's own, told in hasExtractedLicensingInfos.
"""

import hashlib
import re
from urllib.parse import urlsplit

SPDX_ID = re.compile(r"SPDXRef-[A-Za-z0-9.-]+")
LICENSE_REF = re.compile(r"(?:DocumentRef-[A-Za-z0-9.-]+:)?LicenseRef-[A-Za-z0-9.-]+")
CREATED = re.compile(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z")
CREATOR = re.compile(r"(Person|Organization|Tool): \S.*")
SUPPLIER = re.compile(r"NOASSERTION|(Person|Organization): \S.*")
# Checksum algorithms (SPDX 2.3, 7.10 and 8.4) and the length of their hex digest.
CHECKSUM_LENGTHS = {
    "SHA1": 40, "SHA224": 56, "SHA256": 64, "SHA384": 96, "SHA512": 128,
    "SHA3-256": 64, "SHA3-384": 96, "SHA3-512": 128,
    "BLAKE2b-256": 64, "BLAKE2b-384": 96, "BLAKE2b-512": 128, "BLAKE3": None,
    "MD2": 32, "MD4": 32, "MD5": 32, "MD6": None, "ADLER32": 8,
}
PURPOSES = {"APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM", "DEVICE", "FIRMWARE",
            "SOURCE", "ARCHIVE", "FILE", "INSTALL", "OTHER"}
FILE_TYPES = {"SOURCE", "BINARY", "ARCHIVE", "APPLICATION", "AUDIO", "IMAGE", "TEXT", "VIDEO", "DOCUMENTATION",
              "SPDX", "OTHER"}
REFERENCE_CATEGORIES = {"SECURITY", "PACKAGE-MANAGER", "PACKAGE_MANAGER", "PERSISTENT-ID", "OTHER"}
# SPDX 2.3, 11.1.
RELATIONSHIP_TYPES = {
    "DESCRIBES", "DESCRIBED_BY", "CONTAINS", "CONTAINED_BY", "DEPENDS_ON", "DEPENDENCY_OF",
    "DEPENDENCY_MANIFEST_OF", "BUILD_DEPENDENCY_OF", "DEV_DEPENDENCY_OF", "OPTIONAL_DEPENDENCY_OF",
    "PROVIDED_DEPENDENCY_OF", "TEST_DEPENDENCY_OF", "RUNTIME_DEPENDENCY_OF", "EXAMPLE_OF", "GENERATES",
    "GENERATED_FROM", "ANCESTOR_OF", "DESCENDANT_OF", "VARIANT_OF", "DISTRIBUTION_ARTIFACT", "PATCH_FOR",
    "PATCH_APPLIED", "COPY_OF", "FILE_ADDED", "FILE_DELETED", "FILE_MODIFIED", "EXPANDED_FROM_ARCHIVE",
    "DYNAMIC_LINK", "STATIC_LINK", "DATA_FILE_OF", "TEST_CASE_OF", "BUILD_TOOL_OF", "DEV_TOOL_OF", "TEST_OF",
    "TEST_TOOL_OF", "DOCUMENTATION_OF", "OPTIONAL_COMPONENT_OF", "METAFILE_OF", "PACKAGE_OF", "AMENDS",
    "PREREQUISITE_FOR", "HAS_PREREQUISITE", "REQUIREMENT_DESCRIPTION_FOR", "SPECIFICATION_FOR", "OTHER",
}
# A package's or a file's relationships that say it holds the other end.
HOLDS = {"CONTAINS"}
HELD_BY = {"CONTAINED_BY"}


def verification_code(sha1s):
    """SPDX 2.3, 7.9: the package verification code of files with these SHA-1s."""
    return hashlib.sha1("".join(sorted(s.lower() for s in sha1s)).encode("ascii")).hexdigest()


def _string(value):
    return isinstance(value, str) and value != ""


def _uri(value):
    parts = urlsplit(value) if isinstance(value, str) else None
    return bool(parts and parts.scheme and re.fullmatch(r"[A-Za-z][A-Za-z0-9+.-]*", parts.scheme)
                and (parts.netloc or parts.path) and "#" not in value and not re.search(r"\s", value))


def _licence_problems(where, field, expr, extracted, licensing):
    if expr in ("NOASSERTION", "NONE"):
        return []
    if not _string(expr):
        return [f"{where}: {field} is not a licence expression: {expr!r}"]
    refs = set(LICENSE_REF.findall(expr))
    try:
        errors = licensing.validate(LICENSE_REF.sub("MIT", expr)).errors
    except Exception as e:  # the library's validate() itself fails on some expressions ("A AND")
        errors = [str(e.__context__ or e)]
    unknown = {r for r in refs if not r.startswith("DocumentRef-")} - extracted
    if errors or unknown:
        return [f"{where}: {field} {expr!r} is no valid licence expression: {errors or sorted(unknown)}"]
    return []


def _checksum_problems(where, checksums, need_sha1):
    if not isinstance(checksums, list) or not checksums:
        return [f"{where}: no checksums"]
    out = []
    for c in checksums:
        algorithm, value = (c.get("algorithm"), c.get("checksumValue")) if isinstance(c, dict) else (None, None)
        if algorithm not in CHECKSUM_LENGTHS:
            out.append(f"{where}: checksum algorithm {algorithm!r} is not one of SPDX's")
            continue
        length = CHECKSUM_LENGTHS[algorithm]
        if not isinstance(value, str) or not re.fullmatch(r"[0-9a-f]+", value) or (length and len(value) != length):
            out.append(f"{where}: the {algorithm} checksum {value!r} is not {length or 'some'} lower-case hex digits")
    if need_sha1 and "SHA1" not in {c.get("algorithm") for c in checksums if isinstance(c, dict)}:
        out.append(f"{where}: no SHA1 checksum (SPDX 2.3, 8.4: a file's must include one)")
    return out


def problems(doc):
    """Each rule of SPDX 2.3 that the document (parsed JSON) breaks, as a line."""
    from license_expression import get_spdx_licensing

    out = []
    if not isinstance(doc, dict):
        return ["the document is not a JSON object"]
    # The document's creation information (SPDX 2.3, 6).
    for field, ok in (("spdxVersion", doc.get("spdxVersion") == "SPDX-2.3"),
                      ("dataLicense", doc.get("dataLicense") == "CC0-1.0"),
                      ("SPDXID", doc.get("SPDXID") == "SPDXRef-DOCUMENT"),
                      ("name", _string(doc.get("name"))),
                      ("documentNamespace", _uri(doc.get("documentNamespace")))):
        if not ok:
            out.append(f"the document's {field} is wrong: {doc.get(field)!r}")
    info = doc.get("creationInfo")
    if not isinstance(info, dict):
        out.append("the document has no creationInfo")
        info = {}
    if not (isinstance(info.get("created"), str) and CREATED.fullmatch(info["created"])):
        out.append(f"creationInfo.created is not YYYY-MM-DDThh:mm:ssZ: {info.get('created')!r}")
    creators = info.get("creators")
    if not (isinstance(creators, list) and creators and all(isinstance(c, str) and CREATOR.fullmatch(c) for c in creators)):
        out.append(f"creationInfo.creators is not a list of 'Person: ', 'Organization: ' or 'Tool: ' names: {creators!r}")

    packages, files = doc.get("packages", []), doc.get("files", [])
    if not isinstance(packages, list) or not isinstance(files, list):
        return out + ["packages and files must be lists"]
    elements = [e for e in packages + files if isinstance(e, dict)]
    ids = [e.get("SPDXID") for e in elements]
    bad = [i for i in ids if not (isinstance(i, str) and SPDX_ID.fullmatch(i)) or i == "SPDXRef-DOCUMENT"]
    if bad:
        out.append(f"SPDX identifiers not of the form SPDXRef-[A-Za-z0-9.-]+: {bad}")
    repeated = sorted({i for i in ids if ids.count(i) > 1}, key=str)
    if repeated:
        out.append(f"SPDX identifiers used twice: {repeated}")

    licensing = get_spdx_licensing()
    extracted = set()
    for e in doc.get("hasExtractedLicensingInfos", []):
        if not (isinstance(e, dict) and isinstance(e.get("licenseId"), str)
                and re.fullmatch(r"LicenseRef-[A-Za-z0-9.-]+", e["licenseId"]) and _string(e.get("extractedText"))):
            out.append(f"an extracted licence lacks a LicenseRef- licenseId or its extractedText: {e!r}")
        else:
            extracted.add(e["licenseId"])

    for p in packages:
        where = f"package {p.get('SPDXID')}"
        for field in ("name", "downloadLocation"):
            if not _string(p.get(field)):
                out.append(f"{where}: no {field}")
        location = p.get("downloadLocation")
        if _string(location) and location not in ("NONE", "NOASSERTION") and not _uri(location.split("+", 1)[-1]):
            out.append(f"{where}: downloadLocation {location!r} is neither NONE, NOASSERTION nor a location")
        if "filesAnalyzed" in p and not isinstance(p["filesAnalyzed"], bool):
            out.append(f"{where}: filesAnalyzed is not true or false: {p['filesAnalyzed']!r}")
        for field in ("supplier", "originator"):
            if field in p and not (isinstance(p[field], str) and SUPPLIER.fullmatch(p[field])):
                out.append(f"{where}: {field} {p[field]!r} is not NOASSERTION, 'Person: ' or 'Organization: '")
        if "primaryPackagePurpose" in p and p["primaryPackagePurpose"] not in PURPOSES:
            out.append(f"{where}: primaryPackagePurpose {p['primaryPackagePurpose']!r} is not one of SPDX's")
        if "checksums" in p:
            out += _checksum_problems(where, p["checksums"], need_sha1=False)
        for ref in p.get("externalRefs", []):
            if not (isinstance(ref, dict) and ref.get("referenceCategory") in REFERENCE_CATEGORIES
                    and _string(ref.get("referenceType")) and _string(ref.get("referenceLocator"))
                    and not re.search(r"\s", ref["referenceLocator"])):
                out.append(f"{where}: external reference {ref!r} lacks a category of SPDX's, a type or a locator")
            elif ref.get("referenceType") == "purl" and not re.fullmatch(r"pkg:[a-z.+-]+/\S+", ref["referenceLocator"]):
                out.append(f"{where}: {ref['referenceLocator']!r} is no package URL")
        for field in ("licenseConcluded", "licenseDeclared"):
            if field in p:
                out += _licence_problems(where, field, p[field], extracted, licensing)
        for expr in p.get("licenseInfoFromFiles", []):
            out += _licence_problems(where, "licenseInfoFromFiles", expr, extracted, licensing)

    file_sha1 = {}
    for f in files:
        where = f"file {f.get('SPDXID')}"
        if not _string(f.get("fileName")):
            out.append(f"{where}: no fileName")
        out += _checksum_problems(where, f.get("checksums"), need_sha1=True)
        for c in f.get("checksums") or []:
            if isinstance(c, dict) and c.get("algorithm") == "SHA1":
                file_sha1[f.get("SPDXID")] = c.get("checksumValue")
        bad_types = [t for t in f.get("fileTypes", []) if t not in FILE_TYPES]
        if bad_types:
            out.append(f"{where}: file types not of SPDX's: {bad_types}")
        if "licenseConcluded" in f:
            out += _licence_problems(where, "licenseConcluded", f["licenseConcluded"], extracted, licensing)
        for expr in f.get("licenseInfoInFiles", []):
            out += _licence_problems(where, "licenseInfoInFiles", expr, extracted, licensing)

    # Relationships (SPDX 2.3, 11): known types, ends that exist.
    known = set(ids) | {"SPDXRef-DOCUMENT"}
    relationships = doc.get("relationships", [])
    for rel in relationships:
        a, kind, b = rel.get("spdxElementId"), rel.get("relationshipType"), rel.get("relatedSpdxElement")
        if kind not in RELATIONSHIP_TYPES:
            out.append(f"relationship {a} {kind} {b}: {kind!r} is not one of SPDX's types")
        if a not in known and not (isinstance(a, str) and a.startswith("DocumentRef-")):
            out.append(f"relationship {a} {kind} {b}: {a!r} is no element of the document")
        if b not in known | {"NONE", "NOASSERTION"} and not (isinstance(b, str) and b.startswith("DocumentRef-")):
            out.append(f"relationship {a} {kind} {b}: {b!r} is no element of the document")
    if not any(r.get("spdxElementId") == "SPDXRef-DOCUMENT" and r.get("relationshipType") == "DESCRIBES"
               for r in relationships) and not doc.get("documentDescribes"):
        out.append("the document DESCRIBES nothing")

    # What each package holds (7.8, 7.9): its files by CONTAINS (or their
    # CONTAINED_BY), and its hasFiles.
    for p in packages:
        pid, where = p.get("SPDXID"), f"package {p.get('SPDXID')}"
        held = set(p.get("hasFiles", []))
        held |= {r.get("relatedSpdxElement") for r in relationships
                 if r.get("spdxElementId") == pid and r.get("relationshipType") in HOLDS}
        held |= {r.get("spdxElementId") for r in relationships
                 if r.get("relatedSpdxElement") == pid and r.get("relationshipType") in HELD_BY}
        held_files = sorted(h for h in held if h in file_sha1 or h in {f.get("SPDXID") for f in files})
        analysed = p.get("filesAnalyzed", True)
        code = p.get("packageVerificationCode")
        if analysed is False:
            if held_files:
                out.append(f"{where}: filesAnalyzed is false, yet it contains files (SPDX 2.3, 7.8): {held_files}")
            if code is not None:
                out.append(f"{where}: filesAnalyzed is false, yet it has a packageVerificationCode (SPDX 2.3, 7.9)")
            continue
        if not isinstance(code, dict) or not isinstance(code.get("packageVerificationCodeValue"), str):
            out.append(f"{where}: its files were analysed, yet it has no packageVerificationCode (SPDX 2.3, 7.9)")
            continue
        value = code["packageVerificationCodeValue"]
        if not re.fullmatch(r"[0-9a-f]{40}", value):
            out.append(f"{where}: packageVerificationCodeValue {value!r} is not 40 lower-case hex digits")
        excluded = {x.lstrip("./") for x in code.get("packageVerificationCodeExcludedFiles", [])}
        counted = [file_sha1.get(h) for h in held_files
                   if next((f.get("fileName", "") for f in files if f.get("SPDXID") == h), "").lstrip("./") not in excluded]
        if any(s is None for s in counted):
            out.append(f"{where}: a file it contains has no SHA1, so its verification code cannot be computed")
        elif value != verification_code(counted):
            out.append(f"{where}: packageVerificationCodeValue {value} is not that of its {len(counted)} files, "
                       f"{verification_code(counted)} (SPDX 2.3, 7.9)")
    return out


if __name__ == "__main__":
    import json
    import sys

    found = problems(json.load(open(sys.argv[1], encoding="utf-8")))
    print("\n".join(found) or "valid SPDX 2.3")
    sys.exit(1 if found else 0)
