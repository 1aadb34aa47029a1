"""Ports without a line: no UART at the address gives "No serial port
found" and ERRORLEVEL 2; a UART with nothing attached still sends, status 0."""

import concurrent.futures
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness

PORTS = (1, 2, 3, 4)
# Two sessions, each port once a UART with nothing attached and once absent.
WIRINGS = (
    {1: "dummy", 2: "disabled", 3: "dummy", 4: "disabled"},
    {1: "disabled", 2: "dummy", 3: "disabled", 4: "dummy"},
)
EXPECTED = {
    "dummy": (expect.sent_text, expect.SENT),
    "disabled": (expect.no_port_text, expect.NO_PORT),
}


def setUpModule():
    global SESSIONS
    com = expect.morvante_com()
    with concurrent.futures.ThreadPoolExecutor(len(WIRINGS)) as pool:
        SESSIONS = list(pool.map(
            lambda wiring: dosbox_harness.run_session(
                ["MORVANTE %d" % port for port in PORTS], {"MORVANTE.COM": com}, serial=wiring),
            WIRINGS))


class PortPresenceTest(unittest.TestCase):
    def test_each_port_absent_or_with_nothing_attached(self):
        for wiring, session in zip(WIRINGS, SESSIONS):
            for port, result in zip(PORTS, session.commands):
                text, errorlevel = EXPECTED[wiring[port]]
                with self.subTest(port=port, uart=wiring[port]):
                    self.assertEqual(result.output, text(port))
                    self.assertEqual(result.errorlevel, errorlevel)


if __name__ == "__main__":
    unittest.main()
