#!/usr/bin/python3
"""The installer's languages as the release's tests know them: one table each
in lang/LANGUAGE.json, which gives the texts that must be on each page of the
installer and the uninstaller ("pages": CLASS|ID|TEXT lines as
release_probe.exe prints them, ID "*" for any; a text ending in "…" need only
begin so; {folder} stands for the install folder, {version} for the
installer's version), what no text of the language may hold ("foreign", a pattern; the
program's name aside), the shortcut's description ("shortcut"), the language
the uninstall entry keeps for the uninstaller ("installer_language", NSIS's
language identifier) and the prefixes whose Windows speak it ("prefixes": the
locale that Wine is started in, as wine-prefix.sh --locale takes it, and the
name of the prefix's profile, empty for the caller's own; and, where Wine's
own buttons of the message boxes (pages.running_box, machine_box) differ
there from those that the pages give, "box_buttons", the ones Wine shows. Each prefix is on
a line of its own, which scripts/setup-deps.sh reads for the locales).

    languages.py prefixes [LANGUAGE]
        prints "LANGUAGE LOCALE USER" for each prefix (of LANGUAGE only, when
        given), "-" for an empty locale or user
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "lang")


def load():
    """LANGUAGE -> its table."""
    tables = {}
    for name in sorted(os.listdir(TABLES)):
        if name.endswith(".json"):
            with open(os.path.join(TABLES, name), encoding="utf-8") as f:
                tables[name[:-len(".json")]] = json.load(f)
    return tables


def main(argv):
    if not argv or argv[0] != "prefixes" or len(argv) > 2:
        sys.exit(__doc__)
    tables = load()
    if len(argv) == 2 and argv[1] not in tables:
        sys.exit(f"no language {argv[1]} in {TABLES}")
    for language, table in tables.items():
        if len(argv) == 2 and language != argv[1]:
            continue
        for prefix in table["prefixes"]:
            print(language, prefix["locale"] or "-", prefix["user"] or "-")


if __name__ == "__main__":
    main(sys.argv[1:])
