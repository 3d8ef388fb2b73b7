#!/usr/bin/env python3
"""Tests of check_commands.py on a small tree of its own."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import unittest.mock
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_commands  # noqa: E402

US = "\x1f"

README = """\
# A tool

Run it:

    bash scripts/run.sh
    ZEMBRIK_WINE=10 bash scripts/run.sh    # under Wine 10

Or `bash scripts/build.sh host` by hand; see `scripts/e2e-run.sh` (a path, not a command) and `cmake` (a word).
"""

DOC = """\
# More

```sh
$ bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='A*'
bash scripts/wine-prefix.sh PREFIX design --user "a # b"
```

```text
bash scripts/not-a-command.sh
```

    FOO=1 \\
    bash scripts/release.sh    # not run by the test command: needs a real certificate
    bash scripts/fuzz.sh 3600  # not run by the test command:
    cd dist && sha256sum -c SHA256SUMS
"""


def invoked(directory, script, args, settings=(), code="0"):
    """A start of a script, and its end with CODE (None: no end)."""
    key = str(zlib.crc32(repr((directory, script, args, settings, code)).encode())) + ".1799000000.0"
    start = US.join(["invoked", key, directory, script, "--", *args, "--", *settings]) + "\n"
    return start + (US.join(["ended", key, code]) + "\n" if code is not None else "")



def tree(files):
    """A temporary tree with those files (path -> text)."""
    tmp = tempfile.TemporaryDirectory()
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(tmp.name, path)), exist_ok=True)
        with open(os.path.join(tmp.name, path), "w", encoding="utf-8") as f:
            f.write(text)
    return tmp


class Tree(unittest.TestCase):
    """A test on a tree of FILES (path -> text) of its own."""
    FILES = {}

    def setUp(self):
        self.tmp = tree(self.FILES)
        self.root = self.tmp.name
        self.log = os.path.join(self.root, "commands.log")

    def tearDown(self):
        self.tmp.cleanup()

    def problems(self, log_text):
        with open(self.log, "w") as f:
            f.write(log_text)
        _, problems, not_tested = check_commands.check(self.root, self.log)
        return problems, not_tested


class CheckCommands(Tree):
    FILES = {"README.md": README, "docs/more.md": DOC}

    def test_extraction(self):
        commands = [c for p in check_commands.markdown_files(self.root)
                    for c in check_commands.extract(p, self.root)]
        found = {c.text: c.reason for c in commands}
        self.assertEqual(found, {
            "bash scripts/run.sh": None,
            "ZEMBRIK_WINE=10 bash scripts/run.sh": None,
            "bash scripts/build.sh host": None,
            "bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='A*'": None,
            'bash scripts/wine-prefix.sh PREFIX design --user "a # b"': None,
            "FOO=1 bash scripts/release.sh": "needs a real certificate",
            "bash scripts/fuzz.sh 3600": "",
            "cd dist && sha256sum -c SHA256SUMS": None,
        })
        self.assertEqual(next(c.where for c in commands if c.text.startswith("FOO=1")),
                         "docs/more.md:12")

    def test_what_counts_as_run(self):
        root = self.root
        everything = "".join([
            invoked(root, "scripts/run.sh", [], ["ZEMBRIK_WINE=8"]),
            invoked("/elsewhere", f"{root}/scripts/run.sh", [], ["ZEMBRIK_WINE=10"]),
            invoked(root, f"{root}/scripts/build.sh", ["host"]),
            invoked(f"{root}/build", "../scripts/e2e-run.sh",
                    [f"{root}/build/x86_64/e2e_tests.exe", "--gtest_filter=A*"]),
            invoked(root, "scripts/wine-prefix.sh", ["/tmp/p", "design", "--user", "a # b"]),
            "ran\tcd dist && sha256sum -c SHA256SUMS\n",
        ])
        problems, not_tested = self.problems(everything)
        # Only the mark without a reason is left.
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("fuzz.sh 3600` is marked as not run but gives no reason", problems[0])
        self.assertEqual(not_tested, [])

        cases = [
            # what is missing or different, the command then reported
            ("the Wine 10 run", invoked("/elsewhere", f"{root}/scripts/run.sh", [], ["ZEMBRIK_WINE=10"]),
             "`ZEMBRIK_WINE=10 bash scripts/run.sh` was not run"),
            ("an argument", invoked(root, f"{root}/scripts/build.sh", ["host"]),
             "`bash scripts/build.sh host` was not run"),
            ("the literal run", "ran\tcd dist && sha256sum -c SHA256SUMS\n",
             "`cd dist && sha256sum -c SHA256SUMS` was not run"),
        ]
        for name, record, expected in cases:
            with self.subTest(name):
                problems, _ = self.problems(everything.replace(record, ""))
                self.assertTrue(any(expected in p for p in problems), problems)

        with self.subTest("a word in capitals that is no placeholder stands for itself"):
            with unittest.mock.patch.object(check_commands, "PLACEHOLDERS", ("DIR",)):
                problems, _ = self.problems(everything)
            self.assertTrue(any("`bash scripts/wine-prefix.sh PREFIX design --user \"a # b\"` was not run" in p
                                and "(PREFIX: no placeholder" in p for p in problems), problems)
        with self.subTest("a different argument"):
            problems, _ = self.problems(everything.replace("--gtest_filter=A*", "--gtest_filter=B*"))
            self.assertTrue(any("--gtest_filter='A*'` was not run" in p for p in problems), problems)
        with self.subTest("a failed, a skipped and a stale literal run"):
            problems, not_tested = self.problems(
                everything.replace("ran\tcd dist", "failed\tcd dist")
                + "skipped\tbash scripts/run.sh\tneeds root\n"
                + "ran\tbash scripts/gone.sh\n")
            self.assertTrue(any("sha256sum -c SHA256SUMS` failed" in p for p in problems), problems)
            self.assertTrue(any("`bash scripts/gone.sh`, which no documentation gives" in p
                                for p in problems), problems)
            self.assertEqual(not_tested, ["README.md:5: `bash scripts/run.sh`: needs root"])

    def test_arguments(self):
        cases = [
            # documented arguments, given arguments, whether they match
            (["FILE"], ["a.msi"], True),
            (["SHA256"], ["MD5"], False),          # a word in capitals that is no placeholder
            (["SHA256"], ["SHA256"], True),
            (["-DZEMBRIK_E2E=ON"], ["-DZEMBRIK_E2E=OFF"], False),
            (["[runs]"], [], True),
            (["[runs]"], ["10"], True),
            (["[runs]"], ["10", "20"], False),
            (["build", "DIR", "[--images", "DIR]"], ["build", "d"], True),
            (["build", "DIR", "[--images", "DIR]"], ["build", "d", "--images", "i"], True),
            (["build", "DIR", "[--images", "DIR]"], ["build", "d", "--out", "i"], False),
            (["build", "DIR", "[--images", "DIR]"], ["build"], False),
        ]
        for want, got, expected in cases:
            with self.subTest(want=want, got=got):
                self.assertEqual(check_commands.arguments_match(want, got, self.root, self.root),
                                 expected)


FORMS = """\
# Forms

