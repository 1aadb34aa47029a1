"""Modules of Debian's python3-* packages (python3-pefile) for any python3.

Debian installs them in its own module folder, which a python3 other than
Debian's (a virtual environment, pyenv) does not search; there they are
looked for in that folder too, after the interpreter's own. This is the
one module of the tree that changes where modules are found.
"""

import importlib
import sys

FOLDER = "/usr/lib/python3/dist-packages"


def import_module(name):
    """The module name, from the interpreter's own folders or else Debian's;
    None where neither has it."""
    try:
        return importlib.import_module(name)
    except ImportError:
        pass
    if FOLDER not in sys.path:
        sys.path.append(FOLDER)
    try:
        return importlib.import_module(name)
    except ImportError:
        return None
