#!/usr/bin/python3
"""check_prefixes.py's rules on small tables, one slip each."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_prefixes  # noqa: E402

OPTIONS = {"--dpi", "--aware", "--undecorated", "--style", "--locale", "--user", "--windows"}
GOOD = "design | 8 10 | design --undecorated | DIGIT_HEIGHT=13 PPI=96 | -VisualStyles.* | 0 | the real Tahoma\n"


class Rows(unittest.TestCase):
    def problems(self, text):
        return check_prefixes.check(text, OPTIONS)[0]

    def test_a_good_row_passes(self):
        self.assertEqual(self.problems("# a comment\n" + GOOD), [])

    def test_each_slip_is_named(self):
        cases = [
            ("design | 8 10 | design --undecorated | PPI=96 | Layout.* | 0\n", "6 fields"),
            (GOOD + GOOD, "has a row already"),
            (GOOD.replace("| 8 10 |", "| 9 |"), "generations"),
            (GOOD.replace("| 0 |", "| 2 |"), "group"),
            (GOOD.replace("--undecorated", "--windoze win7"), "no option --windoze"),
            (GOOD.replace("design --", "fancy --"), "kind"),
            (GOOD.replace("PPI=96", "PPI 96"), "NAME=VALUE"),
            (GOOD.replace("-VisualStyles.*", "8: Layout.*"), "no tests under Wine 10"),
        ]
        for text, wanted in cases:
            with self.subTest(wanted=wanted):
                self.assertTrue(any(wanted in p for p in self.problems(text)), self.problems(text))

    def test_the_docs_table_gives_each_generations_tests(self):
        _, table = check_prefixes.check(GOOD.replace("-VisualStyles.*", "8: Layout.*; 10: Scaling.*:Closing.*"), OPTIONS)
        self.assertIn("Wine 8: `Layout.*`; Wine 10: `Scaling.*`, `Closing.*`", check_prefixes.markdown(table))


if __name__ == "__main__":
    unittest.main()