Run `taskset -c 1-2 bash scripts/bench.sh 10` on free cores, or
`env ZEMBRIK_WINE=10 bash scripts/run.sh`, `sudo bash scripts/setup-root.sh`
and `./scripts/build.sh i686`; the unit tests by `(cd build/host && ctest)`.
A long one wraps: `bash scripts/e2e-run.sh
build/x86_64/e2e_tests.exe --gtest_filter='W*'`.

    (bash scripts/fuzz.sh 60)

```powershell
PS> .\\Zembrik-VERSION-setup.exe /S
certutil -hashfile Zembrik-VERSION.msi SHA256
```

```cmd
msiexec /i Zembrik-VERSION.msi /qn
```

By its code, `msiexec /x {ProductCode} /qn`; to repair, `msiexec /fa Zembrik-VERSION.msi`.
"""

RELEASE_TESTS = {
    "tests/release/test_msi.py": 'check(msiexec("/i", package, "/qn") == 0)\ncheck(msiexec("/x", code, "/qn") == 0)\n',
    "tests/release/test_install.py": 'done = wine(args.setup, "/S")\n',
}


class Forms(Tree):
    """The ways of writing a command beyond `bash SCRIPT`, and the commands
    that IT types on Windows."""
    FILES = {"README.md": "# A tool\n", "docs/forms.md": FORMS, **RELEASE_TESTS}

    def test_found(self):
        found = [(c.text, c.where) for c in
                 check_commands.extract(os.path.join(self.root, "docs/forms.md"), self.root)]
        self.assertEqual(found, [
            ("taskset -c 1-2 bash scripts/bench.sh 10", "docs/forms.md:3"),
            ("env ZEMBRIK_WINE=10 bash scripts/run.sh", "docs/forms.md:4"),
            ("sudo bash scripts/setup-root.sh", "docs/forms.md:4"),
            ("./scripts/build.sh i686", "docs/forms.md:5"),
            ("(cd build/host && ctest)", "docs/forms.md:5"),
            ("bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='W*'", "docs/forms.md:6"),
            ("(bash scripts/fuzz.sh 60)", "docs/forms.md:9"),
            (".\\Zembrik-VERSION-setup.exe /S", "docs/forms.md:12"),
            ("certutil -hashfile Zembrik-VERSION.msi SHA256", "docs/forms.md:13"),
            ("msiexec /i Zembrik-VERSION.msi /qn", "docs/forms.md:17"),
            ("msiexec /x {ProductCode} /qn", "docs/forms.md:20"),
            ("msiexec /fa Zembrik-VERSION.msi", "docs/forms.md:20"),
        ])

    def test_what_counts_as_run(self):
        root = self.root
        everything = "".join([
            invoked(root, "scripts/bench.sh", ["10"]),
            invoked(root, "scripts/run.sh", [], ["ZEMBRIK_WINE=10"]),
            invoked(root, "scripts/setup-root.sh", []),
            invoked(root, "./scripts/build.sh", ["i686"]),
            "ran\t(cd build/host && ctest)\n",
            invoked(root, "scripts/e2e-run.sh", ["build/x86_64/e2e_tests.exe", "--gtest_filter=W*"], code=None),
            invoked(root, "scripts/fuzz.sh", ["60"]),
            invoked(root, "tests/release/test_release.sh", []),
        ])
        problems, not_tested = self.problems(everything)
        # The repair is what no release test runs; certutil is run by none, and says why.
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("`msiexec /fa Zembrik-VERSION.msi` is a command that IT types, and no release test runs it",
                      problems[0])
        self.assertEqual(len(not_tested), 1, not_tested)
        self.assertIn("`certutil -hashfile Zembrik-VERSION.msi SHA256`: Windows' certutil", not_tested[0])

        cases = [
            # what is changed in the log, what is then reported
            ("the cores' run", invoked(root, "scripts/bench.sh", ["10"]), "",
             "`taskset -c 1-2 bash scripts/bench.sh 10` was not run"),
            ("a failed start", invoked(root, "scripts/setup-root.sh", []),
             invoked(root, "scripts/setup-root.sh", [], code="1"),
             "`sudo bash scripts/setup-root.sh` ran but ended with code 1"),
            ("a start that skipped itself", invoked(root, "scripts/setup-root.sh", []),
             invoked(root, "scripts/setup-root.sh", [], code="77"), None),
            ("a setting given as an argument", invoked(root, "scripts/run.sh", [], ["ZEMBRIK_WINE=10"]),
             invoked(root, "scripts/run.sh", ["ZEMBRIK_WINE=10"]),
             "`env ZEMBRIK_WINE=10 bash scripts/run.sh` was not run"),
            ("the script run by its path", invoked(root, "./scripts/build.sh", ["i686"]), "",
             "`./scripts/build.sh i686` was not run"),
            ("the subshell's script", invoked(root, "scripts/fuzz.sh", ["60"]), "",
             "`(bash scripts/fuzz.sh 60)` was not run"),
            ("the wrapped span's script", "--gtest_filter=W*", "--gtest_filter=V*",
             "--gtest_filter='W*'` was not run"),
            ("the release's tests", invoked(root, "tests/release/test_release.sh", []), "",
             "`msiexec /i Zembrik-VERSION.msi /qn` is run by tests/release/test_msi.py, "
             "but tests/release/test_release.sh did not run"),
            ("the release's tests failing", invoked(root, "tests/release/test_release.sh", []),
             invoked(root, "tests/release/test_release.sh", [], code="1"),
             "`.\\Zembrik-VERSION-setup.exe /S` is run by tests/release/test_install.py, "
             "but tests/release/test_release.sh did not end well"),
        ]
        for name, record, instead, expected in cases:
            with self.subTest(name):
                self.assertIn(record, everything)
                problems, not_tested = self.problems(everything.replace(record, instead))
                if expected is None:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn("`sudo bash scripts/setup-root.sh`: it ran and skipped itself", not_tested[0])
                else:
                    self.assertTrue(any(expected in p for p in problems), problems)

        with self.subTest("a release test that no longer runs the command"):
            with open(os.path.join(root, "tests/release/test_msi.py"), "w") as f:
                f.write('check(msiexec("/i", package, "/qn") == 0)\n')
            problems, _ = self.problems(everything)
            self.assertTrue(any("`msiexec /x {ProductCode} /qn` IT_COMMANDS ties it to tests/release/test_msi.py, "
                                "which no longer holds" in p for p in problems), problems)

    def test_every_release_test_named_runs_its_command(self):
        """The table's lines are in the project's own release tests."""
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        for name, form, test, line in check_commands.IT_COMMANDS:
            with self.subTest(f"{name} {form}"):
                if test is None:
                    self.assertTrue(line, "a command that no test runs says why")
                    continue
                with open(os.path.join(root, test), encoding="utf-8") as f:
                    self.assertIn(line, f.read())


class LogInvocation(unittest.TestCase):
    """log_invocation.sh notes each script's start and end, and leaves the
    script's own exit handler as it was."""

    def test_starts_and_ends(self):
        here = os.path.dirname(os.path.abspath(__file__))
        scripts = {
            # name: (script, its exit code, what its own handler prints)
            "fails.sh": ("set -euo pipefail\ntrap 'echo \"handler sees $?\"' EXIT\n"
                         "( trap 'echo sub' EXIT; exit 4 ) || true\nfalse\n", 1, "sub\nhandler sees 1\n"),
            "passes.sh": ("set -e\ntrap 'echo \"handler sees $?\"' EXIT INT\ntrap - INT\nexit 0\n", 0, "handler sees 0\n"),
            "plain.sh": ("exit 3\n", 3, ""),
            "skips.sh": ("trap 'echo \"handler sees $?\"; trap - EXIT' exit\nexit 77\n", 77, "handler sees 77\n"),
        }
        with tempfile.TemporaryDirectory() as root:
            log = os.path.join(root, "commands.log")
            env = dict(os.environ, ZEMBRIK_COMMAND_LOG=log, BASH_ENV=os.path.join(here, "log_invocation.sh"),
                       ZEMBRIK_WINE="8")
            for name, (text, code, printed) in scripts.items():
                with self.subTest(name):
                    with open(os.path.join(root, name), "w") as f:
                        f.write(text)
                    done = subprocess.run(["bash", name, "an argument"], cwd=root, env=env,
                                          capture_output=True, text=True)
                    self.assertEqual((done.returncode, done.stdout), (code, printed), done.stderr)
            _, invoked = check_commands.read_log(log)
            self.assertEqual([(d, s, a, st.get("ZEMBRIK_WINE"), c) for d, s, a, st, c in invoked],
                             [(root, name, ["an argument"], "8", str(code))
                              for name, (_, code, _) in scripts.items()])


if __name__ == "__main__":
    unittest.main()
