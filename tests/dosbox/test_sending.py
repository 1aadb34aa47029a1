"""The full run on COM1 to COM4, in DOSBox with every line captured: the
18 bytes, their timing, the console text and ERRORLEVEL 0."""

import unittest

import dosbox_harness
import morvante_expected as expect

PORTS = (1, 2, 3, 4)


def setUpModule():
    global SESSION
    com = expect.morvante_com()
    # All four ports in one session: each run must reach its own line and
    # no other (COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3).
    SESSION = dosbox_harness.run_session(
        ["MORVANTE %d" % port for port in PORTS], {"MORVANTE.COM": com},
        serial={port: "capture" for port in PORTS})


class SendingTest(expect.LineChecks, unittest.TestCase):
    def test_each_port_reports_the_sequence_sent(self):
        for port, result in zip(PORTS, SESSION.commands):
            with self.subTest(port=port):
                self.assertEqual(result.output, expect.sent_text(port))
                self.assertEqual(result.errorlevel, expect.SENT)

    def test_each_line_carries_the_three_packets_on_schedule(self):
        self.assert_sequence_on_schedule({port: SESSION.captures[port].events for port in PORTS})


if __name__ == "__main__":
    unittest.main()
