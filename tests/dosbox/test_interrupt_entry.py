"""The port's interrupt entry with other segments and another stack loaded,
in DOSBox: SEGWAIT.COM (tests/dos/segwait.cpp) queues 300 bytes with the
driver and then waits with DS and ES on a data block of its own that holds
a canary pattern and SS:SP on a stack block of its own, as when DOS, the
BIOS or a TSR runs while bytes go out. Every byte must reach the line in
order, and the canary and the registers must be intact after the wait.

Built files: env SEGWAIT_COM, else build/tests/dos/SEGWAIT.COM.
"""

import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness

QUEUED_BYTES = 300
RUNS = [(1, 9600), (2, 115200)]  # (port, baud)


def queued():
    return bytes((i * 37 + 11) & 0xFF for i in range(QUEUED_BYTES))


def intact_text(port):
    return (b"SEGWAIT: COM%d queued %d bytes\r\n"
            b"SEGWAIT: ring drained\r\n"
            b"SEGWAIT: registers intact\r\n"
            b"SEGWAIT: canary intact\r\n" % (port, QUEUED_BYTES))


def setUpModule():
    global SESSION
    harness.require_dosbox()
    segwait = expect.dos_tool("SEGWAIT")
    SESSION = harness.run_session(["C:\\SEGWAIT.COM %d %d" % run for run in RUNS], {"SEGWAIT.COM": segwait},
                                  serial={port: "capture" for port, _ in RUNS})


class InterruptEntryTest(unittest.TestCase):
    def test_bytes_go_out_whole_and_in_order_while_foreign_segments_are_loaded(self):
        for n, (port, baud) in enumerate(RUNS):
            with self.subTest(port=port, baud=baud):
                result = SESSION.commands[n]
                self.assertEqual((result.output, result.errorlevel), (intact_text(port), 0))
                self.assertEqual(SESSION.captures[port].data.hex(" "), queued().hex(" "))


if __name__ == "__main__":
    unittest.main()
