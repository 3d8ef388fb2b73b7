#!/usr/bin/env python3
"""Checks that every command the README and docs/ give was run by the test
command, or says beside it why not.

A command is a line of a code block (indented by four spaces, or fenced with
no language or sh, bash, shell, console, powershell or cmd; a line ending in
a backslash goes on), or an inline code span, which may wrap across lines,
of more than one word that begins with one of COMMAND_WORDS, a script
(./scripts/...) or a command that IT types on Windows (IT_WORDS), once the
wrappers `taskset`, `env` and `sudo`, settings (NAME=VALUE) and an opening
parenthesis of a subshell are passed over. Its comment, after an unquoted #,
is not part of it; a comment that holds "not run by the test command:" and a
reason marks it as not run.

The log (ZEMBRIK_COMMAND_LOG) holds these kinds of lines:
  ran<TAB>TEXT / failed<TAB>TEXT / skipped<TAB>TEXT<TAB>REASON
      written by tests/docs/run_commands.sh for the commands it runs as they
      are written;
  invoked<US>ID<US>DIR<US>SCRIPT<US>--<US>ARGS...<US>--<US>NAME=VALUE...
  ended<US>ID<US>CODE
      written by tests/docs/log_invocation.sh for every bash script that the
      test command started, at any depth, when it starts and when it exits.
A command of the form [NAME=VALUE...] bash SCRIPT ARGS... (or ./SCRIPT, or
with taskset, env or sudo in front) counts as run when an invocation of that
script had those arguments and settings and did not end with a non-zero
code (77, a script's "skipped", makes it not tested); a placeholder (one of PLACEHOLDERS: PREFIX, DIR, FILE...) stands for
any one argument, any other word in capitals stands for itself, and a group
in brackets ([runs], [--out DIR]) may be left out.

A command that IT types on Windows counts as run when IT_COMMANDS names the
release test that runs it, that test still holds the line that runs it, and
the log shows tests/release/test_release.sh, which runs them all, ending
well; IT_COMMANDS may instead say why no test runs it.

Usage: check_commands.py [--root DIR] --log FILE
       check_commands.py [--root DIR] --list
       check_commands.py [--root DIR] --static
"""
import argparse
import os
import re
import shlex
import sys

COMMAND_WORDS = ("bash", "cd", "cmake", "source", "python3", "/usr/bin/python3")
MARKER = "not run by the test command:"
COMMAND_FENCES = ("", "sh", "bash", "shell", "console", "powershell", "pwsh", "ps1", "cmd", "bat", "batch")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
SCRIPT = re.compile(r"^\./\S+\.sh$")
# The words that stand for any one argument. Any other word in capitals
# (SHA256, ON) is given as it stands.
PLACEHOLDERS = ("PREFIX", "DIR", "FILE", "RELEASE", "RUNS", "SITE", "VERSION")
US = "\x1f"

# The commands that IT types on Windows, by the name of their program (any
# letter case; a name ending in setup.exe is an installer).
IT_WORDS = ("msiexec", "msiexec.exe", "certutil", "certutil.exe", "msiinfo", "osslsigncode",
            "uninstall.exe", "get-authenticodesignature")
