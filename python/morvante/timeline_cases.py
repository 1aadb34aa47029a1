"""The cases that judge a run's schedule by the times of the program's own
calls on the port (the preloaded logger's stamps), for the Linux build
(test_schedule.py here) and for morvante.exe under Wine
(tests/windows/test_schedule.py): packets 2 and 3 start 50 and 570 ms after
the first and the port closes 500 ms after packet 3, each on its deadline
however long the writes before it took and however late the far end reads.

A test class takes TimelineCases beside unittest.TestCase and gives it
ON_TIME_MS and CLOSE_ON_TIME_MS (how late a packet and the close may be)
and logged_run(delay_ms, reader_process, during), which makes one run on a
fresh line with its calls logged, checks that it sent the packets, and
returns (line, writes, what during(line, writes) returned)."""

from morvante import linux_harness as h

# Each of the six writes of packet 1 returning 15 ms after it handed its
# byte over takes 90 ms, past packet 2's moment at 50 ms.
OVERRUN_DELAY_MS = 15.0


class TimelineCases(h.TimelineChecks):
    def machine_during(self, writes):
        """The run's stopped WakeProbe, for a class that runs one; None."""
        return None

    def on_timeline(self, writes, expected=h.SCHEDULE_MS + (h.CLOSE_MS,)):
        self.assert_on_timeline(writes, self.ON_TIME_MS, expected, close_late_ms=self.CLOSE_ON_TIME_MS,
                                machine=self.machine_during(writes))

    def test_slow_writes_cost_nothing_on_the_timeline(self):
        # Every write slowed. Were each pause counted from the end of the
        # calls before it, 5 ms a write would put packet 2 30 ms and packet
        # 3 60 ms late.
        for delay_ms in (0.0, 5.0):
            with self.subTest(delay_ms=delay_ms):
                _, writes, _ = self.logged_run(delay_ms)
                self.on_timeline(writes)

    def test_a_step_past_its_moment_goes_at_once_and_the_later_deadlines_stay(self):
        _, writes, _ = self.logged_run(OVERRUN_DELAY_MS)
        calls = writes.writes()
        # Packet 2 follows the return of packet 1's last write at once, with
        # no pause of its own.
        packet_1_done = calls[5].after + OVERRUN_DELAY_MS / 1000.0
        self.assertGreater(packet_1_done, calls[0].before + h.SCHEDULE_MS[1] / 1000.0)
        gap_ms = (calls[6].before - packet_1_done) * 1000.0
        self.assertGreaterEqual(gap_ms, 0.0)
        self.assertLessEqual(gap_ms, self.ON_TIME_MS, "packet 2 waited after packet 1's writes")
        # Packet 3 and the close on their deadlines all the same.
        packet_2 = h.timeline_ms(writes)[1]
        self.on_timeline(writes, (0.0, packet_2) + h.SCHEDULE_MS[2:] + (h.CLOSE_MS,))

    def test_a_reader_stopped_across_packet_2_delays_its_reads_not_the_judged_schedule(self):
        # The far end's reader stopped (SIGSTOP) from 25 ms before packet 2
        # for 40 ms: the bytes wait in the pseudo-terminal meanwhile.
        def stop_reader(line, writes):
            return h.stop_reader_across(line, writes, h.SCHEDULE_MS[1], before_ms=25.0, for_ms=40.0)

        line, writes, (stopped, continued) = self.logged_run(reader_process=True, during=stop_reader)
        packet_2 = writes.written(h.PACKET_STARTS[1])
        if not stopped < packet_2 < continued:
            self.fail("the test could not stop the reader across packet 2 (the machine could not keep time): "
                      "stopped %.1f ms and continued %.1f ms after packet 2"
                      % ((stopped - packet_2) * 1000.0, (continued - packet_2) * 1000.0))
        read = line.arrival(h.PACKET_STARTS[1])
        self.assertGreaterEqual(read, continued, "packet 2 read while the reader stood")
        self.assertGreater((read - packet_2) * 1000.0, 10.0, "the read of packet 2 was not held up")
        self.on_timeline(writes)
