"""The Win32 driver where Wine's pseudo-terminals cannot show it. The
settings it gives a port, every field of the DCB, checked by a test tool
(dcb_settings): a pseudo-terminal always says 8 data bits without parity,
whatever it is given. And a port that stops taking bytes, through a test
build of the program (morvante_stalled: tests/windows/tools/stalled_port.cpp)
whose writes stay pending from a given one on, with an output queue that
never empties, or whose driver takes them at once into a buffer that never
empties: each run ends with the documented "output stays queued" or "N
bytes not sent", never with the system's text for the writes the program
itself cancelled on its way out, nor with "Sent". The same test build checks
at each close that the port has the timeouts it had at open again, which a
real port's driver keeps for the next program and Wine does not."""

import subprocess
import termios
import unittest

import windows_harness as w
from windows_harness import BANNER, SEQUENCE, WineTest

ISPEED, OSPEED = 4, 5


class PortSettings(WineTest):
    def test_every_field_of_the_dcb_at_open_and_for_each_line_format(self):
        result = w.wine([w.tool("dcb_settings")], stdout=subprocess.PIPE)
        report = result.stdout.decode().splitlines()
        differing = [line for line in report if not line.endswith(": as expected")]
        self.assertEqual((result.returncode, differing), (0, []), "\n".join(report))
        # The program's own line among the cases.
        self.assertIn("line 9600 baud LCR 03, found a terminal program's: as expected", report)


def stopped_sending_text(port, unsent):
    return b"morvante: %s stopped sending: %d bytes not sent\r\n" % (port.encode(), unsent)


def not_sending_text(port, reason):
    return b"morvante: %s is not sending: %s\r\n" % (port.encode(), reason)


class PortStopsTakingBytes(WineTest):
    def test_bytes_that_stay_queued_end_the_run_with_the_documented_message(self):
        # How many of the 18 writes reach the line before the port stalls.
        # Short of 12, packets 1 and 2 are still queued at the check after
        # packet 2, and the run ends there; from 12 on, the close finds the
        # rest of packet 3 queued after a quarter of a second, drops it and
        # counts it. Either way the writes the close cancels are no failure.
        # A driver that buffers the bytes (buffered) finishes each write at
        # once, and only the output queue the system reports holds them: the
        # two sides of 12 for it.
        cases = [(False, n) for n in (0, 6, 11, 12, 17)] + [(True, 11), (True, 12)]
        for buffered, let_through in cases:
            with self.subTest(buffered=buffered, writes_before_the_stall=let_through):
                line = self.line_on("COM9")
                found = line.termios()
                found[ISPEED] = found[OSPEED] = termios.B115200
                termios.tcsetattr(line.slave, termios.TCSANOW, found)

                variables = {"MORVANTE_STALL_AFTER": str(let_through)}
                if buffered:
                    variables["MORVANTE_STALL_BUFFERED"] = "1"
                result = w.run(["COM9"], test_build="morvante_stalled", variables=variables)

                if let_through < 12:
                    expected = (w.NO_PORT, BANNER, not_sending_text("COM9", b"output stays queued"))
                else:
                    expected = (w.NO_PORT, BANNER + w.sent_text("COM9"), stopped_sending_text("COM9", 18 - let_through))
                self.assertEqual((result.status, result.stdout, result.stderr), expected)
                self.assertEqual(line.settle(), SEQUENCE[:let_through])
                # The port given back as found, after the writes were dropped.
                self.assertEqual(line.termios()[ISPEED:OSPEED + 1], [termios.B115200] * 2)


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
