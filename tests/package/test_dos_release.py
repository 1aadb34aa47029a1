"""The DOS release: the plain ZIP's exact contents, FILE_ID.DIZ,
MORVANTE.TXT as a DOS text file that covers every message of the program
and NEWS's history, the FreeDOS package's layout and LSM entry, and the
floppy image's files and volume serial number; and the floppy image mounted
in DOSBox as A:, running A:\\MORVANTE.COM 1, and the FreeDOS package
unpacked onto C:, running BIN\\MORVANTE.COM 1, each with its line captured."""

import os
import re
import subprocess
import tempfile
import unittest
import zipfile

from morvante import dos_expected as expect
from morvante import dosbox_harness, release_files as rf

FLOPPY_BYTES = 1474560
DOS_FILES = ["FILE_ID.DIZ", "MORVANTE.COM", "MORVANTE.TXT"]
# The FreeDOS package: folders, and the files in them.
FREEDOS_ENTRIES = ["APPINFO/", "APPINFO/MORVANTE.LSM", "BIN/", "BIN/MORVANTE.COM", "DOC/", "DOC/MORVANTE/",
                   "DOC/MORVANTE/MORVANTE.TXT"]
DOS_NAME = re.compile(r"^[A-Z0-9_$~!#%&{}@^'()-]{1,8}(\.[A-Z0-9_$~!#%&{}@^'()-]{1,3})?$")

# Every message MORVANTE.COM can print, as the manual quotes them (n for a
# number): from the builders the DOSBox and host tests hold the program to,
# each without the banner before it and the empty line it begins with.
MESSAGES = [
    expect.USAGE_TEXT,
    expect.OUT_OF_RANGE_TEXT,
    expect.no_port_text("n"),
    expect.stuck_text("n"),
    expect.not_sending_text("n", "n"),
    expect.stopped_sending_text("n", "n"),
    expect.BREAK_BEFORE_OPEN_TEXT,
    expect.interrupted_text("n", 0),
    expect.interrupted_text("n", "n"),
    expect.OLD_PROCESSOR_TEXT,
    expect.NOT_ENOUGH_MEMORY_TEXT,
]
# The manual's example of a run.
RUN_EXAMPLE = b"C:\\>MORVANTE 1\r\n" + expect.sent_text(1)


def setUpModule():
    global COM, TXT, DIZ
    COM = rf.built("MORVANTE.COM")
    TXT = rf.built("doc/MORVANTE.TXT")
    DIZ = rf.built("doc/FILE_ID.DIZ")


def after_banner(text):
    return text[len(expect.BANNER):] if text.startswith(expect.BANNER) else text


def dos_text_lines(text):
    """The lines of a DOS text file: CR LF after each, none inside one, and
    nothing but printable ASCII."""
    assert text.endswith(b"\r\n"), text[-20:]
    lines = text[:-2].split(b"\r\n")
    assert not [n for n, line in enumerate(lines, 1) if b"\r" in line or b"\n" in line], "a CR or LF of its own"
    assert not [n for n, line in enumerate(lines, 1) if re.search(rb"[^\x20-\x7e]", line)], "not printable ASCII"
    return [line.decode("ascii") for line in lines]


def newest_release():
    """NEWS's newest release: (version, date, its groups: name -> item lines)."""
    with open(os.path.join(rf.REPO, "NEWS")) as f:
        lines = f.read().split("\n")
    start = next(n for n, line in enumerate(lines) if re.match(r"^\d[\d.]* \(\d{4}-\d\d-\d\d\)$", line))
    version, date = re.match(r"^(\S+) \((\S+)\)$", lines[start]).groups()
    groups, current = {}, None
    for line in lines[start + 2:]:
        if re.match(r"^\d[\d.]* \(", line):
            break
        if line.endswith(":") and not line.startswith(" "):
            current = groups.setdefault(line[:-1].split(" (")[0], [])
        elif current is not None and line.strip():
            current.append(line)
    return version, date, groups


