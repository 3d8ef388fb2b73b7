#!/usr/bin/python3
"""check_release.py's checks that look at the list of modules, on stand-in
modules (packaging/release.py's Module) made into a scratch folder: the sums
must cover every module's files but the sums' own and the site's, wherever
the module stands in the list.

    test_check_release.py
"""

import os
import sys
import tempfile
import unittest

from repo_modules import load

check = load("check_release", "tests", "release", "check_release.py")
release = check.release
sums_check = release.module("sums").check


def writes(text):
    def make(r, path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return make


def make_site(r, path):
    os.makedirs(path)
    writes("<html>")(r, os.path.join(path, "index.html"))


def sums_problems(*keys):
    """What check_sums_module says of a release of these stand-in modules,
    made in this order."""
    stand_ins = {
        "zip": release.Module("zip", "Zembrik-VERSION-portable.zip", writes("zip"), None),
        "late": release.Module("late", "Zembrik-VERSION.late.json", writes("made after the sums"), None),
        "sums": release.Module("sums", "SHA256SUMS", lambda r, path: release.sums(r.out), None),
        "site": release.Module("site", "site", make_site, None, members="*", nested=True),
    }
    kept, os.environ["SOURCE_DATE_EPOCH"] = release.MODULES, "1700000000"
    release.MODULES = [stand_ins[k] for k in keys]
    try:
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "dist")
            release.make(work, out, {"version": "1.2.3.4", "publisher": "Tester"})
            r = check.Report()
            facts = check.Facts(dist=out, version="1.2.3.4")
            sums_check(os.path.join(out, "SHA256SUMS"), facts, r)
            return r.failures
    finally:
        release.MODULES = kept


class Sums(unittest.TestCase):
    def test_every_module_but_the_sums_and_the_site(self):
        self.assertEqual(sums_problems("zip", "late", "sums", "site"), [])

    def test_a_module_after_the_sums(self):
        problems = sums_problems("zip", "sums", "late", "site")
        self.assertTrue(any("Zembrik-1.2.3.4.late.json" in p for p in problems), problems)


if __name__ == "__main__":
    sys.exit(not unittest.main(exit=False).result.wasSuccessful())
