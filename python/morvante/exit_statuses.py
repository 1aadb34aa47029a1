"""The exit statuses as doc/exit_statuses.txt writes them, and everything
made from that file: what each status means on each build and the names
the sources give them, for the tools (read, meanings); and for the build,
which runs this file (cmake/exit_statuses.cmake):

    exit_statuses.py sources DIR
        DIR/exit_statuses.h (the enum ExitStatus, and EXIT_STATUSES_DOS,
        _LINUX and _WINDOWS as C strings in the help form) and
        DIR/exit_statuses.inc (the names for the DOS start-up's .include),
        each written only when its text changes
    exit_statuses.py list STYLE BUILD
        the statuses of BUILD (dos, linux, windows) in STYLE, on standard
        output: help "  N  meaning" wrapped at 72 columns (the --help
        texts), text "    N   meaning" wrapped at 76 (MORVANTE.TXT,
        README.txt), man a .TP paragraph each (the manual page)
    exit_statuses.py readme README [--update]
        checks that README's table (between the lines
        "<!-- exit statuses -->" and "<!-- end of exit statuses -->"), a
        row for each status and a column for each build, is the one this
        file makes, and with --update writes it there

The file is read strictly: a line that is neither a comment, nor blank,
nor a status or name line, a build nobody makes, a status given twice for
one build and a name whose status no build has are errors, which stop the
build with the line's number.
"""

import os
import re
import sys

SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "doc",
                      "exit_statuses.txt")
BUILDS = ("dos", "linux", "windows")

STATUS_LINE = re.compile(r"^([0-9]+) ([a-z ]+): (.+)$")
NAME_LINE = re.compile(r"^(EXIT_[A-Z_]+) ([0-9]+): (.+)$")

README_BEGIN = "<!-- exit statuses -->\n"
README_END = "<!-- end of exit statuses -->\n"
# What the generated files say of where they come from.
MADE_BY = "Made by cmake/exit_statuses.cmake from doc/exit_statuses.txt"


class FormatError(Exception):
    pass


class Statuses:
    """What the file holds. meanings[build] maps each status of that build
    to its meaning, in the file's order; names lists (NAME, status,
    outcome) in the file's order."""

    def __init__(self, meanings, names):
        self.meanings = meanings
        self.names = names


def parse(path=SOURCE):
    meanings = {build: {} for build in BUILDS}
    names = []
    name_lines = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name = NAME_LINE.match(line)
            if name:
                names.append((name.group(1), int(name.group(2)), name.group(3)))
                name_lines[name.group(1)] = number
                continue
            status = STATUS_LINE.match(line)
            if not status:
                raise FormatError("%s:%d: not a status line: %s" % (path, number, line))
            for build in status.group(2).split():
                if build not in meanings:
                    raise FormatError("%s:%d: no build called %s" % (path, number, build))
                if int(status.group(1)) in meanings[build]:
                    raise FormatError("%s:%d: status %s of %s given twice" % (path, number, status.group(1), build))
                meanings[build][int(status.group(1))] = status.group(3)
    for name, status, _ in names:
        if not any(status in meanings[build] for build in BUILDS):
            raise FormatError("%s:%d: %s is status %d, which no build has" % (path, name_lines[name], name, status))
    return Statuses(meanings, names)


def read(path=SOURCE):
    """(meanings, names): meanings[build][status] is the status's meaning
    on that build; names[NAME] its status."""
    statuses = parse(path)
    return statuses.meanings, {name: status for name, status, _ in statuses.names}


def meanings(build):
    """status -> what it means on build ("dos", "linux" or "windows")."""
    return read()[0][build]


# --- the forms the texts show them in ------------------------------------------

def wrap(text, width, first, indent):
    """text in lines of at most width columns (a word longer than that on a
    line of its own), the first beginning with first, the rest with
    indent; each line ends with a line feed."""
    lines = []
    line = first
    has_words = False
    for word in [w for w in text.split(" ") if w]:
        if has_words and len(line + " " + word) > width:
            lines.append(line)
            line = indent + word
        elif has_words:
            line += " " + word
        else:
            line += word
        has_words = True
    return "".join(row + "\n" for row in lines + [line])