# Each form of them that the docs may give, with the release test that runs
# it: the form (its program's name, any letter case, then a regular
# expression over the rest), the test's file and a line of that file that
# runs it; or None and why no test runs it. tests/release/test_release.sh
# runs every one of those tests.
IT_COMMANDS = [
    ("msiexec", r"/i Zembrik-VERSION\.msi /qn", "tests/release/test_msi.py", 'msiexec("/i", package, "/qn")'),
    ("msiexec", r"/x Zembrik-VERSION\.msi /qn", "tests/release/test_msi.py", 'msiexec("/x", package, "/qn")'),
    ("msiexec", r"/x \{ProductCode\} /qn", "tests/release/test_msi.py", 'msiexec("/x", code, "/qn")'),
    ("Zembrik-VERSION-setup.exe", r"/S", "tests/release/test_install.py", 'wine(args.setup, "/S")'),
    ("Uninstall.exe", r"/S _\?=%LOCALAPPDATA%\\Programs\\Zembrik", "tests/release/test_install.py",
     'wine_now(probe, "entry-uninstall")'),
    ("Uninstall.exe", r"/S", None,
     "NSIS's uninstaller started without _?= returns before it has removed anything; the release's tests run "
     "the entry's QuietUninstallString, which gives _?=, as docs/users.md tells IT to"),
    ("msiinfo", r"export Zembrik-VERSION\.msi Property", "tests/release/msi_rules.py",
     '["msiinfo", "export", os.path.abspath(path), name]'),
    ("osslsigncode", r"verify -in Zembrik-VERSION\.msi", "tests/release/test_release.sh",
     'osslsigncode verify -CAfile "$cert/authority.pem" -in "$f"'),
    ("certutil", r"-hashfile \S+ SHA256", None,
     "Windows' certutil, which Wine lacks; the release's tests check the same sums (sha256sum -c SHA256SUMS)"),
    ("Get-AuthenticodeSignature", r"\S+", None,
     "PowerShell, which Wine lacks; the release's tests verify the same signature with osslsigncode"),
]
RELEASE_TEST = "tests/release/test_release.sh"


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


def unwrap(words):
    """(settings, the rest): passes over what only runs a command, an opening
    parenthesis (a subshell), NAME=VALUE settings and taskset, env or sudo
    with their options."""
    words = list(words)
    settings = {}
    if words and words[0].startswith("("):
        words[0] = words[0][1:]
        if words[-1].endswith(")"):
            words[-1] = words[-1][:-1]
        words = [w for w in words if w]
    while words:
        word = words.pop(0)
        if ASSIGNMENT.match(word):
            name, _, value = word.partition("=")
            settings[name] = value
        elif word in ("env", "sudo"):
            while words and words[0].startswith("-"):
                option = words.pop(0)
                if option in ("-u", "-g", "-C", "--chdir", "--unset") and words:
                    words.pop(0)
        elif word == "taskset":
            while words and words[0].startswith("-"):
                words.pop(0)
            if words:
                words.pop(0)          # the mask, or with -c the list of cores
        else:
            words.insert(0, word)
            break
    return settings, words


def program_name(word):
    """A program's file name, from a word that may quote a Windows path."""
    return re.split(r"[\\/]", word.strip("'\""))[-1]


def is_it(word):
    name = program_name(word).lower()
    return name in IT_WORDS or name.endswith("setup.exe")


def is_command_span(span):
    words = span.split()
    _, rest = unwrap(words)
    return len(words) > 1 and bool(rest) and (
        rest[0] in COMMAND_WORDS or bool(SCRIPT.match(rest[0])) or is_it(rest[0]))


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
    paragraph = []        # the prose lines since the last break, (number, line)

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

    def end_paragraph():
        """The inline code of the prose so far; a span may wrap across lines."""
        if not paragraph:
            return
        first = paragraph[0][0]
        text = "\n".join(line for _, line in paragraph)
        paragraph.clear()
        for match in re.finditer(r"(?<!`)(`+)(?!`)(.+?)(?<!`)\1(?!`)", text, re.S):
            span = " ".join(match.group(2).split())
            if is_command_span(span):
                number = first + text.count("\n", 0, match.start())
                commands.append(Command(span, "", f"{rel}:{number}"))

    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if fence is not None:
            if stripped.startswith(fence) and stripped.strip("`~") == "":
                fence = None
            elif fence_is_shell:
                if stripped.startswith(("$ ", "> ", "PS> ")) or re.match(r"^(PS )?[A-Z]:\\\S*> ", stripped):
                    stripped = stripped.split("> ", 1)[1] if not stripped.startswith("$ ") else stripped[2:]
                    add_line(stripped, number)
                else:
                    add_line(line, number)
            continue
        match = re.match(r"^\s{0,3}(```+|~~~+)\s*([\w+-]*)", line)
        if match:
            end_paragraph()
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
        if previous_blank or stripped.startswith(("|", "#")) or re.match(r"^([-*+]|\d+\.)\s", stripped):
            end_paragraph()   # a blank line, a table's row, a heading or a list's item begins anew
        if stripped:
            paragraph.append((number, line))
            if stripped.startswith("|"):
                end_paragraph()   # a table's row is a paragraph of its own
    end_paragraph()
    return commands


