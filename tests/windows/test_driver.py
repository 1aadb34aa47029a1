"""The Win32 driver where Wine's pseudo-terminals cannot show it. The
settings it gives a port, every field of the DCB, checked by a test tool
(dcb_settings): a pseudo-terminal always says 8 data bits without parity,
whatever it is given. And a port that stops taking bytes, through a test
build of the program (morvante_stalled: tests/windows/tools/stalled_port.cpp)
whose writes stay pending from a given one on, with an output queue that
never empties, or whose driver takes them at once into a buffer that never
empties: each run ends with the documented "output stays queued" or "N
bytes not sent", never with the system's text for the writes the program
itself cancelled on its way out, nor with "Sent", and only once the close
has waited its whole bound for the queue to empty. A port that moves again
while the close waits ends the run as sent, the close ending as the queue
empties. The close's wait is judged by the test build's own stamps of the
program's calls on the port, which no late reader can move. The same test
build checks at each close that the port has the timeouts it had at open
again, which a real port's driver keeps for the next program and Wine does
not."""

import os
import subprocess
import tempfile
import termios
import unittest

from morvante import windows_harness as w
from morvante.command import ISPEED, OSPEED
from morvante.windows_harness import BANNER, CLOSE_MS, SCHEDULE_MS, SEQUENCE, WineTest

# How long the close lets the output leave before it drops what is left
# (README.txt: "a quarter of a second").
DRAIN_MS = 250.0
# The close counts its bound on the system's tick count, which moves on in
# steps of up to 15.6 ms on Windows, so that its wait may end up to a step
# early or late; under Wine it was seen to wait 256 to 265 ms.
TICK_MS = 16.0
# The close looks at the queue every millisecond or so: a look, or the
# purge after the last one, that comes later than this after the one before
# is the machine's lateness, not the program's.
LATE_MS = w.TOLERANCE_MS
# The moments on the timeline, from packet 1's start, where a run that
# stalls closes the port: at the check after packet 2, just before the
# flush 20 ms ahead of packet 3, when packet 1 or 2 stays queued; at the
# close's own moment otherwise.
CHECK_MS = SCHEDULE_MS[2] - 20.0
# The port's first write comes a little after the start of the timeline
# that the close's moment is counted from: the close's calls are those
# stamped from its moment, less this, on.
FIRST_WRITE_SLACK_MS = 10.0
# How far into the close's wait the stalled port moves again, for a queue
# that empties late within the bound.
MOVES_INTO_CLOSE_MS = 100.0


class PortCalls:
    """The test build's log of the run's calls on the port
    (MORVANTE_STALL_LOG): (call, ms after the port's first write, value)."""

    def __init__(self):
        handle, self.path = tempfile.mkstemp(prefix="morvante_stalled_calls_")
        os.close(handle)
        self.calls = []

    def variables(self):
        # Wine's drive Z: is the Linux root.
        return {"MORVANTE_STALL_LOG": "Z:" + self.path.replace("/", "\\")}

    def read(self):
        """Reads the log; false when it holds no write to count from (the
        program never wrote to the port, or ended before its close)."""
        with open(self.path) as log:
            rows = [line.split() for line in log if line.strip()]
        writes = [int(us) for call, us, _ in rows if call in ("write", "held")]
        if writes:
            self.calls = [(call, (int(us) - writes[0]) / 1000.0, int(value)) for call, us, value in rows]
        return bool(writes)

    def remove(self):
        os.remove(self.path)

    def close_wait(self, moment_ms):
        """The close at moment_ms on the timeline: the stamps of its looks at
        the output queue and of what ends its wait, in ms: the purge of what
        is left, or the port's close where nothing was."""
        looks = []
        for call, ms, _ in self.calls:
            if ms < moment_ms - FIRST_WRITE_SLACK_MS:
                continue
            if call == "queue":
                looks.append(ms)
            elif call in ("purge", "close") and looks:
                return looks + [ms]
        raise AssertionError("no close from %.0f ms on, its queue looked at and then purged or closed: %r"
                             % (moment_ms, self.calls))

    def purged_from(self, ms):
        """The flags of each purge from ms on."""
        return [value for call, stamp, value in self.calls if call == "purge" and stamp >= ms]

    def first(self, name):
        """When the first call of that name came."""
        stamps = [ms for call, ms, _ in self.calls if call == name]
        if not stamps:
            raise AssertionError("no call %r: %r" % (name, self.calls))
        return stamps[0]


def largest_gap(stamps):
    return max((b - a for a, b in zip(stamps, stamps[1:])), default=0.0)


class PortSettings(WineTest):
    def test_every_field_of_the_dcb_at_open_and_for_each_line_format(self):
        result = w.wine([w.tool("dcb_settings")], stdout=subprocess.PIPE)
        report = result.stdout.decode().splitlines()
        differing = [line for line in report if not line.endswith(": as expected")]
        self.assertEqual((result.returncode, differing), (0, []), "\n".join(report))
        # The program's own line among the cases.
        self.assertIn("line 9600 baud LCR 03, found a terminal program's: as expected", report)


