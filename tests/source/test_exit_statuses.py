"""The exit statuses' generator (python/morvante/exit_statuses.py) on files
of the test's own: a file out of form stops it with the line's number, the
lists wrap at their width and no sooner, and the README table is checked,
refused when stale and written in place by --update. (What it makes from
doc/exit_statuses.txt is held by the tests of the programs' help texts and
manuals, and README.md's table by the test docs_exit_statuses.)"""

import os
import subprocess
import sys
import tempfile
import unittest

from morvante import exit_statuses

GENERATOR = exit_statuses.__file__
HEADING = "# a comment\n\n"


class Scratch(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def file(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path


class Reading(Scratch):
    def test_a_file_out_of_form_is_refused_with_its_line(self):
        cases = [("5 freedos: a build nobody makes", ":4: no build called freedos"),
                 ("2 dos the colon left out", ":4: not a status line"),
                 ("Exit_Sent 0: lower case", ":4: not a status line"),
                 ("0 dos: sent again", ":4: status 0 of dos given twice"),
                 ("EXIT_LOST 7: a status no build has", ":4: EXIT_LOST is status 7, which no build has")]
        for line, problem in cases:
            with self.subTest(line=line):
                path = self.file("exit_statuses.txt", HEADING + "0 dos: sent\n%s\n" % line)
                with self.assertRaisesRegex(exit_statuses.FormatError, problem):
                    exit_statuses.parse(path)

    def test_each_build_keeps_its_statuses_in_the_files_order_and_the_names_theirs(self):
        path = self.file("exit_statuses.txt", HEADING + "EXIT_B 1: b\n1 dos linux: one\n0 dos: zero\n"
                                                        "EXIT_A 0: a\n0 linux windows: nought\n")
        statuses = exit_statuses.parse(path)
        self.assertEqual(statuses.meanings, {"dos": {1: "one", 0: "zero"}, "linux": {1: "one", 0: "nought"},
                                             "windows": {0: "nought"}})
        self.assertEqual(statuses.names, [("EXIT_B", 1, "b"), ("EXIT_A", 0, "a")])
        self.assertEqual(exit_statuses.read(path)[1], {"EXIT_B": 1, "EXIT_A": 0})


class Forms(unittest.TestCase):
    def test_each_form_wraps_only_past_its_width(self):
        # The help form's lines are at most 72 columns, the text form's 76.
        cases = [("help", "a" * 65 + " b", "  0  " + "a" * 65 + " b\n"),
                 ("help", "a" * 65 + " bc", "  0  " + "a" * 65 + "\n     bc\n"),
                 ("text", "a" * 66 + " b", "    0   " + "a" * 66 + " b\n"),
                 ("text", "a" * 66 + " bc", "    0   " + "a" * 66 + "\n        bc\n"),
                 ("man", "the commands were sent", ".TP\n.B 0\nThe commands were sent.\n")]
        for style, meaning, expected in cases:
            with self.subTest(style=style, meaning=meaning):
                statuses = exit_statuses.Statuses({"dos": {0: meaning}, "linux": {}, "windows": {}}, [])
                made = exit_statuses.status_list(statuses, style, "dos")
                self.assertEqual(made, expected)
                self.assertLessEqual(max(len(line) for line in made.splitlines()),
                                     {"help": 72, "text": 76, "man": 80}[style])


def readme_check(path, *options):
    return subprocess.run([sys.executable, GENERATOR, "readme", path] + list(options), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


class Readme(Scratch):
    TABLE = exit_statuses.readme_table(exit_statuses.parse())

    def test_a_stale_table_is_refused_and_update_writes_it_in_place(self):
        before, after = "# Title\n\nText before.\n\n", "\nText after.\n"
        stale = self.TABLE.replace("| 3 |", "| 3 | once |", 1)
        path = self.file("README.md", before + exit_statuses.README_BEGIN + stale + exit_statuses.README_END + after)
        refused = readme_check(path)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("exit status table is not doc/exit_statuses.txt's. It should read:\n" + self.TABLE,
                      refused.stderr)
        self.assertEqual(readme_check(path, "--update").returncode, 0)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), before + exit_statuses.README_BEGIN + self.TABLE + exit_statuses.README_END
                             + after)
        checked = readme_check(path)
        self.assertEqual((checked.returncode, checked.stderr), (0, ""))

    def test_a_readme_without_the_table_is_refused_and_left_alone(self):
        text = "# Title\n" + exit_statuses.README_END + exit_statuses.README_BEGIN
        path = self.file("README.md", text)
        for options in ((), ("--update",)):
            with self.subTest(options=options):
                result = readme_check(path, *options)
                self.assertEqual(result.returncode, 1)
                self.assertIn("has no exit status table", result.stderr)
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), text)


if __name__ == "__main__":
    unittest.main()