def read_log(path):
    literal = {}      # text -> "ran" | "failed" | ("skipped", reason)
    invoked = []      # (directory, script, args, settings, exit code or None)
    if not os.path.exists(path):
        return literal, invoked
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    started, ended = [], {}
    for line in lines:
        if line.startswith("invoked" + US):
            fields = line.split(US)
            try:
                first = fields.index("--")
                second = fields.index("--", first + 1)
            except ValueError:
                continue
            if first != 4:
                continue
            settings = dict(f.split("=", 1) for f in fields[second + 1:] if "=" in f)
            started.append((fields[1], fields[2], fields[3], fields[first + 1:second], settings))
        elif line.startswith("ended" + US):
            fields = line.split(US)
            if len(fields) == 3:
                ended[fields[1]] = fields[2]
        else:
            kind, _, rest = line.partition("\t")
            if kind == "skipped":
                text, _, reason = rest.partition("\t")
                literal[text] = ("skipped", reason)
            elif kind in ("ran", "failed"):
                literal[rest] = kind
    invoked = [(d, script, args, settings, ended.get(key)) for key, d, script, args, settings in started]
    return literal, invoked


def as_script_call(text):
    """(settings, script, args) for [NAME=VALUE...] bash SCRIPT ARGS... (or
    ./SCRIPT, or behind taskset, env or sudo), else None."""
    try:
        words = shlex.split(text)
    except ValueError:
        return None
    if any(w in ("&&", "||", ";", "|") or w.endswith(";") for w in words):
        return None
    settings, words = unwrap(words)
    if words and SCRIPT.match(words[0]):
        return settings, words[0], words[1:]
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
    """Whether the record is a start of the call, whatever its end."""
    settings, script, args = call
    directory, ran_script, ran_args, ran_settings, _ = record
    if relative(ran_script, directory, root) != os.path.normpath(script):
        return False
    if not arguments_match(args, ran_args, directory, root):
        return False
    return all(ran_settings.get(k) == v for k, v in settings.items())


def ended_well(record):
    """A start counts unless it ended with a non-zero code; one that left no
    end (it replaced itself with exec, or was killed outright) counts."""
    return record[4] in (None, "0")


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
    if want in PLACEHOLDERS:
        return True
    return want == got or relative(got, directory, root) == os.path.normpath(want)


def it_command(text):
    """(the program, the rest) of a command that IT types, else None."""
    try:
        words = shlex.split(text, posix=False)
    except ValueError:
        words = text.split()
    _, words = unwrap(words)
    if not words or not is_it(words[0]):
        return None
    return program_name(words[0]), " ".join(w.strip("'\"") if " " not in w else w for w in words[1:])


def it_entry(text, root):
    """The IT_COMMANDS entry of a command IT types and what is wrong with it:
    (entry, None), (entry, fault) or (None, fault)."""
    program, rest = it_command(text)
    for entry in IT_COMMANDS:
        name, form, test, line = entry
        if name.lower() == program.lower() and re.fullmatch(form, rest):
            if test is None:
                return entry, None
            path = os.path.join(root, test)
            try:
                with open(path, encoding="utf-8") as f:
                    held = line in f.read()
            except OSError:
                return entry, f"IT_COMMANDS ties it to {test}, which does not exist"
            if not held:
                return entry, f"IT_COMMANDS ties it to {test}, which no longer holds `{line}`"
            return entry, None
    return None, ("is a command that IT types, and no release test runs it "
                  "(tests/docs/check_commands.py's IT_COMMANDS names those that do)")


