"""The Windows release: the ZIP's exact contents, README.txt as a Windows
text file that covers every message of the program, and the zipped
morvante.exe run under Wine. The ZIP is made by tools/release.sh in the
package tests' fixture (tests/package)."""

import os
import re
import subprocess
import tempfile
import unittest
import zipfile

from morvante import REPO, release_files as rf
from morvante import windows_harness as w

# Every message morvante.exe can print on standard error, as README.txt
# quotes them (COM5, 9, x and N for a port, a number, an argument and a count).
MESSAGES = [
    "morvante: unrecognized option '--x'",
    "morvante: invalid option -- 'x'",
    "morvante: option '--x' is ambiguous (--xa, --xb)",
    "morvante: missing port",
    "morvante: extra operand 'x'",
    "Try 'morvante --help' for more information.",
    "morvante: invalid port 'x' (1 to 4, or a port name)",
    "morvante: port 9 is out of range (1 to 4, or a port name)",
    "morvante: ports above 4 are given by name: morvante COM9",
    "morvante: cannot open 'COM5':",
    "morvante: '\\\\.\\NUL' is not a serial port",
    "morvante: 'morvante --list' shows the serial ports this system has",
    "morvante: COM5 is not sending:",
    "morvante: COM5 is not sending: output stays queued",
    "morvante: COM5 stopped sending: N bytes not sent",
    "morvante: interrupted before packet 1 of 3: COM5 closed",
    "morvante: interrupted after packet N of 3: COM5 closed",
    "morvante: interrupted\r\n",
    "morvante: no serial ports found",
    "morvante: write error:",
]


def setUpModule():
    global ARCHIVE
    ARCHIVE = rf.path("morvante-%s-windows.zip" % rf.VERSION)


class Zip(w.WineTest):
    def test_holds_exactly_the_program_and_its_readme_at_its_root(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            self.assertEqual(sorted(archive.namelist()), ["README.txt", "morvante.exe"])
            with open(w.program(), "rb") as f:
                self.assertEqual(archive.read("morvante.exe"), f.read())

    def test_readme_is_plain_ascii_with_cr_lf_line_ends_at_most_79_columns_and_names_every_message(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            text = archive.read("README.txt")
        self.assertTrue(text.endswith(b"\r\n"))
        lines = text[:-2].split(b"\r\n")
        self.assertEqual([n for n, line in enumerate(lines, 1) if b"\r" in line or b"\n" in line], [])
        self.assertEqual([n for n, line in enumerate(lines, 1) if len(line) > 79], [])
        self.assertTrue(all(32 <= byte < 127 for line in lines for byte in line))
        words = text.decode("ascii")
        self.assertIn("MORVANTE %s for Windows" % rf.VERSION, words)
        for needed in MESSAGES + ["Device Manager", "%ERRORLEVEL%", "$LASTEXITCODE", "if errorlevel 3", "morvante --list",
                                  "Which port is mine"]:
            self.assertIn(needed, words)

    def test_readme_ends_with_news_for_all_platforms_and_windows_and_the_copyright(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            text = archive.read("README.txt").decode("ascii").replace("\r\n", "\n")
        history = text[text.index("\nHistory\n-------\n") + 17:text.index("\n\nCopyright\n")].split("\n")
        with open(os.path.join(REPO, "NEWS")) as f:
            news = f.read().split("\n")
        start = next(n for n, line in enumerate(news) if re.match(r"^\d[\d.]* \(\d{4}-\d\d-\d\d\)$", line))
        self.assertEqual(history[0], news[start])
        wanted, items = False, []
        for line in news[start + 2:]:
            if re.match(r"^\d[\d.]* \(", line):
                break
            if line.endswith(":") and not line.startswith(" "):
                wanted = line.startswith(("All platforms", "Windows"))
            elif wanted and line.strip():
                items.append(line.strip())
        self.assertEqual([line.strip() for line in history if line.startswith(("  - ", "    "))], items)
        self.assertRegex(text, r"\nCopyright 20\d\d(-20\d\d)? the MORVANTE authors\. All rights reserved\.\n$")

    def test_the_zipped_program_runs_and_gives_its_version(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        with zipfile.ZipFile(ARCHIVE) as archive:
            archive.extract("morvante.exe", folder)
        result = w.wine([os.path.join(folder, "morvante.exe"), "--version"], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"morvante %s\r\n" % rf.VERSION.encode(), b""))


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
