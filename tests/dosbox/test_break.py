"""MORVANTE.COM broken during its sequence, in DOSBox: Ctrl-C from the BIOS
keyboard buffer and Ctrl-Break through INT 1Bh, each found by the pause it
falls in.

How the test makes a break: DOSBox takes no keystrokes from a headless
test, and its DOS does not act on a Ctrl-C in the keyboard buffer at all.
So CTRLC.COM (tests/dos/ctrlc.cpp), a resident tool of ours, makes it from
its timer-tick hook (INT 1Ch) a number of ticks after the next program's
first write: for Ctrl-C it puts the key into the BIOS keyboard buffer as
the keyboard handler would (and at each later DOS call does what DOS does
with BREAK ON, should the key still be there); for Ctrl-Break ("BREAK") it
does the keyboard handler's part, emptying the buffer, setting the BIOS's
break flag, calling INT 1Bh and queuing 0000h. The count starts at
TICKS.COM's line just before the run; TICKS after the run says how many
ticks of the emulated PC's own clock the run took, and where INT 1Bh leads.

The moments, in ticks of 55 ms after that first TICKS: 3 (in the first
pause, before any packet), 10 (in the 500 ms pause after packet 2) and 22
(in the last pause, after packet 3). Expected at each: the run ends within
a tick or two of the break, not at the pause's end: "Interrupted before
packet 1 of 3: COM1 closed" and no byte on the line, "Interrupted after
packet 2 of 3: COM1 closed" and 12 bytes, each ERRORLEVEL 3; after packet 3
the success line alone, the 18 bytes and ERRORLEVEL 0. PORTCHK.COM's state
after the run as after any run (the vector back, the IRQ masked, IER 0,
OUT2 clear), and INT 1Bh as before it.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env CTRLC_COM,
TICKS_COM, PORTCHK_COM, else those names in build/tests/dos/.
"""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness

# (ticks, key, packets the device gets)
BREAKS = ((3, "Ctrl-C", 0), (10, "Ctrl-C", 2), (22, "Ctrl-C", 3),
          (3, "Ctrl-Break", 0), (10, "Ctrl-Break", 2))
# From the break to the second TICKS: the tick the count ends in, the
# drain and close, TICKS's own start.
ENDS_WITHIN_TICKS = 2


def parse_ticks(output):
    """TICKS.COM's line: (the tick count, INT 1Bh's handler)."""
    ticks, vector = output.decode().split()
    return int(ticks.split("=")[1]), vector.split("=")[1]


def setUpModule():
    global FILES
    FILES = {
        "MORVANTE.COM": expect.morvante_com(),
        "CTRLC.COM": expect.dos_tool("CTRLC"),
        "TICKS.COM": expect.dos_tool("TICKS"),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
    }


class BreakTest(expect.PortChecks, unittest.TestCase):
    def test_a_break_ends_the_pause_it_falls_in_and_the_run_says_what_the_device_got(self):
        for ticks, key, packets in BREAKS:
            with self.subTest(ticks=ticks, key=key):
                self.check_break(ticks, key, packets)

    def check_break(self, ticks, key, packets):
        mode = " BREAK" if key == "Ctrl-Break" else ""
        session = harness.run_session(["PORTCHK 1", "C:\\CTRLC.COM %d%s" % (ticks, mode), "TICKS", "MORVANTE 1",
                                       "TICKS", "PORTCHK 1"], FILES, serial={1: "capture"})
        before, resident, start, run, end, after = session.commands
        self.assertEqual((resident.errorlevel, resident.output),
                         (0, b"CTRLC: resident, %s %d ticks after the next write\r\n" % (key.encode(), ticks)))
        if packets == 3:
            self.assertEqual((run.errorlevel, run.output), (expect.SENT, expect.sent_text(1)))
        else:
            self.assertEqual((run.errorlevel, run.output),
                             (expect.INTERRUPTED, expect.BANNER + expect.interrupted_text(1, packets)))
        self.assertEqual(session.captures[1].data.hex(" "), expect.SEQUENCE[:6 * packets].hex(" "))

        started, handler_before = parse_ticks(start.output)
        ended, handler_after = parse_ticks(end.output)
        self.assertEqual(handler_after, handler_before, "INT 1Bh not given back")
        self.assertLessEqual(ended - started, ticks + ENDS_WITHIN_TICKS,
                             "the run went on %d ticks after a break at %d" % (ended - started, ticks))
        before, after = expect.parse_portchk(before.output), expect.parse_portchk(after.output)
        self.assertEqual(before["MASKED"], "1", before)
        self.assert_port_given_back(before, after)


if __name__ == "__main__":
    unittest.main()
