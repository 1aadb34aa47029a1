"""The program's version as the build made it, for the tests' expected texts.

ctest passes CMake's project version in MORVANTE_VERSION; a test run by hand
reads it from the build tree's generated version.h (MORVANTE_BUILD_DIR, else
build/ beside the sources).
"""

import os
import re

from morvante import REPO


def version():
    given = os.environ.get("MORVANTE_VERSION")
    if given:
        return given
    build = os.environ.get("MORVANTE_BUILD_DIR") or os.path.join(REPO, "build")
    header = os.path.join(build, "generated", "version.h")
    try:
        with open(header) as f:
            found = re.search(r'#define MORVANTE_VERSION "([^"]+)"', f.read())
    except OSError:
        found = None
    if not found:
        raise SystemExit("no version: set MORVANTE_VERSION or build the tree (%s)" % header)
    return found.group(1)
