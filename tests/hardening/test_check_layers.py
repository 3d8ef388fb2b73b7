#!/usr/bin/env python3
"""check_layers.py on a small tree of its own: a clean one passes, and each
kind of slip is found."""
import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# One file of each floor and the seam, each including what it may.
CLEAN = {
    "SysUtils.h": "", "SysUtils.cpp": '#include "SysUtils.h"\n#include "Platform.h"\n',
    "Layout.h": "", "Description.cpp": '#include "SysUtils.h"\n',
    "Graphics.h": '#include "SysUtils.h"\n', "Platform.h": '#include "Graphics.h"\n#include "Layout.h"\n',
    "Sound.h": '#include "Platform.h"\n', "Classes.h": '#include "Description.h"\n',
    "ControlClasses.h": "ZEMBRIK_CONTROL(TLabel, Label)\n",
    "Label.h": '#include "Control.h"\n', "Control.h": '#include "Classes.h"\n#include "Platform.h"\n',
    "Forms.cpp": '#include "Forms.h"\n#include "Label.h"\n', "Forms.h": "",
    "win32/Forms_win.cpp": 'Fail("Application Error");\n',
}


class CheckLayers(unittest.TestCase):
    def faults(self, changes):
        with tempfile.TemporaryDirectory() as root:
            vcl = pathlib.Path(root, "src", "vcl")
            (vcl / "win32").mkdir(parents=True)
            for name, text in {**CLEAN, **changes}.items():
                (vcl / name).write_text(text)
            return check_layers.faults_in(root)

    def test_clean_tree(self):
        self.assertEqual(self.faults({}), [])

    def test_slips(self):
        cases = [
            # what changes, the fault it gives
            ("a lower floor's source includes the floor above",
             {"Layout.cpp": '#include "Description.h"\n'}, "Layout.cpp (floor 1) includes Description.h (floor 2)"),
            ("a header includes a higher floor's",
             {"Graphics.h": '#include "Classes.h"\n'}, "Graphics.h (floor 3) includes Classes.h (floor 4)"),
            ("the seam reaches above its floor",
             {"Platform.h": '#include "Forms.h"\n'}, "Platform.h (floor seam) includes Forms.h (floor 6)"),
            ("a control includes the forms",
             {"Label.h": '#include "Forms.h"\n'}, "Label.h (floor 5) includes Forms.h (floor 6)"),
            ("a header of no floor",
             {"Classes.h": '#include "Extra.h"\n'}, "Classes.h (floor 4) includes Extra.h (floor None)"),
            ("a file of no floor", {"Extra.cpp": ""}, "Extra.cpp: belongs to no floor"),
            ("the Win32 part reaches for the application",
             {"win32/Forms_win.cpp": "Application->Run();\n"}, "win32/Forms_win.cpp:1: reaches for the application"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                faults = self.faults(changes)
                self.assertTrue(any(expected in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
