"""The manual page of the Linux build: its DIAGNOSTICS name every message the
program can give and no other, each as the program writes it after
"morvante: ", with the words the page writes for the parts that vary
(DEVICE for a device, N for a number, and so on), as man renders them. The
messages come from the harness's builders, which the tests of the runs hold
the program to, so a message changed in the program fails here until the
page says it too.

MORVANTE_MANUAL is the built page (build/doc/morvante.1 by default)."""

import errno
import os
import re
import shutil
import subprocess
import unittest

from morvante import REPO
from morvante import linux_harness as h

PREFIX = "morvante: "
# Every message the program can print on standard error, in the page's words.
MESSAGES = [
    h.unrecognized_option_text("OPTION"),
    h.invalid_option_text("LETTER"),
    h.MISSING_PORT_TEXT,
    h.extra_operand_text("ARGUMENT"),
    h.invalid_port_text("ARGUMENT"),
    h.out_of_range_text("NUMBER"),
    h.console_warning_text("NUMBER", "TTY", by_number=True),
    h.console_warning_text("PATH", "TTY", by_number=False),
    h.write_error_text("REASON"),
    h.NO_PORTS_TEXT,
    h.cannot_open_text("DEVICE", "REASON"),
    h.not_a_port_text("DEVICE"),
    h.group_advice_text("DEVICE", "GROUP", "USER"),
    h.not_sending_text("DEVICE", "REASON"),
    h.stopped_sending_text("DEVICE", "N"),
    h.BREAK_BEFORE_OPEN_TEXT,
    h.interrupted_text("DEVICE", 0),
    h.interrupted_text("DEVICE", "N"),
]
# The reasons the page quotes, as the program gives them here.
REASONS = [os.strerror(errno.ENOENT), os.strerror(errno.EACCES), os.strerror(errno.EBUSY), os.strerror(errno.EIO),
           h.OUTPUT_STAYS_QUEUED]


def message_lines():
    """(the lines after "morvante: ", the other lines) of MESSAGES."""
    lines = {line for text in MESSAGES for line in text.decode().split("\n") if line}
    return ({line[len(PREFIX):] for line in lines if line.startswith(PREFIX)},
            {line for line in lines if not line.startswith(PREFIX)})


@unittest.skipUnless(shutil.which("man"), "needs man (the Debian package man-db)")
class Diagnostics(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        page = os.environ.get("MORVANTE_MANUAL") or os.path.join(REPO, "build", "doc", "morvante.1")
        # Wide enough that no message is broken across lines.
        rendered = subprocess.run(["man", "-l", page], stdout=subprocess.PIPE, check=True, text=True,
                                  env=dict(os.environ, MANWIDTH="200", MANPAGER="cat", LC_ALL="C.UTF-8")).stdout
        section = rendered[rendered.index("\nDIAGNOSTICS\n"):rendered.index("\nFILES\n")].replace("\u2010", "-")
        # Each entry's messages stand at the section's indent, one a line;
        # what they mean is indented further. The first paragraph says
        # where they go.
        entries = section.split("\n\n", 1)[1]
        cls.named = {line.strip() for line in entries.split("\n") if re.match(r"^ {7}\S", line)}
        cls.text = re.sub(r"\s+", " ", section)

    def test_names_every_message_the_program_gives_and_no_other(self):
        prefixed, others = message_lines()
        self.assertEqual(self.named, prefixed)
        for line in others:
            self.assertIn(line, self.text)

    def test_quotes_the_reasons_as_the_program_gives_them(self):
        for reason in REASONS:
            self.assertIn(reason, self.text)


if __name__ == "__main__":
    unittest.main()
