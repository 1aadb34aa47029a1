"""Reads NEWS, the project's one changelog, and writes what the build makes
from it. CMake runs it (cmake/release.cmake, doc/CMakeLists.txt):

    news.py facts NEWS
        the newest release's version and date and the years of the oldest
        and the newest release, as a CMake list: 1.8;2026-12-24;2026;2026
    news.py history NEWS GROUP...
        the releases as a history section of a text manual, each with its
        summary and the items of the groups named ("All platforms", "DOS")
    news.py debian NEWS PACKAGE MAINTAINER OUT
        the Debian changelog, every release and every group, into OUT

NEWS holds, after a free text at its top, one section per release, newest
first:

    1.8 (2026-12-24)
    ----------------
    A summary, one paragraph.

    Group name (anything after a space or an opening parenthesis is left
    out where a group is picked by name):
    - An item, continued on lines
      indented by two spaces.

Lines are at most 72 columns and keep their breaks in what is made from
them, which indents them by at most six more. A NEWS that breaks this form
stops the build with its line number."""

import datetime
import re
import sys

HEADING = re.compile(r"^(\d+(?:\.\d+)*) \((\d{4}-\d{2}-\d{2})\)$")
WIDTH = 72


class Release:
    def __init__(self, version, date):
        self.version = version
        self.date = date
        self.summary = []  # its lines
        self.groups = []   # (name, [item]), an item a list of its lines


def fail(path, number, message):
    sys.exit("%s:%d: %s" % (path, number, message))


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def parse(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    releases = []
    current = None
    item = None  # the list of lines of the item being read
    for number, line in enumerate(lines, 1):
        if line != line.rstrip():
            fail(path, number, "trailing white space")
        if len(line) > WIDTH:
            fail(path, number, "longer than %d columns" % WIDTH)
        heading = HEADING.match(line)
        if heading:
            underline = lines[number] if number < len(lines) else ""
            if underline != "-" * len(line):
                fail(path, number + 1, "a release heading is underlined with as many dashes as it is long")
            version, date = heading.groups()
            try:
                datetime.date.fromisoformat(date)
            except ValueError:
                fail(path, number, "no such date: %s" % date)
            if releases and version_key(version) >= version_key(releases[-1].version):
                fail(path, number, "%s is not older than %s above it: newest first" % (version, releases[-1].version))
            if releases and date > releases[-1].date:
                fail(path, number, "%s is dated after %s above it" % (version, releases[-1].version))
            current = Release(version, date)
            releases.append(current)
            item = None
            continue
        if current is None or line == "" or (line and set(line) == {"-"}):
            item = None
            continue
        if line.startswith("- "):
            if not current.groups:
                fail(path, number, "an item before its group's name")
            item = [line[2:]]
            current.groups[-1][1].append(item)
        elif line.startswith("  "):
            if item is None:
                fail(path, number, "an indented line that continues no item")
            item.append(line.strip())
        elif line.endswith(":"):
            current.groups.append((line[:-1], []))
            item = None
        elif current.groups:
            fail(path, number, "text after the groups began: an item starts with '- '")
        else:
            current.summary.append(line)
            item = None
    if not releases:
        fail(path, len(lines), "no release heading such as '1.8 (2026-12-24)'")
    return releases


def group_key(name):
    """The group's name up to its first space or parenthesis: "DOS" for
    "DOS (MORVANTE.COM)"; "All platforms" stays whole."""
    return name if name == "All platforms" else re.split(r"[ (]", name, 1)[0]


def indent(lines, first, rest):
    return [(first if n == 0 else rest) + line for n, line in enumerate(lines)]


def history(releases, groups):
    out = []
    for release in releases:
        if out:
            out.append("")
        out.append("%s (%s)" % (release.version, release.date))
        out += indent(release.summary, "  ", "  ")
        for name, items in release.groups:
            if group_key(name) in groups:
                for item in items:
                    out += indent(item, "  - ", "    ")
    return "\n".join(out)


def debian_date(date):
    # Debian's changelog wants an RFC 5322 date, in English whatever the
    # locale: the release's day at midnight UTC.
    day = datetime.date.fromisoformat(date)
    weekday = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")[day.weekday()]
    month = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")[day.month - 1]
    return "%s, %02d %s %04d 00:00:00 +0000" % (weekday, day.day, month, day.year)


def debian(releases, package, maintainer):
    out = []
    for release in releases:
        out.append("%s (%s) unstable; urgency=medium" % (package, release.version))
        out.append("")
        out += indent(release.summary, "  * ", "    ")
        for name, items in release.groups:
            out.append("  * %s:" % name)
            for item in items:
                out += indent(item, "    - ", "      ")
        out.append("")
        out.append(" -- %s  %s" % (maintainer, debian_date(release.date)))
        out.append("")
    return "\n".join(out[:-1]) + "\n"


def main(argv):
    if len(argv) >= 3 and argv[1] == "facts":
        releases = parse(argv[2])
        print("%s;%s;%s;%s" % (releases[0].version, releases[0].date, releases[-1].date[:4], releases[0].date[:4]),
              end="")
    elif len(argv) >= 4 and argv[1] == "history":
        print(history(parse(argv[2]), argv[3:]), end="")
    elif len(argv) == 6 and argv[1] == "debian":
        text = debian(parse(argv[2]), argv[3], argv[4])
        with open(argv[5], "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
