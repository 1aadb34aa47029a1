"""A UART wired to another IRQ than its port's own, in DOSBox: COM1 on IRQ 5
(a card jumpered otherwise) and COM2 on IRQ 4 (the line COM1 and COM3 use).

The program hooks the port's own IRQ, so the transmit interrupt never
comes: after packet 2's pause it finds the bytes still queued, says so and
exits with status 2, having put nothing on the line. PORTCHK.COM
(tests/dos/portcheck.cpp) reads the port before and after: the vector, the
8259A mask, IER and OUT2 as after any run.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env PORTCHK_COM,
else build/tests/dos/PORTCHK.COM.
"""

import concurrent.futures
import sys
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness


WIRINGS = {1: 5, 2: 4}  # port: the IRQ its UART is wired to
SESSION_TIMEOUT_S = 60.0


def run_wiring(files, port, irq):
    with harness.LineCapture() as capture:
        session = harness.run_session(
            ["PORTCHK %d" % port, "MORVANTE %d" % port, "PORTCHK %d" % port], files,
            serial={port: capture}, serial_options={port: "irq:%d" % irq}, timeout_s=SESSION_TIMEOUT_S)
    return session, capture.data


def setUpModule():
    global RUNS
    files = {
        "MORVANTE.COM": expect.morvante_com(),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
    }
    with concurrent.futures.ThreadPoolExecutor(len(WIRINGS)) as pool:
        futures = {port: pool.submit(run_wiring, files, port, irq) for port, irq in WIRINGS.items()}
        RUNS = {port: future.result() for port, future in futures.items()}


class IrqWiringTest(expect.PortChecks, unittest.TestCase):
    def test_a_uart_on_another_irq_is_reported_as_not_sending(self):
        for port, (session, line) in sorted(RUNS.items()):
            with self.subTest(port=port, irq=WIRINGS[port]):
                before, run, after = session.commands
                sys.stderr.write("COM%d on IRQ %d: before %safter  %s" % (
                    port, WIRINGS[port], before.output.decode("ascii"), after.output.decode("ascii")))
                self.assertEqual(run.output, expect.not_sending_text(port))
                self.assertEqual(run.errorlevel, expect.NO_PORT)
                self.assertEqual(line, b"", "bytes reached the line")

                found, left = expect.parse_portchk(before.output), expect.parse_portchk(after.output)
                # PORTCHK looks at the port's own IRQ, the one the program hooks.
                self.assertEqual((found["PORT"], int(found["IRQ"])), ("COM%d" % port, expect.PORT_IRQ[port]))
                self.assert_port_given_back(found, left)


if __name__ == "__main__":
    unittest.main()
