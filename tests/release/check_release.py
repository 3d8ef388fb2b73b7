#!/usr/bin/python3
"""Checks a release directory written by scripts/release.sh, and fails naming
each slip:

    check_release.py DIST --epoch SECONDS [--built EXE] [--signed]

--epoch   the commit time the release was made from (SOURCE_DATE_EPOCH)
--built   the exe of a normal build: the zip's must be the same bytes (unsigned)
--signed  the release is signed: the zip's exe differs from a build by its signature

Checked: the files are exactly those of the release's modules
(packaging/release.py's MODULES), and each passes its module's check (the
check function of its file in packaging/modules/, whose docstring says what
it checks); one version throughout (version.h, the exe's version resource,
the file names and what each module's check reads of it).
"""

import argparse
import os
import subprocess
import sys

from repo_modules import load

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

release = load("release", "packaging", "release.py")
check_pe = load("check_pe", "tests", "hardening", "check_pe.py")
Report, expected_version = check_pe.Report, check_pe.expected_version


class Facts:
    """What every module's check may need: the release's directory, version,
    publisher and commit time, the build it must hold, whether it is signed,
    and the release settings."""

    def __init__(self, **values):
        self.__dict__.update(values)

    def path(self, key):
        return os.path.join(self.dist, release.module(key).name(self.version))


def check_files(dist, version, r):
    """The release holds exactly its modules' files and nothing else."""
    found = sorted(os.path.relpath(os.path.join(base, n), dist).replace(os.sep, "/")
                   for base, _, names in os.walk(dist) for n in names)
    expected = release.module_files(dist, version, release.MODULES)
    r.check(found == expected, f"the release holds {found}, expected {expected}")
    return found


def settings():
    """The release settings as scripts/release.sh reads them (packaging/release.conf
    under the environment)."""
    out = subprocess.run(
        ["bash", "-c", 'source "$1"; printf "%s\\n%s\\n%s\\n%s\\n" "$ZEMBRIK_INSTALLER_URL" "$ZEMBRIK_RELEASE_NOTES_URL" '
         '"$ZEMBRIK_MSI_URL" "$ZEMBRIK_CONTACT"', "_", os.path.join(ROOT, "packaging", "release.conf")],
        capture_output=True, text=True, check=True).stdout
    installer_url, notes_url, msi_url, contact = out.split("\n")[:4]
    return {"installer_url": installer_url, "release_notes_url": notes_url, "msi_url": msi_url, "contact": contact}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dist")
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--built")
    parser.add_argument("--signed", action="store_true")
    args = parser.parse_args()

    r = Report()
    version = ".".join(map(str, expected_version(os.path.join(ROOT, "src", "res", "version.h"))))
    publisher = release.publisher(os.path.join(ROOT, "src", "ufZembrik.dfm"))
    if args.built:
        r.check(release.version(args.built) == version,
                f"the built exe's version resource says {release.version(args.built)}, version.h {version}")
    check_files(args.dist, version, r)
    facts = Facts(dist=args.dist, version=version, publisher=publisher, epoch=args.epoch, built=args.built,
                  signed=args.signed, settings={k: v.replace("@VERSION@", version) for k, v in settings().items()})
    # Each file of the release by its module's own check (packaging/release.py's MODULES).
    for m in release.MODULES:
        path = os.path.join(args.dist, m.name(version))
        if r.check(os.path.exists(path), f"the release has no {m.name(version)}"):
            m.check(path, facts, r)

    if r.failures:
        print(f"{args.dist}: {len(r.failures)} release check(s) failed:")
        for failure in r.failures:
            print(f"  - {failure}")
        return 1
    print(f"{args.dist}: Zembrik {version}: the files, and each as required: {', '.join(m.key for m in release.MODULES)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
