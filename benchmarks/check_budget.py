#!/usr/bin/env python3
"""Holds the program's Wine server requests to the stored budget.

check_budget.py BUDGET GENERATION TABLE

TABLE is what `bench.exe --requests` printed (scripts/bench.sh --budget);
BUDGET holds, per generation of Wine and step, how many requests more than
the floor made of the same windows the program was last accepted to make, and
the margin it may grow by. The budget is counted from the floor measured in
the same run, since the counts of both move together by a few requests from
run to run (seen under load: start-up 2094 and 2075 where the idle machine
gave 2098 and 2079). Prints each step's counts, the program's and the
floor's, against the budget, and ends 1 when the program's count of any step
exceeds the floor's plus the accepted difference plus the margin (or a step
is missing), 0 otherwise.
"""
import re
import sys

STEPS = {
    "start-up": "start-up: launch to a settled window",
    "tick": "one tick of a count (mean of 5)",
    "exit": "exit after a close request",
}


def read_budget(path, generation):
    budget = {}
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        gen, step, accepted, margin = line  # accepted: over the floor
        if gen == generation:
            budget[step] = (float(accepted), float(margin))
    return budget


def read_counts(path):
    counts = {}
    for line in open(path, encoding="utf-8"):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        for step, row in STEPS.items():
            if cells and cells[0] == row and len(cells) >= 3:
                counts[step] = (float(cells[1]), float(cells[2]))
    return counts


def main(argv):
    budget_path, generation, table = argv[1:4]
    budget = read_budget(budget_path, generation)
    counts = read_counts(table)
    failed = []
    print(f"Wine {generation}: Wine server requests against {budget_path}")
    print(f"{'step':10} {'program':>9} {'floor':>9} {'budget':>9}")
    for step in STEPS:
        if step not in budget:
            failed.append(f"{step}: no budget for Wine {generation}")
            continue
        if step not in counts:
            failed.append(f"{step}: not counted")
            continue
        program, floor = counts[step]
        accepted, margin = budget[step]
        limit = floor + accepted + margin
        print(f"{step:10} {program:9g} {floor:9g} {limit:9g}  (the floor's + {accepted:g} accepted + {margin:g} margin)")
        if program > limit:
            failed.append(f"{step}: the program made {program:g} requests, over its budget of {limit:g} "
                          f"(the floor's {floor:g} + {accepted:g} accepted + {margin:g} margin)")
    for f in failed:
        print("OVER BUDGET: " + f if "over its budget" in f else "FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
