"""site/: the home page for teachers, in Traditional Chinese and English,
made from the summed files (packaging/site.py; docs/site.md).

Checked: by packaging/site.py's own check, its downloads, sizes and sums.
"""

import os
import sys

# packaging/release.py, which loads this file and sets it.
release = None

PATTERN = "site"
MEMBERS = "*"
NESTED = True


def home():
    # packaging/site.py, by its path and under another name: "site" is
    # Python's own module too.
    return release.load("zembrik_site", "packaging", "site.py")


def make(r, path):
    home().build_site(r.out, path, {"publisher": r.publisher, "released": release.release_date(),
                                    "contact": r.values["contact"],
                                    "signed": bool(os.environ.get("ZEMBRIK_SIGN_PKCS12"))})
    problems = home().check_site(r.out, path)
    if problems:
        sys.exit("release.py: the home page:\n" + "\n".join(f"  {p}" for p in problems))


def check(path, facts, r):
    r.check(os.path.isfile(os.path.join(path, "index.html")), "the release has no home page (site/index.html)")
    for problem in home().check_site(facts.dist, path):
        r.check(False, f"the home page: {problem}")
