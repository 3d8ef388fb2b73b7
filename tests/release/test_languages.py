#!/usr/bin/python3
"""The language tables' "foreign" patterns (lang/*.json), by which the
release's tests find text of another language on a page: each must find a
word of every script that its own pages do not use (Latin, Han, kana,
half-width kana as NSIS's Japanese table has it, Hangul), and nothing in its
own pages' texts.

    test_languages.py
"""

import re
import sys
import unittest

import languages

PRODUCT = "Zembrik"
# A script, as a pattern of its letters, and a word of it.
SCRIPTS = {
    "Latin": (r"[A-Za-z]{2,}", "Install"),
    "Han": (r"[\u3400-\u9fff]", "安裝"),
    "kana": (r"[\u3040-\u30ff]", "インストール"),
    "half-width kana": (r"[\uff66-\uff9f]", "ｱﾝｲﾝｽﾄｰﾙ"),
    "Hangul": (r"[\uac00-\ud7af]", "설치"),
}


def own_texts(table):
    """The texts of a table's pages, without the program's name and the
    placeholders."""
    return [line.split("|", 2)[2].replace(PRODUCT, "").replace("{folder}", "").replace("{version}", "")
            for lines in table["pages"].values() for line in lines]


class ForeignPatterns(unittest.TestCase):
    def test_each_table(self):
        for language, table in languages.load().items():
            foreign = re.compile(table["foreign"])
            texts = own_texts(table)
            with self.subTest(language=language, own="pages"):
                self.assertEqual([t for t in texts if foreign.search(t)], [],
                                 f"{language}'s foreign pattern finds its own texts")
            for script, (letters, word) in SCRIPTS.items():
                if any(re.search(letters, t) for t in texts):
                    continue
                with self.subTest(language=language, script=script):
                    self.assertRegex(word, foreign, f"{language}'s foreign pattern misses {script} ({word})")


if __name__ == "__main__":
    sys.exit(not unittest.main(exit=False).result.wasSuccessful())
