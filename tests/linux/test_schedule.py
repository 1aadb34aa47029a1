"""morvante's schedule judged by the times of its own calls on the port
(timeline_cases.py): each packet and the close on its deadline, whatever
the writes cost and however late the far end reads."""

import unittest

from morvante import linux_harness as h
from morvante.linux_harness import BANNER, SEQUENCE
from morvante.timeline_cases import TimelineCases


class Deadlines(TimelineCases, unittest.TestCase):
    # At real-time priority the program wakes at a deadline within a
    # fraction of a millisecond even with every core busy
    # (tools/bench_linux.sh); under QEMU's user mode the same wake-up runs
    # translated code first. The close comes once the driver has found the
    # output queue empty, a call or two after its deadline. A build that
    # cannot lock its memory may meet a page fault there, its close's code
    # idle since the open: such a close was seen 5.6 ms late on a machine
    # busy building, every packet on time; it is judged as the other tests
    # judge a run.
    ON_TIME_MS = 3.0 if h.EMULATOR else 1.0
    CLOSE_ON_TIME_MS = ON_TIME_MS if h.LOCKS_MEMORY else h.TOLERANCE_MS

    def setUp(self):
        self.probes = {}  # a run's WriteLog path -> its WakeProbe, where it ran at real-time priority

    def machine_during(self, writes):
        return self.probes.get(writes.path)

    def logged_run(self, delay_ms=0.0, reader_process=False, during=None):
        # Beside the run, a probe of what the machine gives a process at
        # the program's priority (linux_harness.WakeProbe).
        line = h.Line(reader_process=reader_process)
        self.addCleanup(line.close)
        writes = h.WriteLog(line.path, delay_ms=delay_ms)
        self.addCleanup(writes.remove)
        probe = h.WakeProbe()
        process, launched = h.start([line.path], writes=writes)
        try:
            seen = during(line, writes) if during else None
        finally:
            result = h.finish(process, launched)
            probe.stop()
        if probe.real_time:
            self.probes[writes.path] = probe
        self.assertEqual((result.status, result.stdout, result.stderr), (h.SENT, BANNER + h.sent_text(line.path), b""))
        self.assertEqual(writes.data(), SEQUENCE, "what the program wrote")
        self.assertEqual(line.settle(), SEQUENCE, "what reached the far end")
        if not writes.ran_real_time():
            self.skipTest("the program could not take real-time priority here (it needs root, CAP_SYS_NICE or "
                          "an RLIMIT_RTPRIO above 0): at ordinary priority a busy machine may wake it late")
        return line, writes, seen


if __name__ == "__main__":
    unittest.main()
