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
# quotes them (COM5, 9, x and N for a port, a number, an argument and a
# count; a reason in brackets for any the system gives): from the harness's
# builders, which the tests of the runs hold the program to. The two
# reasons quoted are Windows' own texts, which Wine words otherwise.
MESSAGES = [
    w.unrecognized_option_text("--x"),
    w.invalid_option_text("x"),
    w.MISSING_PORT_TEXT,
    w.extra_operand_text("x"),
    w.invalid_port_text("x"),
    w.out_of_range_text("9", "COM9"),
    w.cannot_open_text("COM5", "The system cannot find the file specified."),
    w.cannot_open_text("COM5", "Access is denied."),
    w.cannot_open_text("\\\\.\\NAME", "(another reason)"),
    w.not_a_port_text("\\\\.\\NUL"),
    w.not_sending_text("COM5", "(reason)"),
    w.not_sending_text("COM5", w.OUTPUT_STAYS_QUEUED),
    w.stopped_sending_text("COM5", "N"),
    w.interrupted_text("COM5", "N"),
    w.interrupted_text("COM5", 0),
    w.BREAK_BEFORE_OPEN_TEXT,
    w.NO_PORTS_TEXT,
    w.write_error_text("(reason)"),
]
# README.txt's examples of a run and of the port list, as the program
# prints them (the list with the names Device Manager gives two ports),
# each line indented by four.
EXAMPLES = [
    w.crlf(b"C:\\> morvante COM5\n") + w.BANNER + w.sent_text("COM5"),
    w.crlf(b"C:\\> morvante --list\n") +
    w.port_line_text("COM1", "Communications Port (COM1)", ["\\Device\\Serial0"]) +
    w.port_line_text("COM5", "USB Serial Port (COM5)", ["\\Device\\VCP0"]),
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

    def test_readme_is_plain_ascii_with_cr_lf_line_ends_at_most_79_columns(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            text = archive.read("README.txt")
        self.assertTrue(text.endswith(b"\r\n"))
        lines = text[:-2].split(b"\r\n")
        self.assertEqual([n for n, line in enumerate(lines, 1) if b"\r" in line or b"\n" in line], [])
        self.assertEqual([n for n, line in enumerate(lines, 1) if len(line) > 79], [])
        self.assertTrue(all(32 <= byte < 127 for line in lines for byte in line))
        words = text.decode("ascii")
        self.assertIn("MORVANTE %s for Windows" % rf.VERSION, words)
        for needed in ["Device Manager", "%ERRORLEVEL%", "$LASTEXITCODE", "if errorlevel 3", "morvante --list",
                       "Which port is mine"]:
            self.assertIn(needed, words)

    def test_readme_names_every_message_the_program_gives_and_no_other_and_shows_its_output(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            text = archive.read("README.txt")
        # Each entry's messages stand two columns in, one a line; what they
        # mean six columns in.
        section = text[text.index(b"\r\nWhen it goes wrong\r\n"):text.index(b"\r\nWhat it does to the port\r\n")]
        named = {line[2:] for line in section.split(b"\r\n") if re.match(rb"^  \S", line)}
        self.assertEqual(named, {line for message in MESSAGES for line in message.split(b"\r\n") if line})
        for example in EXAMPLES:
            self.assertIn(b"".join(b"    " + line + b"\r\n" for line in example.split(b"\r\n")[:-1]), text)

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
