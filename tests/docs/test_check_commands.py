#!/usr/bin/env python3
"""Tests of check_commands.py on a small tree of its own."""
import os
import sys
import tempfile
import textwrap
import unittest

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


def invoked(directory, script, args, settings=()):
    return US.join(["invoked", directory, script, "--", *args, "--", *settings]) + "\n"


class CheckCommands(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        os.makedirs(os.path.join(self.root, "docs"))
        with open(os.path.join(self.root, "README.md"), "w") as f:
            f.write(README)
        with open(os.path.join(self.root, "docs", "more.md"), "w") as f:
            f.write(DOC)
        self.log = os.path.join(self.root, "commands.log")

    def tearDown(self):
        self.tmp.cleanup()

    def problems(self, log_text):
        with open(self.log, "w") as f:
            f.write(log_text)
        _, problems, not_tested = check_commands.check(self.root, self.log)
        return problems, not_tested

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

    def test_optional_groups(self):
        cases = [
            # documented arguments, given arguments, whether they match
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


if __name__ == "__main__":
    unittest.main()
