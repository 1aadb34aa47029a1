"""morvante's command line on Linux: --help, --version, unknown options,
and the usage and range errors, with what each puts on standard output and
on standard error. None of these opens a port.

The version is the build's (CMake's project version, by linux_harness)."""

import unittest

import linux_harness as h
from linux_harness import BANNER, OUT_OF_RANGE_TEXT, USAGE_TEXT

VERSION = h.VERSION
HELP = object()  # stands for the text of "morvante --help"


class Options(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.help = h.run(["--help"])

    def test_help_is_a_usage_text_for_linux_on_stdout_alone(self):
        self.assertEqual((self.help.status, self.help.stderr), (0, b""))
        text = self.help.stdout.decode("ascii")
        self.assertTrue(text.startswith("usage: morvante PORT\n"), text)
        self.assertNotIn("MORVANTE ver", text)
        self.assertNotIn("DOS cmd format", text)
        for needed in ("/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB0", "--version", "-h, --help", "dialout"):
            self.assertIn(needed, text)
        # Each exit status, at the start of a line of the status list.
        for status in range(4):
            self.assertRegex(text, r"\n  %d  \S" % status)
        self.assertEqual([line for line in text.splitlines() if len(line) > 79], [])

    def test_each_command_line_gives_its_status_stdout_and_stderr(self):
        cases = [
            # Asking: no banner, status 0; the first option decides, wherever it stands.
            (["--help"], 0, HELP, b""),
            (["-h"], 0, HELP, b""),
            (["1", "--help"], 0, HELP, b""),
            (["--help", "--bogus"], 0, HELP, b""),
            (["--version"], 0, b"morvante %s\n" % VERSION.encode(), b""),
            (["-1", "--version", "x"], 0, b"morvante %s\n" % VERSION.encode(), b""),
            # An unknown option: the banner, then the usage error on stderr.
            (["--bogus"], 1, BANNER, USAGE_TEXT),
            (["--bogus", "--help"], 1, BANNER, USAGE_TEXT),
            (["-x"], 1, BANNER, USAGE_TEXT),
            (["--HELP"], 1, BANNER, USAGE_TEXT),
            (["-help"], 1, BANNER, USAGE_TEXT),
            (["--help=1"], 1, BANNER, USAGE_TEXT),
            (["1", "-v"], 1, BANNER, USAGE_TEXT),
            # The argument count, and an argument with no number at its start.
            ([], 1, BANNER, USAGE_TEXT),
            (["1", "2", "3"], 1, BANNER, USAGE_TEXT),
            (["ttyUSB0"], 1, BANNER, USAGE_TEXT),
            (["COM1"], 1, BANNER, USAGE_TEXT),
            (["-"], 1, BANNER, USAGE_TEXT),
            (["--"], 1, BANNER, USAGE_TEXT),
            (["--5"], 1, BANNER, USAGE_TEXT),
            # A dash and a digit is a number, read as today.
            (["-1"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["-4"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["0"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["5"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["0x2"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["32767", "ignored"], 1, BANNER, OUT_OF_RANGE_TEXT),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = h.run(args)
                expected_stdout = self.help.stdout if stdout is HELP else stdout
                self.assertEqual((result.status, result.stdout, result.stderr), (status, expected_stdout, stderr))


if __name__ == "__main__":
    unittest.main()
