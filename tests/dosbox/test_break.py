"""MORVANTE.COM broken by Ctrl-C during its sequence, in DOSBox, through
the program's real break entry (INT 23h).

DOSBox's DOS does not act on a Ctrl-C in the BIOS keyboard buffer at all:
it never checks for one during a program's DOS calls. So CTRLC.COM
(tests/dos/ctrlc.cpp), a resident tool of ours, does both halves: it types
Ctrl-C into the keyboard buffer a number of timer ticks after the program's
first write (the banner), and at the program's next DOS call it does what
DOS does with BREAK ON, taking the key out and issuing INT 23h with the
caller's registers. Two moments: 10 ticks (0.55 s) after the banner, in the
pause after packet 2, noticed at the success line's write; and 22 ticks
(1.2 s), in the pause after the last packet, noticed at the close's first
DOS call.

Expected at both: the banner and the success line (the break comes once
all three packets are queued), then "\\r\\nInterrupted: COM1 closed\\r\\n",
status 3, the 18 bytes whole on the line, and PORTCHK.COM's state after the
run as after any run: the vector back, the IRQ masked, IER 0, OUT2 clear.
Not timing.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env CTRLC_COM,
PORTCHK_COM, else those names in build/tests/dos/.
"""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness

MOMENTS_TICKS = (10, 22)
INTERRUPTED_TEXT = b"\r\nInterrupted: COM1 closed\r\n"


def setUpModule():
    global FILES
    FILES = {
        "MORVANTE.COM": expect.morvante_com(),
        "CTRLC.COM": expect.dos_tool("CTRLC"),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
    }


class BreakTest(expect.PortChecks, unittest.TestCase):
    def test_a_ctrl_c_during_the_sequence_lets_the_packets_out_closes_the_port_and_exits_three(self):
        for ticks in MOMENTS_TICKS:
            with self.subTest(ticks=ticks):
                self.check_break(ticks)

    def check_break(self, ticks):
        session = harness.run_session(["PORTCHK 1", "C:\\CTRLC.COM %d" % ticks, "MORVANTE 1", "PORTCHK 1"], FILES,
                                      serial={1: "capture"})
        before, resident, run, after = session.commands
        self.assertEqual((resident.errorlevel, resident.output),
                         (0, b"CTRLC: resident, Ctrl-C %d ticks after the next write\r\n" % ticks))
        self.assertEqual((run.errorlevel, run.output), (expect.INTERRUPTED, expect.sent_text(1) + INTERRUPTED_TEXT))
        self.assertEqual(session.captures[1].data.hex(" "), expect.SEQUENCE.hex(" "))

        before, after = expect.parse_portchk(before.output), expect.parse_portchk(after.output)
        self.assertEqual(before["MASKED"], "1", before)
        self.assert_port_given_back(before, after)


if __name__ == "__main__":
    unittest.main()