def static_problems(c, root):
    """What is wrong with a command whatever ran: (problems, not tested),
    and whether the log must still show it run."""
    reason = c.reason
    if reason is not None:
        if not reason:
            return [f"{c.where}: `{c.text}` is marked as not run but gives no reason"], [], False
        return [], [], False
    if it_command(c.text):
        entry, fault = it_entry(c.text, root)
        if fault:
            return [f"{c.where}: `{c.text}` {fault}"], [], False
        if entry[2] is None:
            return [], [f"{c.where}: `{c.text}`: {entry[3]}"], False
        return [], [], True
    return [], [], True


def check(root, log, static=False):
    commands = [c for f in markdown_files(root) for c in extract(f, root)]
    literal, invoked = read_log(log) if not static else ({}, [])
    problems, not_tested, seen, needs_log = [], [], set(), []
    release = RELEASE_TEST
    for c in commands:
        seen.add(c.text)
        found, untested, pending = static_problems(c, root)
        problems += found
        not_tested += untested
        if not pending:
            continue
        if static:
            needs_log.append(c)
            continue
        if it_command(c.text):
            runs = [r for r in invoked if relative(r[1], r[0], root) == release]
            if not any(ended_well(r) for r in runs):
                test = it_entry(c.text, root)[0][2]
                problems.append(f"{c.where}: `{c.text}` is run by {test}, but {release} "
                                + ("did not end well" if runs else "did not run"))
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
        starts = [r for r in invoked if call and invocation_matches(call, r, root)]
        if any(ended_well(r) for r in starts):
            continue
        if starts and all(r[4] == "77" for r in starts):
            not_tested.append(f"{c.where}: `{c.text}`: it ran and skipped itself (exit code 77)")
            continue
        if starts:
            codes = sorted({r[4] for r in starts})
            problems.append(f"{c.where}: `{c.text}` ran but ended with code {', '.join(codes)}")
            continue
        capitals = [w for w in (call[2] if call else []) if re.fullmatch(r"\[?[A-Z][A-Z0-9_]*\]?", w)
                    and w.strip("[]") not in PLACEHOLDERS]
        hint = (f" ({', '.join(capitals)}: no placeholder, as PLACEHOLDERS in check_commands.py lists them)"
                if capitals else "")
        problems.append(f"{c.where}: `{c.text}` was not run by the test command, and no "
                        f"'# {MARKER} REASON' beside it says why{hint}")
    for text in literal:
        if text not in seen:
            problems.append(f"tests/docs/run_commands.sh runs `{text}`, which no documentation gives")
    if static:
        return commands, problems, not_tested, needs_log
    return commands, problems, not_tested


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--log", help="the log of what the test command ran")
    parser.add_argument("--list", action="store_true", help="list the documented commands")
    parser.add_argument("--static", action="store_true",
                        help="check what needs no log: the marks, and the commands IT types")
    options = parser.parse_args()
    root = os.path.abspath(options.root)
    if options.list:
        for f in markdown_files(root):
            for c in extract(f, root):
                mark = f"  [not run: {c.reason}]" if c.reason is not None else ""
                print(f"{c.where}: {c.text}{mark}")
        return 0
    if options.static:
        commands, problems, not_tested, needs_log = check(root, None, static=True)
        for line in not_tested:
            print(f"NOT TESTED: {line}")
        for line in problems:
            print(f"FAILED: {line}")
        print(f"documented commands: {len(commands)}; left to the log of a run: {len(needs_log)}; "
              f"not tested here: {len(not_tested)}; failed: {len(problems)}")
        return 1 if problems else 0
    if not options.log:
        parser.error("--log, --list or --static")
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
