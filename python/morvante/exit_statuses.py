"""The exit statuses as doc/exit_statuses.txt writes them, for the tools:
what each status means on each build, and the names the sources give them.

The file is read as cmake/exit_statuses.cmake reads it, and as strictly: a
line that is neither a comment, nor blank, nor a status or name line is an
error, so a change of the format fails here too rather than being skipped.
"""

import os
import re

SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "doc",
                      "exit_statuses.txt")
BUILDS = ("dos", "linux", "windows")

STATUS_LINE = re.compile(r"^([0-9]+) ([a-z ]+): (.+)$")
NAME_LINE = re.compile(r"^(EXIT_[A-Z_]+) ([0-9]+): (.+)$")


class FormatError(Exception):
    pass


def read(path=SOURCE):
    """(meanings, names): meanings[build][status] is the status's meaning
    on that build; names[NAME] its status."""
    meanings = {build: {} for build in BUILDS}
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name = NAME_LINE.match(line)
            if name:
                names[name.group(1)] = int(name.group(2))
                continue
            status = STATUS_LINE.match(line)
            if not status:
                raise FormatError("%s:%d: not a status line: %s" % (path, number, line))
            for build in status.group(2).split():
                if build not in meanings:
                    raise FormatError("%s:%d: no build called %s" % (path, number, build))
                meanings[build][int(status.group(1))] = status.group(3)
    return meanings, names


def meanings(build):
    """status -> what it means on build ("dos", "linux" or "windows")."""
    return read()[0][build]
