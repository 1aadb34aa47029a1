"""The cases that judge a run's schedule by the times of the program's own
calls on the port (the preloaded logger's stamps), for the Linux build
(test_schedule.py here) and for morvante.exe under Wine
(tests/windows/test_schedule.py): packets 2 and 3 start 50 and 570 ms after
the first and the port closes 500 ms after packet 3, however late the far
end reads.

A test class takes TimelineCases beside unittest.TestCase and gives it
ON_TIME_MS and CLOSE_ON_TIME_MS (how late a packet and the close may be)
and logged_run(delay_ms, reader_process, during), which makes one run on a
fresh line with its calls logged, checks that it sent the packets, and
returns (line, writes, what during(line, writes) returned)."""

import linux_harness as h


class TimelineCases(h.TimelineChecks):
    def on_timeline(self, writes, expected=h.SCHEDULE_MS + (h.CLOSE_MS,)):
        self.assert_on_timeline(writes, self.ON_TIME_MS, expected, close_late_ms=self.CLOSE_ON_TIME_MS)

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
