#!/usr/bin/env python3
"""tools/check_layers.py [SOURCE_DIR]

Checks that the program's folders include one another only as
doc/architecture.md allows: its table between "<!-- layers -->" and
"<!-- end of layers -->" names, for each folder, the folders it may include.
The allowed arrows must themselves form no cycle, so no two folders reach
each other, directly or through a third. Also checks that no CMake file
renames the program's entry point with a define.

An include is "folder/..." from the source root, or a bare name that one of
the providers or drivers supplies on the include path (conventions.h,
pc_io.h, com_driver.h): that name belongs to the folder its files are in.
Names found in no folder are generated headers (version.h) and the
system's, and are not counted. Prints every offending include; exit status
0 when there is none, 1 otherwise.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r"^\|\s*`([a-z]+)/`\s*\|\s*(.*?)\s*\|\s*$")
SOURCE_SUFFIXES = (".h", ".cpp", ".s")


def allowed_arrows(architecture):
    """folder -> the set of folders it may include, from the layers table."""
    with open(architecture) as f:
        text = f.read()
    begin, end = "<!-- layers -->", "<!-- end of layers -->"
    if begin not in text or end not in text:
        raise SystemExit("%s: no layers table between %s and %s" % (architecture, begin, end))
    table = text[text.index(begin):text.index(end)]
    arrows = {}
    for line in table.splitlines():
        match = ROW.match(line)
        if match:
            arrows[match.group(1)] = set(re.findall(r"`([a-z]+)/`", match.group(2)))
    if not arrows:
        raise SystemExit("%s: the layers table has no rows" % architecture)
    for folder, targets in arrows.items():
        unknown = targets - set(arrows)
        if unknown:
            raise SystemExit("%s: %s/ may include %s, which the table does not list"
                             % (architecture, folder, ", ".join(sorted(unknown))))
    return arrows


def cycle_in(arrows):
    """A cycle of the allowed arrows as a list of folders, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for target in sorted(arrows[folder] - {folder}):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(arrows):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def program_files(root, folders):
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def owners_by_name(files):
    """Bare file name -> the set of top folders holding a file of that name."""
    owners = {}
    for path in files:
        owners.setdefault(os.path.basename(path), set()).add(path.split(os.sep)[0])
    return owners


def check(root):
    arrows = allowed_arrows(os.path.join(root, "doc", "architecture.md"))
    problems = []
    cycle = cycle_in(arrows)
    if cycle:
        problems.append("doc/architecture.md: the allowed arrows make a cycle: %s" % " -> ".join(cycle))
    files = list(program_files(root, sorted(arrows)))
    owners = owners_by_name(files)
    for path in files:
        folder = path.split(os.sep)[0]
        with open(os.path.join(root, path), errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            if "/" in name:
                first = name.split("/")[0]
                targets = {first} if first in arrows else set()
                if targets and not os.path.isfile(os.path.join(root, name)):
                    problems.append("%s: includes %s, which does not exist" % (path, name))
            else:
                targets = owners.get(name, set())
                if len(targets) > 1:
                    problems.append("%s: includes %s, which %s all hold" % (path, name, ", ".join(sorted(targets))))
            for target in targets:
                if target != folder and target not in arrows[folder]:
                    problems.append("%s: %s/ includes %s from %s/, which doc/architecture.md does not allow"
                                    % (path, folder, name, target))
    for dirpath, dirnames, names in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
        for name in names:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.join(dirpath, name)
                with open(path, errors="replace") as f:
                    if re.search(r"\bmain=", f.read()):
                        problems.append("%s: renames main with a define" % os.path.relpath(path, root))
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("check_layers: every include follows doc/architecture.md's layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
