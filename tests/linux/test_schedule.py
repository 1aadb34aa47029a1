"""morvante's schedule judged by the times of its own calls on the port
(command.TimelineCases): each packet and the close on its deadline,
whatever the writes cost and however late the far end reads."""

import unittest

from morvante import linux_harness as h
from morvante.command import TimelineCases


class Deadlines(TimelineCases, unittest.TestCase):
    HARNESS = h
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

    def line_for_run(self, reader_process):
        line = h.Line(reader_process=reader_process)
        self.addCleanup(line.close)
        return line, line.path

    def logged_run(self, *args, **kwargs):
        run = super().logged_run(*args, **kwargs)
        if not run[1].ran_real_time():
            self.skipTest("the program could not take real-time priority here (it needs root, CAP_SYS_NICE or "
                          "an RLIMIT_RTPRIO above 0): at ordinary priority a busy machine may wake it late")
        return run


if __name__ == "__main__":
    unittest.main()
