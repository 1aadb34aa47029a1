"""The DOS release: the ZIP's exact contents, MORVANTE.TXT as a DOS text
file that covers every message of the program, and the floppy image's
files; and the floppy image mounted in DOSBox as A:, running
A:\\MORVANTE.COM 1 with its line captured."""

import os
import re
import subprocess
import sys
import unittest
import zipfile

import release_files as rf

sys.path.insert(0, os.path.join(rf.REPO, "tests", "dosbox"))
import dosbox_harness  # noqa: E402
import morvante_expected as expect  # noqa: E402

FLOPPY_BYTES = 1474560

# Every message MORVANTE.COM can print after the banner, as the manual
# quotes them (n for a number).
MESSAGES = [
    "DOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4",
    "   such as 'MORVANTE 1'",
    "COM port out of range, must be 1, 2, 3 or 4",
    "No serial port found at COMn",
    "COMn is not sending: no interrupt on IRQn",
    "COMn stopped sending: n bytes not sent",
    "Interrupted",
    "Interrupted: COMn closed",
    "This program needs an 80386 or later processor.",
    "Not enough memory.",
]


def setUpModule():
    global COM, TXT
    COM = rf.built("MORVANTE.COM")
    TXT = rf.built("doc/MORVANTE.TXT")


class Zip(unittest.TestCase):
    def test_holds_exactly_the_program_and_its_manual_at_its_root(self):
        with zipfile.ZipFile(rf.dos_zip()) as archive:
            self.assertEqual(sorted(archive.namelist()), ["MORVANTE.COM", "MORVANTE.TXT"])
            self.assertEqual(archive.read("MORVANTE.COM"), COM)
            self.assertEqual(archive.read("MORVANTE.TXT"), TXT)

    def test_the_program_s_banner_carries_the_build_s_version(self):
        # A MORVANTE.COM left over from a build of another version would
        # ship under this one's name.
        self.assertIn(b"*****   MORVANTE ver %s   *****" % rf.VERSION.encode(), COM)


class Manual(unittest.TestCase):
    def test_is_plain_ascii_with_cr_lf_line_ends_and_at_most_80_columns(self):
        self.assertTrue(TXT.endswith(b"\r\n"))
        lines = TXT[:-2].split(b"\r\n")
        self.assertEqual([n for n, line in enumerate(lines, 1) if b"\r" in line or b"\n" in line], [],
                         "lines with a CR or LF of their own")
        self.assertEqual([n for n, line in enumerate(lines, 1) if re.search(rb"[^\x20-\x7e]", line)], [],
                         "lines with a byte other than printable ASCII")
        self.assertEqual([n for n, line in enumerate(lines, 1) if len(line) > 80], [], "lines over 80 columns")

    def test_names_the_version_every_errorlevel_and_every_message(self):
        text = TXT.decode("ascii").replace("\r\n", "\n")
        self.assertTrue(text.startswith("MORVANTE %s for MS-DOS\n" % rf.VERSION), text[:40])
        self.assertIn("MORVANTE ver %s" % rf.VERSION, text)
        for level in range(5):
            self.assertRegex(text, r"\n    %d   \S" % level)
        self.assertIn("IF ERRORLEVEL 2 GOTO", text)
        for message in MESSAGES:
            self.assertRegex(text, r"\n%s\n" % re.escape(message), message)


def mtools(*args):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout


class FloppyImage(unittest.TestCase):
    def test_is_a_1_44_mb_disk_holding_the_same_two_files(self):
        image = rf.dos_image()
        self.assertEqual(os.path.getsize(image), FLOPPY_BYTES)
        names = mtools("mdir", "-b", "-i", image, "::").decode().split()
        self.assertEqual(sorted(names), ["::/MORVANTE.COM", "::/MORVANTE.TXT"])
        self.assertEqual(mtools("mtype", "-i", image, "::MORVANTE.COM"), COM)
        self.assertEqual(mtools("mtype", "-i", image, "::MORVANTE.TXT"), TXT)


class FloppyInDosbox(unittest.TestCase):
    def test_the_program_runs_from_a_and_puts_the_sequence_on_com1(self):
        dosbox_harness.require_dosbox()
        session = dosbox_harness.run_session([r"A:\MORVANTE.COM 1"], {}, serial={1: "capture"},
                                             floppy=rf.dos_image())
        result = session.commands[0]
        self.assertEqual((result.output, result.errorlevel), (expect.sent_text(1), expect.SENT))
        self.assertEqual(session.captures[1].data, expect.SEQUENCE)


if __name__ == "__main__":
    unittest.main()
