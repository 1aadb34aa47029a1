"""The command line, in DOSBox: what each argument form prints, its
ERRORLEVEL, and that only a valid port number reaches a line."""

import unittest

import dosbox_harness
import morvante_expected as expect
from morvante_expected import USAGE_TEXT, OUT_OF_RANGE_TEXT, sent_text

# (command tail, redirected output, ERRORLEVEL). The two valid ones use
# COM3 and COM4, which no other case names. 65537 is 1 once cut to 16 bits.
CASES = [
    ("", USAGE_TEXT, expect.USAGE),                      # no argument
    ("1 2 3", USAGE_TEXT, expect.USAGE),                 # three arguments
    ("COM1", USAGE_TEXT, expect.USAGE),                  # no number where it starts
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
        # A rejected command line never touches a port, and "3 1 2" and
        # 4 9 each send the sequence once, on their own port.
        lines = {port: capture.data for port, capture in SESSION.captures.items()}
        self.assertEqual(lines, {1: b"", 2: b"", 3: expect.SEQUENCE, 4: expect.SEQUENCE})


if __name__ == "__main__":
    unittest.main()
