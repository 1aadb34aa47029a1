"""What the timed DOSBox tests stand on: times a late reader cannot move,
and a judge that measures the program against a control from the same run.

StampsTest runs MORVANTE 1 after its control with the capture's reader made
to sleep 40 ms just as packet 2 arrives (before the read that would take
its first byte), while a second SegmentTap of the test's own watches the
same line undisturbed. The capture must give every byte the same time as
the undisturbed tap, and so the judge the same verdict with the same
figures as without the stop, while its reads of packet 2 really came 40 ms
late: judged by when the reader got to the bytes, the run fails. (One run alone can miss the tight median tolerances that the timed
tests apply over four: DOSBox hands a byte on as much as 2 ms early or
late now and then. So this test asks for the same verdict, not for a pass.)

JudgeTest feeds assert_runs_on_schedule made-up sessions: a program on time
passes; one off the control fails, saying where its packet started; a
control that slipped fails saying the machine could not keep time, whatever
the program did.
"""

import re
import sys
import unittest
from types import SimpleNamespace

from morvante import dos_expected as expect
from morvante import dosbox_harness

PORT = 1
STALL_S = 0.040
# The reader stops once the control's marks and packet 1 are in.
STALL_AFTER_BYTES = len(expect.CONTROL_MARKS) + len(expect.PACKETS[0])
# The capture and the test's tap read the same kernel stamps (the kernel
# stamps one copy of each segment for every tap), each through its own
# reading of the clocks' offset (dosbox_harness._clock_offset).
SAME_TIME_S = 50e-6
FIGURE = r"\d+\.\d+"


@unittest.skipUnless(dosbox_harness.SegmentTap.available(),
                     "needs a packet socket (root or CAP_NET_RAW) for the segments' stamps")
