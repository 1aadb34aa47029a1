"""doc/exit_statuses.txt as the tools read it (tools/exit_statuses.py) and
as the build made it into the program's names and help lists
(cmake/exit_statuses.cmake): two readers of one file, which must agree.

MORVANTE_GENERATED: the build's folder of generated files.
"""

import ast
import os
import re
import tempfile
import unittest

from morvante import exit_statuses

GENERATED = os.environ["MORVANTE_GENERATED"]


def generated(name):
    with open(os.path.join(GENERATED, name), encoding="utf-8") as f:
        return f.read()


def help_list(header, build):
    """status -> meaning, from the header's help list for build, its
    wrapped lines joined again."""
    literal = re.search(r"^#define EXIT_STATUSES_%s (\".*\")$" % build.upper(), header, re.M).group(1)
    meanings = {}
    for line in ast.literal_eval(literal).splitlines():
        first = re.match(r"^  ([0-9]+)  (.*)$", line)
        if first:
            status = int(first.group(1))
            meanings[status] = first.group(2)
        else:
            meanings[status] += " " + line.strip()
    return meanings


class ToolsAndBuildReadOneFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.meanings, cls.names = exit_statuses.read()
        cls.header = generated("exit_statuses.h")

    def test_the_program_and_the_start_up_have_the_names_the_tools_read(self):
        in_enum = {name: int(n) for name, n in re.findall(r"^    (EXIT_[A-Z_]+) = ([0-9]+),", self.header, re.M)}
        in_assembly = {name: int(n)
                       for name, n in re.findall(r"^    \.set (EXIT_[A-Z_]+), ([0-9]+)$",
                                                 generated("exit_statuses.inc"), re.M)}
        self.assertEqual(in_enum, self.names)
        self.assertEqual(in_assembly, self.names)

    def test_each_build_lists_the_statuses_and_meanings_the_tools_read(self):
        for build in exit_statuses.BUILDS:
            with self.subTest(build=build):
                self.assertEqual(help_list(self.header, build), self.meanings[build])

    def test_a_line_of_no_known_form_is_refused(self):
        for line in ("5 freedos: a build nobody makes", "2 dos the colon left out", "Exit_Sent 0: lower case"):
            with self.subTest(line=line), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "exit_statuses.txt")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("# a comment\n\n0 dos: sent\n%s\n" % line)
                with self.assertRaises(exit_statuses.FormatError):
                    exit_statuses.read(path)


if __name__ == "__main__":
    unittest.main()
