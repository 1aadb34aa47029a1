"""The driver moving several thousand bytes each way under DOSBox.

ECHO.COM (tests/dos/echo.cpp) opens the port with the driver and sends
back every byte it receives. The far end here sends 4000 bytes of every
value 0-255 and must get all of them back, in order, at 9600 baud and at
115200 (divisor 1), on COM1 and on COM2. The bytes go out in bursts the
driver's rings hold with room to spare; DOSBox's null modem feeds each
burst to the UART at the line rate, so the time a burst takes to come back
also shows the rate the driver programmed.

ECHO.COM is run as C:\\ECHO.COM: DOSBox's shell takes a bare "ECHO" (and
"ECHO.COM") for its own ECHO command.

Built files: env ECHO_COM, else build/tests/dos/ECHO.COM.
"""

import difflib
import random
import re
import sys
import threading
import time
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness


PAYLOAD_BYTES = 4000
BURST_BYTES = 2000
# Bursts start this many line times of a burst apart, so the far end sends
# at 80% of the line rate overall.
BURST_PERIOD_LINE_TIMES = 1.25
# Bits per byte on the line at 8N1: start, 8 data, stop.
BITS_PER_BYTE = 10
# A burst comes back no faster than the line allows, less a margin for
# DOSBox catching up after a slow host moment and for the 1 ms gathering
# of txdelay:1; the next faster rate would take half the time or less. And no slower than this
# many times its line time: a rate left at DOSBox's start-up 9600 would
# take 12 times as long at 115200.
SPAN_LOWER_FACTOR = 0.75
SPAN_UPPER_FACTOR = 4.0
# Sent until ECHO answers, before the payload; the payload does not start
# with it, so the echoed probes end where the payload's echo begins.
PROBE = 0xA5
# Probes DOSBox still held when ECHO opened the port come back within this
# time of the first answer (well inside ECHO's 3 s idle limit).
PROBES_SETTLE_S = 0.5
SESSION_TIMEOUT_S = 60.0

RUNS = [  # (port, baud)
    (1, 9600),
    (1, 115200),
    (2, 9600),
    (2, 115200),
]


def echo_com():
    return expect.dos_tool("ECHO")


def payload_for(port, baud):
    """PAYLOAD_BYTES bytes holding every value 0-255 at least 15 times, shuffled."""
    rng = random.Random(port * 1000003 + baud)
    data = bytearray(range(256)) * (PAYLOAD_BYTES // 256)
    data += bytes(rng.randrange(256) for _ in range(PAYLOAD_BYTES - len(data)))
    rng.shuffle(data)
    start = next(i for i, b in enumerate(data) if b != PROBE)
    return bytes(data[start:] + data[:start])


def matched_in_order(sent, received):
    """How many sent bytes came back in order (the rest were lost)."""
    matcher = difflib.SequenceMatcher(None, sent, received, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks())


class FarEnd:
    """Wakes ECHO with probes, then sends the payload in timed bursts."""

    def __init__(self, capture, payload, baud):
        self.capture = capture
        self.payload = payload
        self.burst_line_s = BURST_BYTES * BITS_PER_BYTE / baud
        self.probes_back = None  # bytes echoed before the payload was sent
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        if not harness.send_until_answered(self.capture, bytes([PROBE]), interval_s=0.1, timeout_s=30.0):
            self.error = "ECHO never answered a probe byte"
            return
        time.sleep(PROBES_SETTLE_S)
        self.probes_back = len(self.capture.events)
        start = time.monotonic()
        for n, first in enumerate(range(0, len(self.payload), BURST_BYTES)):
            due = start + n * BURST_PERIOD_LINE_TIMES * self.burst_line_s
            time.sleep(max(0.0, due - time.monotonic()))
            self.capture.send(self.payload[first:first + BURST_BYTES])


class EchoTest(unittest.TestCase):

    def test_every_byte_comes_back_in_order_at_each_rate(self):
        # Each run in a DOSBox session of its own, all at once.
        com = echo_com()
        sessions = expect.side_by_side(lambda run: self.echo_session(com, *run), RUNS)
        for (port, baud), session in zip(RUNS, sessions):
            with self.subTest(port=port, baud=baud):
                self.check_echo_run(port, baud, *session.result())

    def echo_session(self, com, port, baud):
        payload = payload_for(port, baud)
        with harness.LineCapture() as capture:
            far_end = FarEnd(capture, payload, baud)
            session = harness.run_session(["C:\\ECHO.COM %d %d" % (port, baud)], {"ECHO.COM": com},
                                          serial={port: capture}, timeout_s=SESSION_TIMEOUT_S)
            far_end.thread.join(timeout=5.0)
        return payload, capture, far_end, session

    def check_echo_run(self, port, baud, payload, capture, far_end, session):
        self.assertIsNone(far_end.error)
        self.assertIsNotNone(far_end.probes_back, "the far end never sent the payload")
        run = session.commands[0]
        events = capture.events
        probes = bytes(b for _, b in events[:far_end.probes_back])
        echoed = events[far_end.probes_back:]
        echoed_data = bytes(b for _, b in echoed)
        kept = matched_in_order(payload, echoed_data)
        sys.stderr.write("COM%d %6d baud: sent %d, echoed %d, lost %d, extra %d (after %d probe echoes)\n"
                         % (port, baud, len(payload), len(echoed_data), len(payload) - kept,
                            len(echoed_data) - kept, len(probes)))

        self.assertEqual(run.errorlevel, 0, run.output)
        self.assertEqual(probes, bytes([PROBE]) * len(probes), "bytes other than probes came back first")
        if echoed_data != payload:
            first_bad = next((i for i, (a, b) in enumerate(zip(payload, echoed_data)) if a != b),
                             min(len(payload), len(echoed_data)))
            self.fail("echo differs from the payload from byte %d on: %d of %d bytes came back in order, "
                      "%d received in all" % (first_bad, kept, len(payload), len(echoed_data)))
        # ECHO counts what it moved; the line saw the same, probes included.
        counts = re.search(rb"received (\d+) sent (\d+)", run.output)
        self.assertIsNotNone(counts, run.output)
        self.assertEqual((int(counts.group(1)), int(counts.group(2))), (len(events), len(events)))

        burst_line_s = (BURST_BYTES - 1) * BITS_PER_BYTE / baud
        for first in range(0, len(payload), BURST_BYTES):
            span_s = echoed[first + BURST_BYTES - 1][0] - echoed[first][0]
            self.assertGreaterEqual(span_s, SPAN_LOWER_FACTOR * burst_line_s,
                                    "burst at byte %d came back faster than %d baud allows" % (first, baud))
            self.assertLessEqual(span_s, SPAN_UPPER_FACTOR * burst_line_s,
                                 "burst at byte %d came back far slower than %d baud" % (first, baud))


if __name__ == "__main__":
    unittest.main()
