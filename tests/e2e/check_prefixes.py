#!/usr/bin/python3
"""The end-to-end prefixes' table (tests/e2e/prefixes.txt) against what reads it.

    check_prefixes.py [--markdown]

Fails, naming each slip, when a row is malformed (a field missing, a name
twice, a generation other than 8 or 10, a group other than 0 or 1, a
per-generation filter that misses one of the row's generations, a
wine-prefix.sh option that the script does not take) or when the table of
prefixes in docs/testing.md is not the one the rows give. --markdown prints
that table.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "tests/e2e/prefixes.txt"
DOC = ROOT / "docs/testing.md"
FIELDS = ("name", "generations", "prefix", "driver", "tests", "group", "different")


def rows(text):
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        yield number, line.split(" | ")


def filters(tests, generations):
    """The gtest filter of each generation."""
    if re.search(r"(^|; )\d+: ", tests):
        parts = dict(part.split(": ", 1) for part in tests.split("; "))
        return {g: parts.get(g) for g in generations}
    return {g: tests for g in generations}


def check(text, script_options):
    problems, seen, table = [], set(), []
    for number, fields in rows(text):
        where = f"prefixes.txt:{number}"
        if len(fields) != len(FIELDS):
            problems.append(f"{where}: {len(fields)} fields, not {len(FIELDS)} ({', '.join(FIELDS)})")
            continue
        row = dict(zip(FIELDS, fields))
        name = row["name"]
        if not re.fullmatch(r"[a-z0-9]+", name):
            problems.append(f"{where}: the name {name!r} is not lower-case letters and digits")
        if name in seen:
            problems.append(f"{where}: {name} has a row already")
        seen.add(name)
        generations = row["generations"].split()
        if not generations or any(g not in ("8", "10") for g in generations):
            problems.append(f"{where}: generations {row['generations']!r}, not 8 and/or 10")
        if row["group"] not in ("0", "1"):
            problems.append(f"{where}: group {row['group']!r}, not 0 or 1")
        words = row["prefix"].split()
        if not words or words[0] not in ("design", "plain"):
            problems.append(f"{where}: the prefix's kind {words[:1]} is not design or plain")
        for option in (w for w in words[1:] if w.startswith("--")):
            if option not in script_options:
                problems.append(f"{where}: scripts/wine-prefix.sh takes no option {option}")
        if not all(re.fullmatch(r"[A-Z_]+=\S+", w) for w in row["driver"].split()):
            problems.append(f"{where}: the driver's settings {row['driver']!r} are not NAME=VALUE words")
        for g, f in filters(row["tests"], generations).items():
            if not f:
                problems.append(f"{where}: no tests under Wine {g}")
        table.append(row)
    return problems, table


def markdown(table):
    def shown(f):
        return ", ".join(f"`{p}`" for p in f.split(":")) if not f.startswith("-") else \
            "all but " + ", ".join(f"`{p}`" for p in f[1:].split(":"))
    lines = ["| prefix | Wine | what is different | tests |", "|---|---|---|---|"]
    for row in table:
        generations = row["generations"].split()
        per = filters(row["tests"], generations)
        if len(set(per.values())) == 1:
            tests = shown(per[generations[0]])
        else:
            tests = "; ".join(f"Wine {g}: {shown(f)}" for g, f in per.items())
        lines.append(f"| {row['name']} | {', '.join(generations)} | {row['different']} | {tests} |")
    return "\n".join(lines) + "\n"


def main():
    script = (ROOT / "scripts/wine-prefix.sh").read_text(encoding="utf-8")
    options = set(re.findall(r"^\s+(--[a-z-]+)\)", script, re.M))
    problems, table = check(TABLE.read_text(encoding="utf-8"), options)
    wanted = markdown(table)
    if "--markdown" in sys.argv[1:]:
        sys.stdout.write(wanted)
        return 0
    if wanted not in DOC.read_text(encoding="utf-8"):
        problems.append("docs/testing.md's table of prefixes is not the one tests/e2e/prefixes.txt gives: "
                        "put in the output of tests/e2e/check_prefixes.py --markdown")
    for p in problems:
        print(p, file=sys.stderr)
    print(f"{len(table)} prefixes, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
