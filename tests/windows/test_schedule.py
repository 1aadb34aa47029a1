"""morvante.exe's schedule under Wine, judged by the times of the calls Wine
makes on the pseudo-terminal for the program (tests/linux/timeline_cases.py):
each packet and the close on its deadline, whatever the writes cost and
however late the far end reads."""

import unittest

from morvante import windows_harness as w
from morvante.timeline_cases import TimelineCases
from morvante.windows_harness import BANNER, SEQUENCE, WineTest


class Deadlines(TimelineCases, WineTest):
    # Under Wine the program wakes from a pause through the wineserver, at
    # ordinary priority: within about 1.5 ms idle and with every core busy
    # (tools/bench_windows.sh). The close comes after the driver's queue
    # check, purge and settings put back, each a call to the server.
    ON_TIME_MS = 5.0
    CLOSE_ON_TIME_MS = 20.0

    def logged_run(self, delay_ms=0.0, reader_process=False, during=None):
        line = w.Line(reader_process=reader_process)
        self.addCleanup(line.close)
        w.plug("COM9", line)
        self.addCleanup(w.unplug, "COM9")
        writes = w.h.WriteLog(line.path, delay_ms=delay_ms)
        self.addCleanup(writes.remove)
        process, launched = w.start(["COM9"], writes=writes)
        try:
            seen = during(line, writes) if during else None
        finally:
            result = w.finish(process, launched)
        self.assertEqual((result.status, result.stdout, result.stderr), (w.SENT, BANNER + w.sent_text("COM9"), b""))
        self.assertEqual(writes.data(), SEQUENCE, "what the program wrote")
        self.assertEqual(line.settle(), SEQUENCE, "what reached the far end")
        return line, writes, seen


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
