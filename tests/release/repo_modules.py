"""The repository's own Python modules, loaded by their files.

The release's tests run as scripts from this folder, so this module is found
beside them; the modules it loads live elsewhere in the tree and are loaded
by path, as the scripts that use them run them, without touching sys.path.
"""
import importlib.util
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def load(name, *parts):
    """The module NAME from the file at ROOT/PARTS."""
    found = importlib.util.spec_from_file_location(name, os.path.join(ROOT, *parts))
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    return module
