"""The manual page of the Linux build: its DIAGNOSTICS name every message the
program can give after "morvante: ", as templates (DEVICE for a device, N
for a number, and so on), as man renders them.

MORVANTE_MANUAL is the built page (build/doc/morvante.1 by default)."""

import os
import re
import shutil
import subprocess
import unittest

from morvante import REPO

MESSAGES = [
    "unrecognized option 'OPTION'",
    "invalid option -- 'LETTER'",
    "option 'OPTION' is ambiguous (OPTIONS)",
    "missing port",
    "extra operand 'ARGUMENT'",
    "Try 'morvante --help' for more information.",
    "invalid port 'ARGUMENT' (1 to 4, or a device path)",
    "port NUMBER is out of range (1 to 4, or a device path)",
    "warning: port NUMBER is a system console (TTY): its messages share the line",
    "warning: PATH is a system console (TTY): its messages share the line",
    "write error: REASON",
    "no serial ports found",
    "cannot open 'DEVICE': REASON",
    "'DEVICE' is not a serial port",
    "'morvante --list' shows the serial ports this system has",
    "DEVICE belongs to group 'GROUP': sudo usermod -aG GROUP USER, then log in again",
    "DEVICE is not sending: REASON",
    "output stays queued",
    "DEVICE stopped sending: N bytes not sent",
    "interrupted",
    "interrupted before packet 1 of 3: DEVICE closed",
    "interrupted after packet N of 3: DEVICE closed",
]


@unittest.skipUnless(shutil.which("man"), "needs man (the Debian package man-db)")
class Diagnostics(unittest.TestCase):
    def test_name_every_message(self):
        page = os.environ.get("MORVANTE_MANUAL") or os.path.join(REPO, "build", "doc", "morvante.1")
        # Wide enough that no message is broken across lines.
        rendered = subprocess.run(["man", "-l", page], stdout=subprocess.PIPE, check=True, text=True,
                                  env=dict(os.environ, MANWIDTH="200", MANPAGER="cat", LC_ALL="C.UTF-8")).stdout
        section = rendered[rendered.index("\nDIAGNOSTICS\n"):rendered.index("\nFILES\n")]
        text = re.sub(r"\s+", " ", section.replace("\u2010", "-"))
        for message in MESSAGES:
            self.assertIn(message, text)


if __name__ == "__main__":
    unittest.main()