def status_list(statuses, style, build):
    """The statuses of build in style: "help", "text" or "man"."""
    out = ""
    for status, meaning in statuses.meanings[build].items():
        if style == "help":
            out += wrap(meaning, 72, "  %d  " % status, "     ")
        elif style == "text":
            out += wrap(meaning, 76, "    %d   " % status, "        ")
        elif style == "man":
            out += ".TP\n.B %d\n%s%s.\n" % (status, meaning[:1].upper(), meaning[1:])
        else:
            raise ValueError("no exit status style %s" % style)
    return out


def readme_table(statuses):
    """README.md's table: a row for each status any build has, in order, a
    column for each build."""
    table = "| Status | DOS (`IF ERRORLEVEL`) | Linux (`$?`) | Windows (`%ERRORLEVEL%`) |\n|---:|---|---|---|\n"
    for status in sorted({s for build in BUILDS for s in statuses.meanings[build]}):
        table += "| %d |%s\n" % (status, "".join(" %s |" % statuses.meanings[build].get(status, "-")
                                               for build in BUILDS))
    return table


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def header(statuses):
    """exit_statuses.h: the enum ExitStatus and the help texts' lists."""
    text = ("// %s: the exit\n// statuses by their names, and as the --help texts list them.\n" % MADE_BY +
            "#ifndef MORVANTE_EXIT_STATUSES_H\n#define MORVANTE_EXIT_STATUSES_H\n"
            "\n// The statuses by the names the sources give them.\nenum ExitStatus {\n")
    text += "".join("    %s = %d,  // %s\n" % name for name in statuses.names)
    text += "};\n"
    for build in BUILDS:
        text += "\n#define EXIT_STATUSES_%s %s\n" % (build.upper(), c_string(status_list(statuses, "help", build)))
    return text + "\n#endif\n"


def assembly(statuses):
    """exit_statuses.inc: the names for the assembler."""
    return ("# %s: the exit\n# statuses by the names the sources give them.\n" % MADE_BY +
            "".join("    .set %s, %d\n" % (name, status) for name, status, _ in statuses.names))


def write_if_changed(path, text):
    """Writes text to path unless path holds it already, so that what
    depends on an unchanged file is not made again."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def check_readme(statuses, path, update=False):
    """None when README's table is this file's (after writing it, with
    update); otherwise what is wrong."""
    with open(path, encoding="utf-8", newline="") as f:
        readme = f.read()
    begin, end = readme.find(README_BEGIN), readme.find(README_END)
    if begin < 0 or end < begin:
        return "%s has no exit status table between %s and %s" % (path, README_BEGIN.strip(), README_END.strip())
    begin += len(README_BEGIN)
    table = readme_table(statuses)
    if readme[begin:end] == table:
        return None
    if update:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(readme[:begin] + table + readme[end:])
        print("%s: exit status table written from doc/exit_statuses.txt" % path)
        return None
    return ("%s's exit status table is not doc/exit_statuses.txt's. It should read:\n%s"
            "(python3 python/morvante/exit_statuses.py readme %s --update writes it)" % (path, table, path))


def main(argv):
    try:
        statuses = parse()
        if len(argv) == 3 and argv[1] == "sources":
            write_if_changed(os.path.join(argv[2], "exit_statuses.h"), header(statuses))
            write_if_changed(os.path.join(argv[2], "exit_statuses.inc"), assembly(statuses))
        elif len(argv) == 4 and argv[1] == "list" and argv[3] in BUILDS:
            sys.stdout.write(status_list(statuses, argv[2], argv[3]))
        elif len(argv) in (3, 4) and argv[1] == "readme" and argv[3:] in ([], ["--update"]):
            problem = check_readme(statuses, argv[2], update=argv[3:] == ["--update"])
            if problem:
                sys.stderr.write(problem + "\n")
                return 1
        else:
            sys.stderr.write(__doc__[__doc__.index("    exit_statuses.py"):__doc__.index("The file is read")])
            return 2
    except (FormatError, ValueError) as error:
        sys.stderr.write("%s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
