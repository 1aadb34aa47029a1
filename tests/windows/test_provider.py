"""The Windows provider's parts under Wine on their own, through test tools
that link them: the pause, whose every length is at least the one asked for
and late by little; and the console event handler, called with each event
as the system would call it, Ctrl-Break included, which Wine cannot raise."""

import subprocess
import unittest

from morvante import windows_harness as w
from morvante.windows_harness import WineTest

LENGTHS_MS = (1, 2, 5, 20, 50, 200, 500)
# As the schedule tests allow on the late side: Wine adds none of its own,
# a busy test machine does.
LATE_MS = w.TOLERANCE_MS


class Pause(WineTest):
    def test_each_pause_lasts_at_least_its_length_and_ends_soon_after(self):
        # Run as the program's runs are (windows_harness.timely), so that a
        # busy machine does not keep the waking tool from a core.
        result = w.wine([w.tool("pause_length")] + [str(ms) for ms in LENGTHS_MS], stdout=subprocess.PIPE, check=True,
                        timely_start=True)
        measured = [tuple(int(field) for field in line.split()) for line in result.stdout.decode().splitlines()]
        self.assertEqual([ms for ms, _ in measured], list(LENGTHS_MS))
        for ms, microseconds in measured:
            with self.subTest(ms=ms):
                self.assertGreaterEqual(microseconds, ms * 1000, "the pause ended early")
                self.assertLess(microseconds, (ms + LATE_MS) * 1000, "the pause ended late")


class ConsoleEvents(WineTest):
    def test_each_event_records_a_break_and_the_closing_ones_wait_before_answering(self):
        result = w.wine([w.tool("console_events")], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().splitlines(), [
            # Handled at once: the run ends at its next step.
            "CTRL_C_EVENT: answer 1, break 1, 0 s",
            "CTRL_BREAK_EVENT: answer 1, break 1, 0 s",
            # The system ends the process once the handler returns: the
            # break is recorded at once, the answer held back 4 s.
            "CTRL_CLOSE_EVENT: answer 1, break 1, 4 s",
            "CTRL_LOGOFF_EVENT: answer 1, break 1, 4 s",
            "CTRL_SHUTDOWN_EVENT: answer 1, break 1, 4 s",
            # Any other: left to the system.
            "event 7: answer 0, break 0, 0 s",
        ])


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
