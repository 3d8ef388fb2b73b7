"""SHA256SUMS: the SHA-256 of every other file of the release but the home
page, as sha256sum -c reads them.

Checked: it lists exactly every module's files but its own and the home
page's, wherever the module stands in MODULES, and each sum matches.
"""

import os

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "SHA256SUMS"


def make(r, path):
    release.sums(r.out)


def check(path, facts, r):
    """SHA256SUMS covers every module's files but its own and the home page's,
    wherever the module stands in the list (a file made after the sums would
    be missing from them)."""
    dist = os.path.dirname(path)
    summed = [m for m in release.MODULES if m.key not in ("sums", "site")]
    found = release.module_files(dist, facts.version, summed)
    listed = {}
    for line in release.read(path).decode().splitlines():
        digest, _, name = line.partition("  ")
        listed[name] = digest
    r.check(sorted(listed) == found, f"SHA256SUMS lists {sorted(listed)}, not every file but the home page: {found}")
    for name, digest in listed.items():
        if os.path.isfile(os.path.join(dist, name)):
            r.check(release.digest(release.read(os.path.join(dist, name))) == digest, f"SHA256SUMS: {name} does not match")