class Zip(unittest.TestCase):
    def test_holds_exactly_the_program_its_manual_and_file_id_diz_at_its_root(self):
        with zipfile.ZipFile(rf.dos_zip()) as archive:
            self.assertEqual(archive.namelist(), DOS_FILES)
            self.assertEqual(archive.read("MORVANTE.COM"), COM)
            self.assertEqual(archive.read("MORVANTE.TXT"), TXT)
            self.assertEqual(archive.read("FILE_ID.DIZ"), DIZ)

    def test_file_id_diz_is_at_most_10_lines_of_45_characters_naming_the_version(self):
        lines = dos_text_lines(DIZ)
        self.assertLessEqual(len(lines), 10)
        self.assertEqual([line for line in lines if len(line) > 45], [])
        self.assertEqual(lines[0], "MORVANTE %s for MS-DOS" % rf.VERSION)
        self.assertRegex(lines[-2], r"^Copyright 20\d\d(-20\d\d)? the MORVANTE authors\.$")

    def test_the_program_s_banner_carries_the_build_s_version(self):
        # A MORVANTE.COM left over from a build of another version would
        # ship under this one's name.
        self.assertIn(b"*****   MORVANTE ver %s   *****" % rf.VERSION.encode(), COM)


class Manual(unittest.TestCase):
    def test_is_plain_ascii_with_cr_lf_line_ends_and_at_most_80_columns(self):
        lines = dos_text_lines(TXT)
        self.assertEqual([n for n, line in enumerate(lines, 1) if len(line) > 80], [], "lines over 80 columns")

    def test_history_is_news_for_all_platforms_and_dos(self):
        version, date, groups = newest_release()
        text = TXT.decode("ascii").replace("\r\n", "\n")
        history = text[text.index("\nHistory\n-------\n") + 17:text.index("\n\nCopyright\n")].split("\n")
        self.assertEqual(history[0], "%s (%s)" % (version, date))
        items = [line for line in history if line.startswith(("  - ", "    "))]
        expected = groups["All platforms"] + groups["DOS"]
        self.assertEqual([line.strip() for line in items], [line.strip() for line in expected])
        self.assertRegex(text, r"\nCopyright 20\d\d(-20\d\d)? the MORVANTE authors\. All rights reserved\.\n$")

    def test_names_the_version_and_every_errorlevel(self):
        text = TXT.decode("ascii").replace("\r\n", "\n")
        self.assertTrue(text.startswith("MORVANTE %s for MS-DOS\n" % rf.VERSION), text[:40])
        self.assertIn("MORVANTE ver %s" % rf.VERSION, text)
        for level in range(5):
            self.assertRegex(text, r"\n    %d   \S" % level)
        self.assertIn("IF ERRORLEVEL 2 GOTO", text)

    def test_names_every_message_the_program_gives_and_no_other_and_shows_its_output(self):
        section = TXT[TXT.index(b"\r\nMessages\r\n"):TXT.index(b"\r\nHistory\r\n")].split(b"\r\n")[3:]
        # Each entry's message lines stand less than four columns in, what
        # they mean four.
        named = {line for line in section if line.strip() and not line.startswith(b"    ")}
        printed = {line for message in MESSAGES for line in after_banner(message).split(b"\r\n") if line}
        self.assertEqual(named, printed)
        self.assertIn(b"".join(b"    " + line + b"\r\n" for line in RUN_EXAMPLE.split(b"\r\n")[:-1]), TXT)


def mtools(*args):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout


class FreeDosPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(rf.freedos_zip()) as archive:
            cls.names = archive.namelist()
            cls.files = {name: archive.read(name) for name in cls.names if not name.endswith("/")}

    def test_is_laid_out_as_freedos_installs_a_package_with_8_3_upper_case_names(self):
        self.assertEqual(self.names, FREEDOS_ENTRIES)
        self.assertEqual((self.files["BIN/MORVANTE.COM"], self.files["DOC/MORVANTE/MORVANTE.TXT"]), (COM, TXT))
        for archive in (rf.freedos_zip(), rf.dos_zip()):
            with zipfile.ZipFile(archive) as opened:
                for name in opened.namelist():
                    for part in name.rstrip("/").split("/"):
                        self.assertRegex(part, DOS_NAME, "%s in %s" % (name, os.path.basename(archive)))

    def test_its_lsm_entry_has_every_field_with_the_release_s_version_and_date(self):
        version, date, _ = newest_release()
        lines = dos_text_lines(self.files["APPINFO/MORVANTE.LSM"])
        self.assertEqual((lines[0], lines[-1]), ("Begin3", "End"))
        fields = {}
        for line in lines[1:-1]:
            match = re.match(r"^([A-Z][A-Za-z-]*):\s+(\S.*)$", line)
            self.assertTrue(match, "not a field: %r" % line)
            self.assertNotIn(match.group(1), fields, "twice: %s" % match.group(1))
            fields[match.group(1)] = match.group(2)
        self.assertEqual(set(fields), {"Title", "Version", "Entered-date", "Description", "Keywords", "Author",
                                       "Maintained-by", "Primary-site", "Platforms", "Copying-policy"})
        self.assertEqual((fields["Title"], fields["Version"], fields["Entered-date"]), ("MORVANTE", rf.VERSION, date))
        self.assertEqual(version, rf.VERSION)
        self.assertIn("DOS", fields["Platforms"])
        self.assertIn("All rights reserved", fields["Copying-policy"])


class FloppyImage(unittest.TestCase):
    def test_is_a_1_44_mb_disk_holding_the_dos_zip_s_files_with_the_version_as_its_serial(self):
        image = rf.dos_image()
        self.assertEqual(os.path.getsize(image), FLOPPY_BYTES)
        names = mtools("mdir", "-b", "-i", image, "::").decode().split()
        self.assertEqual(sorted(names), ["::/" + name for name in DOS_FILES])
        self.assertEqual(mtools("mtype", "-i", image, "::MORVANTE.COM"), COM)
        self.assertEqual(mtools("mtype", "-i", image, "::MORVANTE.TXT"), TXT)
        self.assertEqual(mtools("mtype", "-i", image, "::FILE_ID.DIZ"), DIZ)
        # Not the clock's: the version's numbers, 0001-0800 for 1.8.
        numbers = [int(part) for part in (rf.VERSION + ".0.0").split(".")[:3]]
        self.assertIn(b"Volume Serial Number is %04X-%02X%02X" % tuple(numbers), mtools("mdir", "-i", image, "::"))


class InDosbox(unittest.TestCase):
    def test_the_program_runs_from_a_and_puts_the_sequence_on_com1(self):
        dosbox_harness.require_dosbox()
        session = dosbox_harness.run_session([r"A:\MORVANTE.COM 1"], {}, serial={1: "capture"},
                                             floppy=rf.dos_image())
        result = session.commands[0]
        self.assertEqual((result.output, result.errorlevel), (expect.sent_text(1), expect.SENT))
        self.assertEqual(session.captures[1].data, expect.SEQUENCE)

    def test_the_freedos_package_unpacked_runs_bin_morvante_com_and_puts_the_sequence_on_com1(self):
        dosbox_harness.require_dosbox()
        folder = tempfile.mkdtemp(prefix="morvante_freedos_")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        with zipfile.ZipFile(rf.freedos_zip()) as archive:
            archive.extractall(folder)
            files = {name.replace("/", "\\"): os.path.join(folder, name) for name in archive.namelist()
                     if not name.endswith("/")}
        session = dosbox_harness.run_session([r"BIN\MORVANTE.COM 1"], files, serial={1: "capture"})
        result = session.commands[0]
        self.assertEqual((result.output, result.errorlevel), (expect.sent_text(1), expect.SENT))
        self.assertEqual(session.captures[1].data, expect.SEQUENCE)
        self.assertEqual(session.files["APPINFO\\MORVANTE.LSM"], self.lsm(folder))

    @staticmethod
    def lsm(folder):
        with open(os.path.join(folder, "APPINFO", "MORVANTE.LSM"), "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