class StampsTest(expect.LineChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        com = expect.morvante_com()
        cls.timed = expect.TimedRuns([("MORVANTE %d" % PORT, PORT)])
        with dosbox_harness.LineCapture() as capture:
            watcher = dosbox_harness.SegmentTap(capture.port)
            try:
                capture.stall_reader(STALL_AFTER_BYTES, STALL_S)
                cls.session = dosbox_harness.run_session(
                    cls.timed.commands, dict(cls.timed.files, **{"MORVANTE.COM": com}), serial={PORT: capture})
                watcher.drain()
            finally:
                watcher.close()
        cls.capture = capture
        cls.watcher = watcher

    def test_the_reader_really_came_late_to_packet_2(self):
        self.assertIsNotNone(self.capture.stalled_at, "the reader never stalled")
        first = STALL_AFTER_BYTES  # packet 2's first byte
        read_at = next(t for t, index, count in self.capture.reads if index <= first < index + count)
        late_s = read_at - self.watcher.time_of(first)
        self.assertGreaterEqual(late_s, STALL_S - 0.005, "packet 2 was read only %.1f ms after it came"
                                % (late_s * 1000))

    def test_every_byte_keeps_the_time_its_segment_came(self):
        events = self.capture.events
        self.assertEqual(len(events), len(expect.CONTROL_MARKS * 2) + len(expect.SEQUENCE))
        for index, (stamp, _) in enumerate(events):
            seen = self.watcher.time_of(index)
            self.assertIsNotNone(seen, "the test's tap missed byte %d" % index)
            self.assertLessEqual(abs(stamp - seen), SAME_TIME_S,
                                 "byte %d: %.3f ms off its segment's time" % (index, (stamp - seen) * 1000))

    def test_the_schedule_is_judged_as_without_the_stop(self):
        self.assertEqual(self.timed.run_results(self.session)[0].output, expect.sent_text(PORT))
        events = self.capture.events
        undisturbed = [(self.watcher.time_of(index), byte) for index, (_, byte) in enumerate(events)]
        watched = SimpleNamespace(commands=self.session.commands,
                                  captures={PORT: SimpleNamespace(events=undisturbed, data=self.capture.data)})
        judged = self.judgement(self.session)
        undisturbed_judged = self.judgement(watched)
        sys.stderr.write("judged with the reader stopped: %s\n" % (judged or "on schedule"))
        # The stop is one that matters: by the time the reader got to each
        # byte, packet 2 came 40 ms late, and a judge by those times fails
        # the run.
        read_at = {}
        for when, first, count in self.capture.reads:
            read_at.update((index, when) for index in range(first, first + count))
        as_read = [(read_at[index], byte) for index, (_, byte) in enumerate(events)]
        read_judged = self.judgement(SimpleNamespace(
            commands=self.session.commands, captures={PORT: SimpleNamespace(events=as_read, data=self.capture.data)}))
        sys.stderr.write("judged by the reader's own times: %s\n" % (read_judged or "on schedule"))
        self.assertIsNotNone(read_judged, "the stop did not move the bytes as read")
        # The same verdict, and the same figures in it (to the 0.01 ms the
        # report gives, and the stamps' own agreement).
        if judged is None or undisturbed_judged is None:
            self.assertEqual(judged, undisturbed_judged)
            return
        self.assertEqual(re.sub(FIGURE, "#", judged), re.sub(FIGURE, "#", undisturbed_judged))
        for mine, theirs in zip(re.findall(FIGURE, judged), re.findall(FIGURE, undisturbed_judged)):
            self.assertAlmostEqual(float(mine), float(theirs), delta=0.011)

    def judgement(self, session):
        """None when the session's run is on schedule, else the failure's
        first line as the judge words it."""
        try:
            self.assert_runs_on_schedule(session, self.timed)
        except AssertionError as failure:
            return str(failure).split(" : ", 1)[-1].split("\n")[0]
        return None


# --- the judge, on made-up lines -------------------------------------------------

PORTS = (1, 2)


def control_events(start_s, packet2_ms, packet3_ms):
    """A control's marks, each of its pairs of pauses measuring packet2_ms
    and packet3_ms."""
    times = [start_s]
    while len(times) < len(expect.CONTROL_MARKS):
        times += [times[-1] + packet2_ms / 1000.0, times[-1] + packet3_ms / 1000.0]
    return list(zip(times, expect.CONTROL_MARKS))


def run_events(start_s, packet2_ms, packet3_ms):
    """The 18 bytes, each packet's six one byte time apart."""
    events = []
    for packet, offset_ms in zip(expect.PACKETS, (0.0, packet2_ms, packet3_ms)):
        for i, byte in enumerate(packet):
            events.append((start_s + (offset_ms + i * expect.PACKET_SPAN_MS / 5) / 1000.0, byte))
    return events


def made_up_session(timed, control_ms, run_ms):
    """A session of timed with every control measuring control_ms (its two
    intervals from the first mark) and every run starting packets 2 and 3
    at run_ms."""
    lines = {}
    results = []
    clock = 10.0
    for command in timed.commands:
        port = int(command.split()[1])
        if command.startswith("TIMEREF"):
            lines.setdefault(port, []).extend(control_events(clock, *control_ms))
            results.append(dosbox_harness.CommandResult(command, expect.control_text(port), 0))
        else:
            lines.setdefault(port, []).extend(run_events(clock, *run_ms))
            results.append(dosbox_harness.CommandResult(command, expect.sent_text(port), expect.SENT))
        clock += 2.0
    captures = {port: SimpleNamespace(events=events, data=bytes(b for _, b in events))
                for port, events in lines.items()}
    return SimpleNamespace(commands=results, captures=captures)


# name, what every control measured, when every run's packets 2 and 3
# started, and the failure message expected (None: passes).
JUDGE_CASES = [
    ("on_time", (50.0, 570.0), (50.0, 570.0), None),
    ("emulator_slow_and_program_with_it", (51.8, 571.8), (53.5, 573.5), None),
    ("program_late_against_the_control", (50.0, 570.0), (50.0, 572.5), "packet 3 starts at 572.50 ms in the median"),
    ("program_on_nominal_but_off_a_fast_control", (48.2, 568.2), (50.5, 570.5),
     "packet 2 starts at 50.50 ms in the median, not 48.20 ms"),
    ("pause_missing", (50.0, 570.0), (0.5, 570.0), "packet 2 starts at 0.50 ms, not 50.00 ms"),
    ("control_slipped_in_the_median", (50.0, 573.0), (50.0, 573.0), "this machine could not keep time"),
    ("control_slipped_program_on_time", (50.0, 582.0), (50.0, 570.0), "this machine could not keep time"),
]


class JudgeTest(expect.LineChecks, unittest.TestCase):
    def test_each_case(self):
        timed = expect.TimedRuns([("MORVANTE %d" % port, port) for port in PORTS])
        for name, control_ms, run_ms, failure in JUDGE_CASES:
            with self.subTest(name):
                session = made_up_session(timed, control_ms, run_ms)
                if failure is None:
                    self.assert_runs_on_schedule(session, timed)
                    continue
                with self.assertRaises(AssertionError) as raised:
                    self.assert_runs_on_schedule(session, timed)
                self.assertIn(failure, str(raised.exception))
                if "keep time" in failure:
                    self.assertNotIn("packet", str(raised.exception).split("\n")[0])

    def test_a_control_missing_from_the_line_fails(self):
        timed = expect.TimedRuns([("MORVANTE 1", 1)])
        session = made_up_session(timed, (50.0, 570.0), (50.0, 570.0))
        line = session.captures[1]
        line.events = line.events[1:]
        line.data = line.data[1:]
        with self.assertRaises(AssertionError) as raised:
            self.assert_runs_on_schedule(session, timed)
        self.assertIn("not the controls' marks and the packets", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
