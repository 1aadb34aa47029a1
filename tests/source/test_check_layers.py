"""tools/check_layers.py on small made-up trees: a tree that keeps its
layers passes, and each way of breaking them (an include written from its
own folder, an include or an import against the tables, a module reached
through an edit of sys.path, a cycle) is named and fails the check."""

import os
import subprocess
import sys
import tempfile
import unittest

from morvante import REPO

CHECKER = os.path.join(REPO, "tools", "check_layers.py")

ARCHITECTURE = """\
<!-- layers -->
| Folder | May include |
|---|---|
| `app/` | `platform/` |
| `platform/` | nothing |
<!-- end of layers -->

<!-- python layers -->
| Folder | May import |
|---|---|
| `tools/` | `python/` |
| `tests/` | `python/` |
| `cmake/` | nothing |
| `python/` | nothing |
<!-- end of python layers -->
"""

# A tree that keeps its layers: each kind of include and import allowed.
TREE = {
    "doc/architecture.md": ARCHITECTURE,
    "app/main.cpp": '#include "platform/os.h"\n#include "conventions.h"\n',
    "platform/os.h": "",
    "platform/dos/conventions.h": "",
    "platform/sim/conventions.h": '#include "platform/dos/conventions.h"\n',
    "python/morvante/__init__.py": "REPO = '.'\n",
    "python/morvante/facts.py": "import os\n",
    "python/morvante/harness.py": "from morvante import REPO, facts\nfrom . import facts as again\n",
    "python/morvante/paths.py": "import sys\nsys.path.append('/usr/lib/python3/dist-packages')\n",
    "tests/linux/test_run.py": "import unittest\nfrom morvante import harness as h\nimport cases\n",
    "tests/linux/cases.py": "from morvante.facts import os\n",
    "tools/bench.py": "import bench_common\nfrom morvante import facts\n",
    "tools/bench_common.py": "import xml.etree.ElementTree\n",
    "cmake/news.py": "import re\n",
}

# name: (files changed or added, a line the check must print)
BROKEN = {
    "a relative include": ({"platform/sim/conventions.h": '#include "../dos/conventions.h"\n'},
                           "platform/sim/conventions.h: includes ../dos/conventions.h, written from its own folder"),
    "an include from the including folder": ({"platform/pc.h": '#include "dos/conventions.h"\n'},
                                             "platform/pc.h: includes dos/conventions.h, written from its own folder"),
    "an include against the table": ({"platform/os.h": '#include "app/main.h"\n', "app/main.h": ""},
                                     "platform/os.h: platform/ includes app/main.h from app/"),
    "a test importing a tool": ({"tests/linux/test_run.py": "import bench_common\n"},
                                "tests/linux/test_run.py:1: imports bench_common from tools/, which is not on its path"),
    "a tool importing a test's module": ({"tools/bench.py": "from cases import x\n"},
                                         "tools/bench.py:1: imports cases from tests/linux/, which is not on its path"),
    "a test inserting into sys.path": ({"tests/linux/test_run.py": "import sys\nsys.path.insert(0, 'tools')\n"},
                                       "tests/linux/test_run.py:2: edits sys.path, which only python/ may do"),
    "a tool setting sys.path": ({"tools/bench.py": "import sys\nsys.path = ['tests']\n"},
                                "tools/bench.py:2: edits sys.path, which only python/ may do"),
    "a folder the table keeps from the package": ({"cmake/news.py": "from morvante import facts\n"},
                                                  "cmake/news.py:1: cmake/ imports morvante from python/"),
    "a package module importing a sibling by its bare name": (
        {"python/morvante/harness.py": "import facts\n"},
        "python/morvante/harness.py:1: imports facts from beside it, not by its name in the package"),
    "package modules in a cycle": (
        {"python/morvante/facts.py": "from morvante import harness\n"},
        "python/: its modules import one another in a cycle: python/morvante/facts.py -> "
        "python/morvante/harness.py -> python/morvante/facts.py"),
    "a cycle in the table": ({"doc/architecture.md": ARCHITECTURE.replace("| `python/` | nothing |",
                                                                         "| `python/` | `tests/` |")},
                             "doc/architecture.md: the allowed Python arrows make a cycle"),
}


def check(changes):
    """(status, output) of the checker on TREE with changes."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in dict(TREE, **changes).items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], stdout=subprocess.PIPE, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        self.assertEqual(check({}), (0, "check_layers: every include and import follows doc/architecture.md's "
                                        "layers\n"))

    def test_each_broken_layer_is_named_and_fails(self):
        for name, (changes, problem) in BROKEN.items():
            with self.subTest(name):
                status, output = check(changes)
                self.assertEqual(status, 1, output)
                self.assertIn(problem, output)


if __name__ == "__main__":
    unittest.main()
