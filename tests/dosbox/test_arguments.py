"""The command line, in DOSBox: what each argument form prints, its
ERRORLEVEL, and that only a valid port number reaches a line."""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness
from morvante.dos_expected import BANNER, USAGE_TEXT, OUT_OF_RANGE_TEXT, sent_text

# "MORVANTE /?": the banner, then the short help.
SHORT_HELP_TEXT = BANNER + (
    b"\r\n"
    b"Sends the device on a serial port its three command packets, at 9600\r\n"
    b"baud, 8 data bits, no parity, 1 stop bit. Nothing is read back.\r\n"
    b"\r\n"
    b"MORVANTE port      port: 1 to 4, or COM1 to COM4\r\n"
    b"\r\n"
    b"ERRORLEVEL:\r\n"
    b"  0  the commands were sent, or the help was shown\r\n"
    b"  1  usage or range error: no port number, too many arguments, or a port\r\n"
    b"     outside 1 to 4 (COM1 to COM4)\r\n"
    b"  2  the device did not get its commands: no serial port found, or the\r\n"
    b"     port is stuck, not sending or stopped sending\r\n"
    b"  3  interrupted by Ctrl-C or Ctrl-Break before the device got all three\r\n"
    b"     packets\r\n"
    b"  4  cannot run on this PC: a processor older than the 80386, or not\r\n"
    b"     enough memory\r\n"
    b"See MORVANTE.TXT for more.\r\n")

# (command tail, redirected output, ERRORLEVEL). The three valid ones use
# COM2, COM3 and COM4, each named by one case alone. 65537 is 1 once cut to
# 16 bits.
CASES = [
    ("", USAGE_TEXT, expect.USAGE),                      # no argument
    ("1 2 3", USAGE_TEXT, expect.USAGE),                 # three arguments
    ("X1", USAGE_TEXT, expect.USAGE),                    # no number where it starts
    ("/?", SHORT_HELP_TEXT, expect.SENT),                # DOS's own way to ask for help
    ("COM5", OUT_OF_RANGE_TEXT, expect.USAGE),           # COM1 to COM4 are ports 1 to 4 ...
    ("com2", sent_text(2), expect.SENT),                 # ... in any case
    ('""', USAGE_TEXT, expect.USAGE),                    # an empty argument
    ("0", OUT_OF_RANGE_TEXT, expect.USAGE),
    ("5", OUT_OF_RANGE_TEXT, expect.USAGE),
    ("-1", OUT_OF_RANGE_TEXT, expect.USAGE),
    ("65537", OUT_OF_RANGE_TEXT, expect.USAGE),
    ('"3 1 2"', sent_text(3), expect.SENT),              # quoted: one argument, not three; its number is 3
    ("4 9", sent_text(4), expect.SENT),                  # a second argument is ignored
]


def setUpModule():
    global SESSION
    com = expect.morvante_com()
    SESSION = dosbox_harness.run_session(
        ["MORVANTE " + tail if tail else "MORVANTE" for tail, _, _ in CASES],
        {"MORVANTE.COM": com},
        serial={port: "capture" for port in (1, 2, 3, 4)})


class CommandLineTest(unittest.TestCase):
    def test_each_command_line_prints_its_text_and_sets_its_errorlevel(self):
        for (tail, output, errorlevel), result in zip(CASES, SESSION.commands):
            with self.subTest(command=result.command):
                self.assertEqual(result.output, output)
                self.assertEqual(result.errorlevel, errorlevel)

    def test_only_the_valid_port_numbers_reach_a_line(self):
        # A rejected command line never touches a port, and com2, "3 1 2"
        # and 4 9 each send the sequence once, on their own port.
        lines = {port: capture.data for port, capture in SESSION.captures.items()}
        self.assertEqual(lines, {1: b"", 2: expect.SEQUENCE, 3: expect.SEQUENCE, 4: expect.SEQUENCE})


if __name__ == "__main__":
    unittest.main()
