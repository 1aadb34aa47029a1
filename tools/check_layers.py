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
An include written from the including file's own folder ("../dos/x.h", or
"x/y.h" for a file beside it) is refused: includes are written from the
root. Names found in no folder are generated headers (version.h) and the
system's, and are not counted.

The Python modules are held the same way to the table between
"<!-- python layers -->" and "<!-- end of python layers -->": a module
imports the modules beside it (a script's own folder is on its path) and
the shared package in python/, which ctest and tools/python.sh put on the
path; any other module of the tree it names is one that only an edit of
the path could reach, and is refused. Only python/ may edit sys.path. The
package's modules must not import one another in a cycle.

Prints every offending include and import; exit status 0 when there is
none, 1 otherwise.
"""

import ast
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r"^\|\s*`([a-z]+)/`\s*\|\s*(.*?)\s*\|\s*$")
SOURCE_SUFFIXES = (".h", ".cpp", ".s")
# The folder of the shared Python, the one on every module's path.
PYTHON_HOME = "python"
# The calls on sys.path that change where modules are found.
PATH_EDITS = ("insert", "append", "extend", "remove", "pop", "clear", "__setitem__")


def allowed_arrows(architecture, table="layers"):
    """folder -> the set of folders it may include (or import), from the
    table of that name."""
    with open(architecture) as f:
        text = f.read()
    begin, end = "<!-- %s -->" % table, "<!-- end of %s -->" % table
    if begin not in text or end not in text:
        raise SystemExit("%s: no %s table between %s and %s" % (architecture, table, begin, end))
    table = text[text.index(begin):text.index(end)]
    arrows = {}
    for line in table.splitlines():
        match = ROW.match(line)
        if match:
            arrows[match.group(1)] = set(re.findall(r"`([a-z]+)/`", match.group(2)))
    if not arrows:
        raise SystemExit("%s: the %s table has no rows" % (architecture, table))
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


def relative_include(root, path, name):
    """Whether the include name in path is written from path's own folder
    rather than from the source root."""
    parts = name.split("/")
    if "." in parts or ".." in parts:
        return True
    return os.path.isfile(os.path.join(root, os.path.dirname(path), name)) and \
        not os.path.isfile(os.path.join(root, name))


def check_includes(root, problems):
    arrows = allowed_arrows(os.path.join(root, "doc", "architecture.md"))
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
            if "/" in name and relative_include(root, path, name):
                problems.append("%s: includes %s, written from its own folder, not from the source root"
                                % (path, name))
                continue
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


def python_files(root, folders):
    for folder in folders:
        for dirpath, dirnames, names in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith((".", "__pycache__")))
            for name in sorted(names):
                if name.endswith(".py"):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def is_sys_path(node):
    return (isinstance(node, ast.Attribute) and node.attr == "path" and isinstance(node.value, ast.Name)
            and node.value.id == "sys")


def path_edits(tree):
    """The line numbers at which the module changes sys.path."""
    lines = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute):
            if (node.func.attr in PATH_EDITS and is_sys_path(node.func.value)) or \
                    (node.func.attr == "addsitedir" and isinstance(node.func.value, ast.Name)
                     and node.func.value.id == "site"):
                lines.append(node.lineno)
        elif isinstance(node, (ast.Assign, ast.AugAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            for target in targets:
                if is_sys_path(target) or (isinstance(target, ast.Subscript) and is_sys_path(target.value)):
                    lines.append(node.lineno)
        elif isinstance(node, ast.ImportFrom) and node.module == "sys" and any(a.name == "path" for a in node.names):
            lines.append(node.lineno)
    return lines


def imported_names(tree):
    """(line, module name, level) of every import in the module, the names
    a "from PACKAGE import a, b" takes from the package among them
    (PACKAGE.a, PACKAGE.b), since they may be its modules."""
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found += [(node.lineno, alias.name, 0) for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            module = node.module or ""
            found.append((node.lineno, module, node.level))
            found += [(node.lineno, (module + "." if module else "") + alias.name, node.level)
                      for alias in node.names if alias.name != "*"]
    return found


def module_file(folder, dotted):
    """The file of module dotted found from folder, or None."""
    base = os.path.join(folder, *dotted.split("."))
    for candidate in (base + ".py", os.path.join(base, "__init__.py")):
        if os.path.isfile(candidate):
            return candidate
    return None


def check_imports(root, problems):
    arrows = allowed_arrows(os.path.join(root, "doc", "architecture.md"), "python layers")
    cycle = cycle_in(arrows)
    if cycle:
        problems.append("doc/architecture.md: the allowed Python arrows make a cycle: %s" % " -> ".join(cycle))
    if PYTHON_HOME not in arrows:
        problems.append("doc/architecture.md: the python layers table has no row for %s/" % PYTHON_HOME)
        return
    home = os.path.join(root, PYTHON_HOME)
    files = list(python_files(root, sorted(arrows)))
    # Bare module name -> the folders of the tree that hold a module of that name.
    owners = {}
    for path in files:
        owners.setdefault(os.path.splitext(os.path.basename(path))[0], set()).add(os.path.dirname(path))
    package_imports = {}  # a module of the shared package -> the package's modules it imports
    for path in files:
        folder = path.split(os.sep)[0]
        with open(os.path.join(root, path), encoding="utf-8") as f:
            try:
                tree = ast.parse(f.read(), path)
            except SyntaxError as error:
                problems.append("%s: %s" % (path, error))
                continue
        if folder != PYTHON_HOME:
            for line in path_edits(tree):
                problems.append("%s:%d: edits sys.path, which only %s/ may do" % (path, line, PYTHON_HOME))
        own = os.path.join(root, os.path.dirname(path))
        seen = set()
        for line, name, level in imported_names(tree):
            if level or not name:
                continue  # relative: within the module's own package
            top = name.split(".")[0]
            if folder != PYTHON_HOME:
                if (line, top) in seen:
                    continue  # "from PACKAGE import a, b" is judged once
                seen.add((line, top))
            if folder == PYTHON_HOME:
                found = module_file(home, name)
                if found:
                    package_imports.setdefault(path, set()).add(os.path.relpath(found, root))
                elif module_file(own, top) and own != home:
                    problems.append("%s:%d: imports %s from beside it, not by its name in the package"
                                    % (path, line, top))
                continue
            if module_file(own, top):
                continue  # beside it: its own folder
            if module_file(home, top):
                if PYTHON_HOME not in arrows[folder]:
                    problems.append("%s:%d: %s/ imports %s from %s/, which doc/architecture.md does not allow"
                                    % (path, line, folder, name, PYTHON_HOME))
                continue
            elsewhere = sorted(owners.get(top, ()))
            if elsewhere:
                problems.append("%s:%d: imports %s from %s/, which is not on its path" % (path, line, top, elsewhere[0]))
    cycle = cycle_in({module: {m for m in imports if m != module} for module, imports in package_imports.items()}
                     | {m: set() for imports in package_imports.values() for m in imports if m not in package_imports})
    if cycle:
        problems.append("%s/: its modules import one another in a cycle: %s" % (PYTHON_HOME, " -> ".join(cycle)))


def check(root):
    problems = []
    check_includes(root, problems)
    check_imports(root, problems)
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
    print("check_layers: every include and import follows doc/architecture.md's layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