class PortStopsTakingBytes(WineTest):
    def stalled_run(self, let_through, buffered=False, stall_ms=None):
        """The stalled port on COM9, found at 115200 baud, after let_through
        writes; (the run, what reached the line, the log of its calls)."""
        line = self.line_on("COM9")
        found = line.termios()
        found[ISPEED] = found[OSPEED] = termios.B115200
        termios.tcsetattr(line.slave, termios.TCSANOW, found)
        calls = PortCalls()
        self.addCleanup(calls.remove)

        variables = dict(calls.variables(), MORVANTE_STALL_AFTER=str(let_through))
        if buffered:
            variables["MORVANTE_STALL_BUFFERED"] = "1"
        if stall_ms is not None:
            variables["MORVANTE_STALL_MS"] = "%d" % stall_ms
        result = w.run(["COM9"], test_build="morvante_stalled", variables=variables)
        received = line.settle()
        # The port given back as found, whatever became of the writes.
        self.assertEqual(line.termios()[ISPEED:OSPEED + 1], [termios.B115200] * 2)
        if not calls.read():
            self.fail("the stalled port logged no write to the port: status %d, %r" % (result.status, result.stderr))
        return result, received, calls

    def assert_no_later_than(self, ms, limit_ms, stamps, what):
        """ms within limit_ms, unless the stamps show that the machine kept
        the program waiting (LATE_MS between two of its calls)."""
        if ms <= limit_ms:
            return
        if largest_gap(stamps) > LATE_MS:
            self.fail("the machine could not keep time: %s after %.1f ms, the program's calls meanwhile up to "
                      "%.1f ms apart" % (what, ms, largest_gap(stamps)))
        self.fail("%s after %.1f ms, more than %.1f ms" % (what, ms, limit_ms))

    def test_bytes_that_stay_queued_are_waited_for_the_whole_bound_then_reported(self):
        # How many of the 18 writes reach the line before the port stalls.
        # Short of 12, packets 1 and 2 are still queued at the check after
        # packet 2, and the run ends there; from 12 on, the close finds the
        # rest of packet 3 queued, and after its quarter of a second drops
        # it and counts it. Either way the writes the close cancels are no
        # failure. A driver that buffers the bytes (buffered) finishes each
        # write at once, and only the output queue the system reports holds
        # them: the two sides of 12 for it.
        cases = [(False, n) for n in (0, 6, 11, 12, 17)] + [(True, 11), (True, 12)]
        for buffered, let_through in cases:
            with self.subTest(buffered=buffered, writes_before_the_stall=let_through):
                result, received, calls = self.stalled_run(let_through, buffered)

                if let_through < 12:
                    expected = (w.NO_PORT, BANNER, w.not_sending_text("COM9", w.OUTPUT_STAYS_QUEUED))
                else:
                    expected = (w.NO_PORT, BANNER + w.sent_text("COM9"),
                                w.stopped_sending_text("COM9", 18 - let_through))
                self.assertEqual((result.status, result.stdout, result.stderr), expected)
                self.assertEqual(received, SEQUENCE[:let_through])

                # From the close's first look at the queue to the purge of
                # what it left: the whole bound, and no more than the
                # bound's clock and the machine make it.
                wait = calls.close_wait(CHECK_MS if let_through < 12 else CLOSE_MS)
                waited = wait[-1] - wait[0]
                self.assertGreaterEqual(waited, DRAIN_MS - TICK_MS, "the close gave up on the queue early")
                self.assert_no_later_than(waited, DRAIN_MS + TICK_MS + LATE_MS, wait, "the close gave up")

    def test_bytes_that_leave_late_within_the_bound_end_the_run_as_sent(self):
        # Packet 3 stalls as it is written and moves again 100 ms into the
        # close's wait: its bytes reach the line, the run ends as sent, and
        # the close ends as the queue empties, not at its bound.
        stall_ms = CLOSE_MS + MOVES_INTO_CLOSE_MS - SCHEDULE_MS[2]
        for buffered in (False, True):
            with self.subTest(buffered=buffered):
                result, received, calls = self.stalled_run(12, buffered, stall_ms)

                wait = calls.close_wait(CLOSE_MS)
                moves = calls.first("held") + stall_ms
                if moves - wait[0] < MOVES_INTO_CLOSE_MS / 2:
                    self.fail("the machine could not keep time: the close began %.1f ms after its moment, "
                              "%.1f ms before the port was to move again" % (wait[0] - CLOSE_MS, moves - wait[0]))
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.SENT, BANNER + w.sent_text("COM9"), b""))
                self.assertEqual(received, SEQUENCE)
                moved = calls.first("moved")
                self.assert_no_later_than(wait[-1] - moved, LATE_MS, [moved] + [ms for ms in wait if ms > moved],
                                          "the close ended once the queue had emptied")
                # An empty queue is not purged: a real adapter may still
                # hold the last bytes in its chip, and Wine's purge of a
                # pseudo-terminal drops those its far end has yet to read.
                self.assertEqual(calls.purged_from(wait[0]), [], "the close purged an empty queue")


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
