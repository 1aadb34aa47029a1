"""morvante's command line on Linux: --help, --version, "--", unknown
options, the usage errors and the port errors, with what each puts on
standard output and on standard error, byte for byte; and a text asked for
that cannot be written. None of these opens a port: where a port operand is
needed, /dev/null stands in, which the program refuses as no serial port."""

import errno
import subprocess
import unittest

from morvante import linux_harness as h
from morvante.linux_harness import (HELP_TEXT, MISSING_PORT_TEXT, VERSION_TEXT, extra_operand_text, invalid_option_text,
                                    invalid_port_text, unrecognized_option_text)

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
            # A long option shortened to any beginning of it: here each of
            # the three begins with a letter of its own.
            (["--h"], 0, HELP_TEXT, b""),
            (["--hel"], 0, HELP_TEXT, b""),
            (["--v"], 0, VERSION_TEXT, b""),
            (["1", "--versio"], 0, VERSION_TEXT, b""),
            (["--li"], 0, None, b""),
            (["--l", "x"], 1, b"", extra_operand_text("x")),
            # ... and never lengthened, nor its case changed, nor given a value.
            (["--helps"], 1, b"", unrecognized_option_text("--helps")),
            (["--lists"], 1, b"", unrecognized_option_text("--lists")),
            (["--Ver"], 1, b"", unrecognized_option_text("--Ver")),
            (["--he=1"], 1, b"", unrecognized_option_text("--he=1")),
            (["-he"], 1, b"", unrecognized_option_text("-he")),
            # --list takes no operand, wherever it stands; the list is not made.
            (["--list", "x"], 1, b"", extra_operand_text("x")),
            (["/dev/null", "-l"], 1, b"", extra_operand_text("/dev/null")),
            (["-l", "--", "x", "y"], 1, b"", extra_operand_text("x")),
            (["--list", "--help"], 0, None, b""),
            # "--" ends the options; a second "--" is an operand.
            (["--", "--help"], 1, b"", invalid_port_text("--help")),
            (["--", "/dev/null"], 2, b"", NOT_A_PORT),
            (["/dev/null", "--", "-x"], 1, b"", extra_operand_text("-x")),
            (["--", "--"], 1, b"", invalid_port_text("--")),
            (["--", "-1"], 1, b"", invalid_port_text("-1")),
            # An unknown option, as GNU tools name it: a letter, or a word.
            (["--bogus"], 1, b"", unrecognized_option_text("--bogus")),
            (["--bogus", "--help"], 1, b"", unrecognized_option_text("--bogus")),
            (["--HELP"], 1, b"", unrecognized_option_text("--HELP")),
            (["-help"], 1, b"", unrecognized_option_text("-help")),
            (["--help=1"], 1, b"", unrecognized_option_text("--help=1")),
            (["-x"], 1, b"", invalid_option_text("x")),
            (["1", "-v"], 1, b"", invalid_option_text("v")),
            # The first and last letters of both ranges, after a port.
            (["/dev/null", "-A"], 1, b"", invalid_option_text("A")),
            (["/dev/null", "-Z"], 1, b"", invalid_option_text("Z")),
            (["/dev/null", "-a"], 1, b"", invalid_option_text("a")),
            (["/dev/null", "-z"], 1, b"", invalid_option_text("z")),
            # The port and nothing after it: the operand after the port is
            # named, before the port is read.
            ([], 1, b"", MISSING_PORT_TEXT),
            (["/dev/null", "x"], 1, b"", extra_operand_text("x")),
            (["5", ""], 1, b"", extra_operand_text("")),
            (["1", "2", "3"], 1, b"", extra_operand_text("2")),
            (["--", "x", "--", "y"], 1, b"", extra_operand_text("--")),
            # No port number and no path: no port at all. A number is
            # decimal digits and nothing else, with COM before it or not.
            (["ttyUSB0"], 1, b"", invalid_port_text("ttyUSB0")),
            (["3x"], 1, b"", invalid_port_text("3x")),
            (["+2"], 1, b"", invalid_port_text("+2")),
            (["1.5"], 1, b"", invalid_port_text("1.5")),
            ([" 3"], 1, b"", invalid_port_text(" 3")),
            (["3 "], 1, b"", invalid_port_text("3 ")),
            (["0x2"], 1, b"", invalid_port_text("0x2")),
            (["-1"], 1, b"", invalid_port_text("-1")),
            (["-"], 1, b"", invalid_port_text("-")),
            (["--5"], 1, b"", invalid_port_text("--5")),
            ([""], 1, b"", invalid_port_text("")),
            (["COM"], 1, b"", invalid_port_text("COM")),
            (["COMx"], 1, b"", invalid_port_text("COMx")),
            (["COM+1"], 1, b"", invalid_port_text("COM+1")),
            (["COM 1"], 1, b"", invalid_port_text("COM 1")),
            (["CO1"], 1, b"", invalid_port_text("CO1")),
            (["xCOM1"], 1, b"", invalid_port_text("xCOM1")),
            # A number out of range, named as the user gave it; no length wraps.
            (["0"], 1, b"", h.out_of_range_text("0")),
            (["00"], 1, b"", h.out_of_range_text("00")),
            (["5"], 1, b"", h.out_of_range_text("5")),
            (["32767"], 1, b"", h.out_of_range_text("32767")),
            (["65537"], 1, b"", h.out_of_range_text("65537")),
            (["99999999999999999999"], 1, b"", h.out_of_range_text("99999999999999999999")),
            (["COM0"], 1, b"", h.out_of_range_text("COM0")),
            (["com5"], 1, b"", h.out_of_range_text("com5")),
            (["COM256"], 1, b"", h.out_of_range_text("COM256")),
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
                                 (1, h.write_error_text(errno.ENOSPC)))
            with self.subTest(args=args, stdout="closed"):
                result = run_into(args, subprocess.DEVNULL)
                self.assertEqual(result.returncode, 0, "written to /dev/null, the text is taken")
                closed = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + list(h.EMULATOR) + [h.morvante()] + args,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
                self.assertEqual((closed.returncode, closed.stderr),
                                 (1, h.write_error_text(errno.EBADF)))


if __name__ == "__main__":
    unittest.main()
