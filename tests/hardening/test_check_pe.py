#!/usr/bin/python3
"""check_pe.py's import rules on import tables of its own: what the built exes
cannot show (a delay-load import, an import by ordinal, a DLL or a function
that is not listed, a function that Windows 7 SP1 lacks), and the rule that
reads a page's first client."""
import os
import sys
import unittest
from types import SimpleNamespace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_pe  # noqa: E402

ALLOWED = check_pe.read_imports_list(check_pe.IMPORTS_LIST)
# What the exe must import and hold for the DLL search to be limited either way.
NEEDED = {"kernel32.dll": ["HeapSetInformation", "GetModuleHandleW", "GetProcAddress", "SetDllDirectoryW"]}
LOOKED_UP = b"SetDefaultDllDirectories\0" + "kernel32.dll\0".encode("utf-16-le")


def table(imports):
    """A stand-in for pefile's import entries: {dll: [function name or ordinal]}."""
    return [SimpleNamespace(dll=dll.encode(), imports=[
        SimpleNamespace(name=f.encode(), ordinal=None) if isinstance(f, str) else SimpleNamespace(name=None, ordinal=f)
        for f in functions]) for dll, functions in imports.items()]


def failures(imports, delayed=None, data=LOOKED_UP):
    pe = SimpleNamespace(DIRECTORY_ENTRY_IMPORT=table(imports))
    if delayed:
        pe.DIRECTORY_ENTRY_DELAY_IMPORT = table(delayed)
    r = check_pe.Report()
    check_pe.check_imports(pe, data, ALLOWED, r)
    return r.failures


class Imports(unittest.TestCase):
    def test_what_the_exe_needs_passes(self):
        self.assertEqual(failures({**NEEDED, "user32.dll": ["CreateWindowExW"]}), [])

    def test_slips(self):
        cases = [
            # what is imported, the delay-load table, the exe's data; a word of the fault
            ({"kernel32.dll": NEEDED["kernel32.dll"] + ["SetDefaultDllDirectories"]}, None, LOOKED_UP,
             "needs Windows 8"),
            ({**NEEDED, "user32.dll": ["GetDpiForWindow"]}, None, LOOKED_UP, "does not hold"),
            (NEEDED, {"user32.dll": ["GetDpiForWindow"]}, LOOKED_UP, "delay-imports GetDpiForWindow"),
            (NEEDED, {"kernel32.dll": ["SetDefaultDllDirectories"]}, LOOKED_UP, "delay-imports SetDefaultDllDirectories"),
            (NEEDED, {"uxtheme.dll": ["IsThemeActive"]}, LOOKED_UP, "delay-imports uxtheme.dll"),
            ({**NEEDED, "zlib1.dll": ["inflate"]}, None, LOOKED_UP, "imports zlib1.dll"),
            ({**NEEDED, "user32.dll": [2005]}, None, LOOKED_UP, "by ordinal"),
            ({"kernel32.dll": ["HeapSetInformation", "GetModuleHandleW", "GetProcAddress"]}, None, LOOKED_UP,
             "SetDllDirectoryW not imported"),
            (NEEDED, None, b"", "never looks up SetDefaultDllDirectories"),
            ({"kernel32.dll": ["GetModuleHandleW", "GetProcAddress", "SetDllDirectoryW"]}, None, LOOKED_UP,
             "HeapSetInformation is not imported"),
        ]
        for imports, delayed, data, fault in cases:
            with self.subTest(fault=fault):
                found = failures(imports, delayed, data)
                self.assertEqual(len(found), 1, found)
                self.assertIn(fault, found[0])

    def test_first_clients(self):
        cases = [
            ("Windows 2000 Professional", True), ("Windows XP", True), ("Windows Vista, Windows XP with SP1", True),
            ("Windows NT 4.0", True), ("Windows 7", True), ("Windows 7 only with KB2533623", False),
            ("Windows 8; Windows 7 only with KB2533623", False), ("Windows 8.1", False), ("Windows 10", False),
            ("Windows 70", False), ("Windows Vista SP2", True),
        ]
        for client, on_windows_7 in cases:
            with self.subTest(client=client):
                self.assertEqual(check_pe.on_windows_7_sp1(client), on_windows_7)

    def test_every_listed_client_is_one_the_rule_knows(self):
        # Each line of the list names a client the rule can place: one of
        # Windows 7 SP1 and earlier, or SetDefaultDllDirectories' own.
        later = {(dll, f) for dll, functions in ALLOWED.items() for f, client in functions.items()
                 if not check_pe.on_windows_7_sp1(client)}
        self.assertEqual(later, {("kernel32.dll", "SetDefaultDllDirectories")})


if __name__ == "__main__":
    unittest.main()
