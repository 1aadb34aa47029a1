"""morvante.exe's schedule under Wine, judged by the times of the calls Wine
makes on the pseudo-terminal for the program (command.TimelineCases): each
packet and the close on its deadline, whatever the writes cost and however
late the far end reads."""

import unittest

from morvante import windows_harness as w
from morvante.command import TimelineCases
from morvante.windows_harness import WineTest


class Deadlines(TimelineCases, WineTest):
    HARNESS = w
    # Under Wine the program wakes from a pause through the wineserver, at
    # ordinary priority: within about 1.5 ms idle and with every core busy
    # (tools/bench_windows.sh). The close comes after the driver's queue
    # check and settings put back, each a call to the server.
    ON_TIME_MS = 5.0
    CLOSE_ON_TIME_MS = 20.0

    def line_for_run(self, reader_process):
        return self.line_on("COM9", reader_process=reader_process), "COM9"


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
