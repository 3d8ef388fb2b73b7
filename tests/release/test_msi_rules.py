#!/usr/bin/python3
"""msi_rules.py on small tables: the package as it was until 1.0.0.0 (each
shortcut keyed by an HKLM value, the exe without a language and with a
MsiFileHash row, an Upgrade row that leaves out the same version) posts each
rule, and the package as it is now posts none. Run by test_release.sh."""

import copy
import unittest

from repo_modules import load

rules = load("msi_rules", "tests", "release", "msi_rules.py")

UPGRADE_CODE = "{5B1C7E2A-3F4D-4C8E-9A61-2D7F0B3E9C15}"


def tables(shortcut_root, language, hashed, upgrade_attributes):
    def component(name, directory, key_path, attributes="4"):
        return {"Component": name, "Directory_": directory, "Attributes": attributes, "KeyPath": key_path}
    return {
        "Property": [{"Property": "ALLUSERS", "Value": "1"}, {"Property": "UpgradeCode", "Value": UPGRADE_CODE}],
        "Directory": [{"Directory": "TARGETDIR", "Directory_Parent": ""},
                      {"Directory": "ProgramFilesFolder", "Directory_Parent": "TARGETDIR"},
                      {"Directory": "INSTALLDIR", "Directory_Parent": "ProgramFilesFolder"},
                      {"Directory": "ProgramMenuFolder", "Directory_Parent": "TARGETDIR"}],
        "Component": [component("Program", "INSTALLDIR", "Zembrik.exe", "0"),
                      component("Shortcut", "ProgramMenuFolder", "regShortcut"),
                      component("Record", "INSTALLDIR", "regRecord")],
        "Registry": [{"Registry": "regShortcut", "Root": shortcut_root, "Component_": "Shortcut"},
                     {"Registry": "regRecord", "Root": "2", "Component_": "Record"}],
        "Shortcut": [{"Shortcut": "Shortcut", "Directory_": "ProgramMenuFolder", "Component_": "Shortcut",
                      "Target": "[INSTALLDIR]Zembrik.exe"}],
        "File": [{"File": "Zembrik.exe", "Component_": "Program", "Version": "1.0.1.0", "Language": language}],
        "Feature": [{"Feature": "Zembrik"}],
        "Font": [],
        "MsiFileHash": [{"File_": "Zembrik.exe"}] if hashed else [],
        "Upgrade": [{"UpgradeCode": UPGRADE_CODE, "VersionMin": "", "VersionMax": "1.0.1.0",
                     "Attributes": upgrade_attributes, "ActionProperty": "WIX_UPGRADE_DETECTED"},
                    {"UpgradeCode": UPGRADE_CODE, "VersionMin": "1.0.1.0", "VersionMax": "",
                     "Attributes": "2", "ActionProperty": "WIX_DOWNGRADE_DETECTED"}],
        "LaunchCondition": [{"Condition": "NOT WIX_DOWNGRADE_DETECTED"}],
    }


NOW = tables(shortcut_root="1", language="1033", hashed=False, upgrade_attributes="513")


class Rules(unittest.TestCase):
    def test_the_package_as_it_is_passes(self):
        self.assertEqual(rules.ice_problems(NOW), [])
        self.assertEqual(rules.upgrade_problems(NOW, "1.0.1.0"), [])

    def test_each_fault_posts_its_rule(self):
        for what, changed, posts in [
            ("the shortcut keyed under HKLM", dict(shortcut_root="2"), ["ICE38", "ICE43", "ICE57"]),
            ("the shortcut keyed under HKMU", dict(shortcut_root="-1"), ["ICE57"]),
            ("the exe without a language", dict(language=""), ["ICE60"]),
            ("the exe hashed", dict(hashed=True), ["ICE60"]),
        ]:
            with self.subTest(what):
                t = tables(**{**dict(shortcut_root="1", language="1033", hashed=False, upgrade_attributes="513"),
                              **changed})
                self.assertEqual(sorted(p.split(":")[0] for p in rules.ice_problems(t)), posts)

    def test_the_exe_keyed_in_a_profile_or_holding_the_shortcut(self):
        t = copy.deepcopy(NOW)
        t["Component"][0]["Directory_"] = "ProgramMenuFolder"
        self.assertEqual(sorted(p.split(":")[0] for p in rules.ice_problems(t)), ["ICE38"])
        t = copy.deepcopy(NOW)
        t["Shortcut"][0]["Component_"] = "Program"
        self.assertEqual(sorted(p.split(":")[0] for p in rules.ice_problems(t)), ["ICE43", "ICE57"])

    def test_the_upgrade_table_by_windows_installers_comparison(self):
        outcome = rules.upgrade_outcome
        for installed, want in [("1.0.0.0", "replaces"), ("0.9.5.0", "replaces"), ("1.0.1.0", "replaces"),
                                ("1.0.1.7", "replaces"), ("1.0.2.0", "refused"), ("2.0.0.0", "refused")]:
            with self.subTest(installed):
                self.assertEqual(outcome(NOW, installed), want)
        # The row as wixl writes it leaves out the same version: another build installs beside it.
        old = tables(shortcut_root="1", language="1033", hashed=False, upgrade_attributes="1")
        self.assertEqual(outcome(old, "1.0.1.0"), "beside")
        self.assertEqual(len(rules.upgrade_problems(old, "1.0.1.0")), 2)
        # Without the launch condition, a newer version is found and nothing refuses it.
        t = copy.deepcopy(NOW)
        t["LaunchCondition"] = []
        self.assertEqual(outcome(t, "1.0.2.0"), "beside")


if __name__ == "__main__":
    unittest.main(verbosity=2)
