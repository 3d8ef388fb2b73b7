#!/usr/bin/env python3
"""Checks that every command the README and docs/ give was run by the test
command, or says beside it why not.

A command is a line of a code block (indented by four spaces, or fenced with
no language or sh, bash, shell or console; a line ending in a backslash goes
on), or an inline code span of more than one word that begins with one of
COMMAND_WORDS. Its
comment, after an unquoted #, is not part of it; a comment that holds
"not run by the test command:" and a reason marks it as not run.

The log (ZEMBRIK_COMMAND_LOG) holds two kinds of lines:
  ran<TAB>TEXT / failed<TAB>TEXT / skipped<TAB>TEXT<TAB>REASON
      written by tests/docs/run_commands.sh for the commands it runs as they
      are written;
  invoked<US>DIR<US>SCRIPT<US>--<US>ARGS...<US>--<US>NAME=VALUE...
      written by tests/docs/log_invocation.sh for every bash script that the
      test command started, at any depth.
A command of the form [NAME=VALUE...] bash SCRIPT ARGS... counts as run when
an invocation of that script had those arguments and settings; an argument
written in capitals (PREFIX, DIR, FILE) stands for any one argument, and a
group in brackets ([runs], [--out DIR]) may be left out.

Usage: check_commands.py [--root DIR] --log FILE
       check_commands.py [--root DIR] --list
"""
import argparse
import os
import re
import shlex
import sys

COMMAND_WORDS = ("bash", "cd", "cmake", "source", "python3", "/usr/bin/python3")
MARKER = "not run by the test command:"
COMMAND_FENCES = ("", "sh", "bash", "shell", "console")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
PLACEHOLDER = re.compile(r"^[A-Z][A-Z0-9_]*$")
US = "\x1f"


class Command:
    def __init__(self, text, comment, where):
        self.text = text
        self.comment = comment
        self.where = where

    @property
    def reason(self):
        at = self.comment.find(MARKER)
        return self.comment[at + len(MARKER):].strip().rstrip(")").strip() if at >= 0 else None


