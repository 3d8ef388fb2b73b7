#!/usr/bin/env python3
"""Holds the program's Wine server requests to the stored budget.

check_budget.py BUDGET GENERATION TABLE

TABLE is what `bench.exe --requests` printed (scripts/bench.sh --budget);
BUDGET holds, per generation of Wine and step, the program's count when it
was last accepted, how many requests more than the floor made of the same
windows that was, and the margin it may grow by. A step is over its budget
when the program's count exceeds both its accepted count and the floor's
count of the same run plus the accepted difference, each by more than the
margin. Either alone would fail now and then without cause: the floor's own
count moves by a request or two from run to run (2077 and 2079 seen, with
the program's 2098 both times), and both counts move together with the
system (under load: start-up 2094 and 2075 where the idle machine gave 2098
and 2079; a new build of Wine moves them too). A request more of the
program's own moves both. Prints each step's counts against the budget, and
ends 1 when a step is over it (or a step is missing), 0 otherwise.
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
        gen, step, accepted, difference, margin = line
        if gen == generation:
            budget[step] = (float(accepted), float(difference), float(margin))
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
    print(f"{'step':10} {'program':>9} {'floor':>9} {'accepted':>9} {'over floor':>11}")
    for step in STEPS:
        if step not in budget:
            failed.append(f"{step}: no budget for Wine {generation}")
            continue
        if step not in counts:
            failed.append(f"{step}: not counted")
            continue
        program, floor = counts[step]
        accepted, difference, margin = budget[step]
        print(f"{step:10} {program:9g} {floor:9g} {accepted:9g} {program - floor:11g}"
              f"  (accepted {accepted:g}, {difference:g} over the floor, margin {margin:g})")
        if program > accepted + margin and program - floor > difference + margin:
            failed.append(f"{step}: the program made {program:g} requests, over its accepted {accepted:g} "
                          f"and {program - floor:g} over the floor's {floor:g}, where {difference:g} was accepted "
                          f"(margin {margin:g})")
    for f in failed:
        print("OVER BUDGET: " + f if "over its accepted" in f else "FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
