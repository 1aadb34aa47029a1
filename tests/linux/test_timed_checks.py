"""The judge of the Linux and Wine runs' times (write_log.TimelineChecks)
on made-up write logs and wake probes: a moment within its allowance
passes; one later fails as the program's, unless a process at the
program's priority (the probe) woke late over the same span, by no more
than the allowance and by as much as the program's lateness beyond it;
and where the probe itself was later than the allowance the machine could
not keep time. And the step that ends each pause, by which a break test
tells its own late signal from the program's fault."""

import os
import tempfile
import unittest

from morvante import linux_harness as h
from morvante.facts import BYTE_MS, CLOSE_MS, PACKETS, SCHEDULE_MS

ORIGIN_S = 100.0  # the first packet's moment on the made-up monotonic clock


class MadeUpLog(h.WriteLog):
    """A WriteLog of the program's calls at the given moments (ms after the
    first packet): each packet's six writes, then the close where given."""

    def __init__(self, packet_ms, close_ms=None):
        handle, self.path = tempfile.mkstemp(prefix="morvante_made_up_calls_")
        with os.fdopen(handle, "w") as log:
            for packet, at_ms in zip(PACKETS, packet_ms):
                for n, byte in enumerate(packet):
                    moment = int((ORIGIN_S + at_ms / 1000.0 + n * BYTE_MS / 1000.0) * 1e9)
                    log.write("write %d %d 1 0 1 %02x\n" % (moment, moment + 10000, byte))
            if close_ms is not None:
                moment = int((ORIGIN_S + close_ms / 1000.0) * 1e9)
                log.write("close %d %d 0 0 1 -\n" % (moment, moment + 10000))


def probe_late(*wakes):
    """A stopped probe that ran at real-time priority and woke late at
    (ms after the first packet, ms late) of wakes."""
    probe = h.WakeProbe.__new__(h.WakeProbe)
    probe.process, probe.real_time, probe.step = None, True, 0.00025
    probe.late = [(ORIGIN_S + at_ms / 1000.0, late_ms / 1000.0) for at_ms, late_ms in wakes]
    return probe


ON_TIME = SCHEDULE_MS + (CLOSE_MS,)
PACKET_3_LATE = SCHEDULE_MS[:2] + (SCHEDULE_MS[2] + 1.5, CLOSE_MS)

# name, the run's packets and close (ms), the probe's late wake-ups or None
# for no probe, None where the verdict is a pass or the words it fails with.
# Allowed: 1 ms; packet 3 comes 1.5 ms late, from 570 to 571.5 ms.
VERDICTS = [
    ("on_time", ON_TIME, (), None),
    ("within_the_allowance", SCHEDULE_MS[:2] + (SCHEDULE_MS[2] + 0.9, CLOSE_MS), None, None),
    ("late_with_no_probe", PACKET_3_LATE, None, "packet 3 late"),
    ("late_while_the_machine_kept_time", PACKET_3_LATE, ((570.5, 0.3),), "woke at most 0.30 ms late then"),
    ("late_no_more_than_the_machine", PACKET_3_LATE, ((569.9, 0.8), (571.0, 0.4)), None),
    ("late_where_the_machine_was_late_at_another_moment", PACKET_3_LATE, ((400.0, 0.9),),
     "woke at most 0.00 ms late then"),
    ("late_where_the_machine_could_not_keep_time", PACKET_3_LATE, ((570.1, 1.9),),
     "the machine could not keep time: packet 3 late"),
    ("close_late", SCHEDULE_MS + (CLOSE_MS + 3.0,), ((900.0, 0.2),), "the close late"),
]


class Verdicts(h.TimelineChecks, unittest.TestCase):
    def test_each_run_is_judged_against_the_machine_over_the_same_span(self):
        for name, moments, wakes, failure in VERDICTS:
            with self.subTest(name):
                writes = MadeUpLog(moments[:3], moments[3])
                self.addCleanup(writes.remove)
                machine = None if wakes is None else probe_late(*wakes)
                if failure is None:
                    self.assert_on_timeline(writes, 1.0, machine=machine)
                    continue
                with self.assertRaises(AssertionError) as raised:
                    self.assert_on_timeline(writes, 1.0, machine=machine)
                self.assertIn(failure, str(raised.exception))


class NextStep(unittest.TestCase):
    def test_each_pause_ends_at_the_next_packet_and_the_last_at_the_close(self):
        writes = MadeUpLog(SCHEDULE_MS, CLOSE_MS)
        self.addCleanup(writes.remove)
        self.assertEqual([round((writes.next_step(n) - ORIGIN_S) * 1000.0, 3) for n in range(4)],
                         [0.0, SCHEDULE_MS[1], SCHEDULE_MS[2], CLOSE_MS])

    def test_a_step_that_never_came_is_none(self):
        writes = MadeUpLog(SCHEDULE_MS[:2])
        self.addCleanup(writes.remove)
        self.assertIsNone(writes.next_step(2))
        self.assertIsNone(writes.next_step(3))


if __name__ == "__main__":
    unittest.main()