def split_comment(line):
    """Splits a shell line at its first unquoted # that starts a word."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
            elif c == "\\" and quote == '"':
                continue
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip(), line[i + 1:].strip()
    return line.rstrip(), ""


def markdown_files(root):
    files = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    for dirpath, _, names in os.walk(docs):
        files += [os.path.join(dirpath, n) for n in sorted(names) if n.endswith(".md")]
    return [f for f in files if os.path.isfile(f)]


def extract(path, root):
    """Returns the commands of one markdown file, in order."""
    rel = os.path.relpath(path, root)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    commands = []
    fence = None          # the fence's marker while inside a fenced block
    fence_is_shell = False
    pending = ""          # a command continued by a backslash
    pending_line = 0
    previous_blank = True
    in_indented = False

    def add_line(text, number):
        nonlocal pending, pending_line
        if not pending:
            pending_line = number
        if text.rstrip().endswith("\\"):
            pending += text.rstrip()[:-1].strip() + " "
            return
        code, comment = split_comment(text.strip())
        full = (pending + code).strip()
        pending = ""
        if full:
            commands.append(Command(full, comment, f"{rel}:{pending_line}"))

    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if fence is not None:
            if stripped.startswith(fence) and stripped.strip("`~") == "":
                fence = None
            elif fence_is_shell:
                add_line(line.lstrip("$ ") if stripped.startswith("$ ") else line, number)
            continue
        match = re.match(r"^\s{0,3}(```+|~~~+)\s*([\w+-]*)", line)
        if match:
            fence = match.group(1)
            fence_is_shell = match.group(2).lower() in COMMAND_FENCES
            in_indented = False
            previous_blank = False
            continue
        if (line.startswith("    ") or line.startswith("\t")) and (previous_blank or in_indented):
            if stripped:
                in_indented = True
                add_line(line, number)
            continue
        in_indented = False
        previous_blank = stripped == ""
        for span in re.findall(r"`([^`]+)`", line):
            words = span.split()
            first = next((w for w in words if not ASSIGNMENT.match(w)), "")
            if len(words) > 1 and first in COMMAND_WORDS and (first == words[0] or first == "bash"):
                commands.append(Command(span.strip(), "", f"{rel}:{number}"))
    return commands


def read_log(path):
    literal = {}      # text -> "ran" | "failed" | ("skipped", reason)
    invoked = []      # (directory, script, args, settings)
    if not os.path.exists(path):
        return literal, invoked
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    for line in lines:
        if line.startswith("invoked" + US):
            fields = line.split(US)
            try:
                first = fields.index("--")
                second = fields.index("--", first + 1)
            except ValueError:
                continue
            settings = dict(f.split("=", 1) for f in fields[second + 1:] if "=" in f)
            invoked.append((fields[1], fields[2], fields[first + 1:second], settings))
        else:
            kind, _, rest = line.partition("\t")
            if kind == "skipped":
                text, _, reason = rest.partition("\t")
                literal[text] = ("skipped", reason)
            elif kind in ("ran", "failed"):
                literal[rest] = kind
    return literal, invoked


def as_script_call(text):
    """(settings, script, args) for [NAME=VALUE...] bash SCRIPT ARGS..., else None."""
    try:
        words = shlex.split(text)
    except ValueError:
        return None
    if any(w in ("&&", "||", ";", "|") or w.endswith(";") for w in words):
        return None
    settings = {}
    while words and ASSIGNMENT.match(words[0]):
        name, _, value = words.pop(0).partition("=")
        settings[name] = value
    if len(words) < 2 or words[0] != "bash" or words[1].startswith("-"):
        return None
    return settings, words[1], words[2:]


def relative(path, directory, root):
    if not os.path.isabs(path):
        path = os.path.join(directory, path)
    path = os.path.normpath(path)
    try:
        return os.path.relpath(path, root)
    except ValueError:
        return path


def invocation_matches(call, record, root):
    settings, script, args = call
    directory, ran_script, ran_args, ran_settings = record
    if relative(ran_script, directory, root) != os.path.normpath(script):
        return False
    if not arguments_match(args, ran_args, directory, root):
        return False
    return all(ran_settings.get(k) == v for k, v in settings.items())


def arguments_match(want, got, directory, root):
    """Matches the documented arguments against those given. A group in
    brackets may be left out: [--images DIR], or [runs], where a lone word
    stands for a value."""
    if not want:
        return not got
    if want[0].startswith("["):
        end = next((i for i, w in enumerate(want) if w.endswith("]")), len(want) - 1)
        group = [w.strip("[]") for w in want[:end + 1]]
        if len(group) == 1 and group[0].isalpha():
            group = [group[0].upper()]
        rest, n = want[end + 1:], len(group)
        return arguments_match(rest, got, directory, root) or (
            len(got) >= n
            and all(argument_matches(w, g, directory, root) for w, g in zip(group, got))
            and arguments_match(rest, got[n:], directory, root))
    return (bool(got) and argument_matches(want[0], got[0], directory, root)
            and arguments_match(want[1:], got[1:], directory, root))


def argument_matches(want, got, directory, root):
    if PLACEHOLDER.match(want):
        return True
    return want == got or relative(got, directory, root) == os.path.normpath(want)


def check(root, log):
    commands = [c for f in markdown_files(root) for c in extract(f, root)]
    literal, invoked = read_log(log)
    problems, not_tested, seen = [], [], set()
    for c in commands:
        seen.add(c.text)
        reason = c.reason
        if reason is not None:
            if not reason:
                problems.append(f"{c.where}: `{c.text}` is marked as not run but gives no reason")
            continue
        state = literal.get(c.text)
        if state == "ran":
            continue
        if state == "failed":
            problems.append(f"{c.where}: `{c.text}` failed")
            continue
        if isinstance(state, tuple):
            not_tested.append(f"{c.where}: `{c.text}`: {state[1]}")
            continue
        call = as_script_call(c.text)
        if call and any(invocation_matches(call, r, root) for r in invoked):
            continue
        problems.append(f"{c.where}: `{c.text}` was not run by the test command, and no "
                        f"'# {MARKER} REASON' beside it says why")
    for text in literal:
        if text not in seen:
            problems.append(f"tests/docs/run_commands.sh runs `{text}`, which no documentation gives")
    return commands, problems, not_tested


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--log", help="the log of what the test command ran")
    parser.add_argument("--list", action="store_true", help="list the documented commands")
    options = parser.parse_args()
    root = os.path.abspath(options.root)
    if options.list:
        for f in markdown_files(root):
            for c in extract(f, root):
                mark = f"  [not run: {c.reason}]" if c.reason is not None else ""
                print(f"{c.where}: {c.text}{mark}")
        return 0
    if not options.log:
        parser.error("--log or --list")
    commands, problems, not_tested = check(root, options.log)
    for line in not_tested:
        print(f"NOT TESTED: {line}")
    for line in problems:
        print(f"FAILED: {line}")
    ran = len(commands) - len(problems) - len(not_tested)
    print(f"documented commands: {len(commands)}; run or marked: {ran}; "
          f"not tested here: {len(not_tested)}; failed or unaccounted: {len(problems)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
