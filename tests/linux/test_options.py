"""morvante's command line on Linux: --help, --version, "--", unknown
options, the usage errors and the port errors, with what each puts on
standard output and on standard error, byte for byte; and a text asked for
that cannot be written. None of these opens a port: where a port operand is
needed, /dev/null stands in, which the program refuses as no serial port."""

import errno
import os
import subprocess
import unittest

from morvante import linux_harness as h
from morvante.linux_harness import HELP_TEXT, VERSION_TEXT, invalid_port_text, usage_error_text

NOT_A_PORT = h.not_a_port_text("/dev/null")


class Options(unittest.TestCase):
    def test_each_command_line_gives_its_status_stdout_and_stderr(self):
        cases = [
            # Asking: no banner, status 0; the first option decides, wherever it stands.
            (["--help"], 0, HELP_TEXT, b""),
            (["-h"], 0, HELP_TEXT, b""),
            (["1", "--help"], 0, HELP_TEXT, b""),
            (["--help", "--bogus"], 0, HELP_TEXT, b""),
            (["-h", "--"], 0, HELP_TEXT, b""),
            (["--version"], 0, VERSION_TEXT, b""),
            (["-1", "--version", "x"], 0, VERSION_TEXT, b""),
            # --list takes no operand, wherever it stands; the list is not made.
            (["--list", "x"], 1, b"", usage_error_text(b"extra operand 'x'")),
            (["/dev/null", "-l"], 1, b"", usage_error_text(b"extra operand '/dev/null'")),
            (["-l", "--", "x", "y"], 1, b"", usage_error_text(b"extra operand 'x'")),
            (["--list", "--help"], 0, None, b""),
            # "--" ends the options; a second "--" is an operand.
            (["--", "--help"], 1, b"", invalid_port_text("--help")),
            (["--", "/dev/null"], 2, b"", NOT_A_PORT),
            (["/dev/null", "--", "-x"], 2, b"", NOT_A_PORT),
            (["--", "--"], 1, b"", invalid_port_text("--")),
            (["--", "-1"], 1, b"", h.out_of_range_text("-1")),
            # An unknown option, as GNU tools name it: a letter, or a word.
            (["--bogus"], 1, b"", usage_error_text(b"unrecognized option '--bogus'")),
            (["--bogus", "--help"], 1, b"", usage_error_text(b"unrecognized option '--bogus'")),
            (["--HELP"], 1, b"", usage_error_text(b"unrecognized option '--HELP'")),
            (["-help"], 1, b"", usage_error_text(b"unrecognized option '-help'")),
            (["--help=1"], 1, b"", usage_error_text(b"unrecognized option '--help=1'")),
            (["-x"], 1, b"", usage_error_text(b"invalid option -- 'x'")),
            (["1", "-v"], 1, b"", usage_error_text(b"invalid option -- 'v'")),
            # The first and last letters of both ranges, after a port.
            (["/dev/null", "-A"], 1, b"", usage_error_text(b"invalid option -- 'A'")),
            (["/dev/null", "-Z"], 1, b"", usage_error_text(b"invalid option -- 'Z'")),
            (["/dev/null", "-a"], 1, b"", usage_error_text(b"invalid option -- 'a'")),
            (["/dev/null", "-z"], 1, b"", usage_error_text(b"invalid option -- 'z'")),
            # The argument count.
            ([], 1, b"", usage_error_text(b"missing port")),
            (["1", "2", "3"], 1, b"", usage_error_text(b"extra operand '3'")),
            (["1", "2", "x", "4"], 1, b"", usage_error_text(b"extra operand 'x'")),
            # No number at its start and no path: no port at all.
            (["ttyUSB0"], 1, b"", invalid_port_text("ttyUSB0")),
            (["COM1"], 1, b"", invalid_port_text("COM1")),
            (["-"], 1, b"", invalid_port_text("-")),
            (["--5"], 1, b"", invalid_port_text("--5")),
            ([""], 1, b"", invalid_port_text("")),
            # A number is read as on DOS, and named as the user gave it.
            (["-1"], 1, b"", h.out_of_range_text("-1")),
            (["0"], 1, b"", h.out_of_range_text("0")),
            (["5"], 1, b"", h.out_of_range_text("5")),
            (["0x2"], 1, b"", h.out_of_range_text("0x2")),
            (["32767", "ignored"], 1, b"", h.out_of_range_text("32767")),
        ]
        listing = h.run(["--list"])
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = h.run(args)
                if stdout is None:  # the list, as --list alone gives it here
                    status, stdout, stderr = listing.status, listing.stdout, listing.stderr
                self.assertEqual((result.status, result.stdout, result.stderr), (status, stdout, stderr))


def run_into(args, stdout):
    return subprocess.run(list(h.EMULATOR) + [h.morvante()] + args, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=10)


class UnwrittenAnswers(unittest.TestCase):
    def test_a_text_asked_for_that_cannot_be_written_is_an_error_of_status_one(self):
        asked = [["--help"], ["--version"]]
        if h.run(["--list"]).status == h.SENT:
            asked.append(["--list"])  # where this machine has a port to list
        for args in asked:
            with self.subTest(args=args, stdout="/dev/full"):
                with open("/dev/full", "wb") as full:
                    result = run_into(args, full)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, b"morvante: write error: %s\n" % os.strerror(errno.ENOSPC).encode()))
            with self.subTest(args=args, stdout="closed"):
                result = run_into(args, subprocess.DEVNULL)
                self.assertEqual(result.returncode, 0, "written to /dev/null, the text is taken")
                closed = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + list(h.EMULATOR) + [h.morvante()] + args,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
                self.assertEqual((closed.returncode, closed.stderr),
                                 (1, b"morvante: write error: %s\n" % os.strerror(errno.EBADF).encode()))


if __name__ == "__main__":
    unittest.main()
