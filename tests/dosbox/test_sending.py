"""The full run on COM1 to COM4, in DOSBox with every line captured: the
18 bytes, their timing, the console text and ERRORLEVEL 0."""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness

PORTS = (1, 2, 3, 4)


def setUpModule():
    global SESSION, TIMED
    com = expect.morvante_com()
    # All four ports in one session: each run must reach its own line and
    # no other (COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3).
    TIMED = expect.TimedRuns([("MORVANTE %d" % port, port) for port in PORTS])
    SESSION = dosbox_harness.run_session(TIMED.commands, dict(TIMED.files, **{"MORVANTE.COM": com}),
                                         serial={port: "capture" for port in PORTS})


class SendingTest(expect.LineChecks, unittest.TestCase):
    def test_each_port_reports_the_sequence_sent(self):
        for port, result in zip(PORTS, TIMED.run_results(SESSION)):
            with self.subTest(port=port):
                self.assertEqual(result.output, expect.sent_text(port))
                self.assertEqual(result.errorlevel, expect.SENT)

    def test_each_line_carries_the_three_packets_on_schedule(self):
        self.assert_runs_on_schedule(SESSION, TIMED)


if __name__ == "__main__":
    unittest.main()
