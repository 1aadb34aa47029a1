"""What the documents of the source tree show of the programs: each batch
file and shell script they give tests every status its system has, highest
first where IF ERRORLEVEL takes every level above its own; and README.md's
and NEWS's quotes of the DOS program are its output, from the builders the
DOSBox tests hold the program to. (The manuals' lists of messages and their
examples are checked in their built form: tests/linux/test_manual.py,
tests/package/test_dos_release.py, tests/windows/test_release.py.)"""

import os
import re
import unittest

from morvante import REPO, exit_statuses
from morvante import dos_expected as expect


def document(path):
    with open(os.path.join(REPO, path), encoding="utf-8") as f:
        return f.read()


def dos_lines(text):
    return text.decode("ascii").replace("\r\n", "\n")


class Examples(unittest.TestCase):
    def test_each_batch_file_tests_every_status_highest_first_and_the_script_each_status(self):
        # (document, its build, where the example is: the statuses it tests,
        # in its order)
        cases = [("README.md", "dos", r"^IF ERRORLEVEL (\d+) GOTO", True),
                 ("doc/MORVANTE.TXT.in", "dos", r"^    IF ERRORLEVEL (\d+) GOTO", True),
                 ("platform/win32/README.txt.in", "windows", r"^    if errorlevel (\d+) goto", True),
                 ("doc/morvante.1.in", "linux", r"^    (\d+)\) echo ", False)]
        for path, build, tested, ladder in cases:
            with self.subTest(document=path):
                statuses = sorted(exit_statuses.meanings(build))
                found = [int(status) for status in re.findall(tested, document(path), re.MULTILINE)]
                # A ladder falls through to status 0; a case names each.
                self.assertEqual(found, statuses[:0:-1] if ladder else statuses)

    def test_readme_and_news_quote_the_dos_program_as_it_prints(self):
        readme, news = document("README.md"), document("NEWS")
        self.assertIn("```\nC:\\>MORVANTE 1\n%s```\n" % dos_lines(expect.sent_text(1)), readme)
        self.assertIn('("%s")' % dos_lines(expect.interrupted_text(2, 2)).strip(), readme)
        self.assertIn('"%s"' % dos_lines(expect.BANNER).strip(), news)


if __name__ == "__main__":
    unittest.main()
