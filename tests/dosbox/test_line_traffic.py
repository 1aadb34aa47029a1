"""A device that keeps sending while MORVANTE runs: the program's receive
interrupts must change nothing it sends or prints."""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness

PORTS = (1, 2, 3, 4)
# About the line's full rate (960 bytes a second at 9600 baud), so receive
# interrupts come between transmit ones all through each run; the bytes
# include the packets' own 24h.
STREAM = bytes.fromhex("55aa240d")
STREAM_INTERVAL_S = 0.004


def setUpModule():
    global SESSION, TIMED
    com = expect.morvante_com()
    TIMED = expect.TimedRuns([("MORVANTE %d" % port, port) for port in PORTS])
    captures = {}
    for port in PORTS:
        captures[port] = dosbox_harness.LineCapture()
        captures[port].start_stream(STREAM, STREAM_INTERVAL_S)
    try:
        SESSION = dosbox_harness.run_session(TIMED.commands, dict(TIMED.files, **{"MORVANTE.COM": com}),
                                             serial=captures)
    finally:
        for capture in captures.values():
            capture.close()


class TrafficTest(expect.LineChecks, unittest.TestCase):
    def test_incoming_bytes_change_nothing_sent_or_printed(self):
        for port, result in zip(PORTS, TIMED.run_results(SESSION)):
            with self.subTest(port=port):
                sent = SESSION.captures[port].sent
                received = SESSION.captures[port].events
                # The device was talking before the first byte out and
                # after the last, so the whole run saw its traffic.
                self.assertTrue(received and sent[0][0] < received[0][0] and sent[-1][0] > received[-1][0],
                                "the stream did not cover the run")
                self.assertEqual(result.output, expect.sent_text(port))
                self.assertEqual(result.errorlevel, expect.SENT)
        self.assert_runs_on_schedule(SESSION, TIMED)


if __name__ == "__main__":
    unittest.main()
