"""What a program built on the driver leaves behind at its port, in DOSBox.

In one DOSBox session per port, PORTCHK.COM (tests/dos/portcheck.cpp)
reads the port's state before and after each run of MORVANTE.COM and of
ECHO.COM: the IRQ's vector, the 8259A's mask, and the UART's LCR, IER and
MCR. After every run the vector must be the one found before, the 8259A
mask as before (the port's IRQ masked or not, as found), IER 0, OUT2 clear,
DTR, RTS and OUT1 as they were, and LOOP clear. UARTSET.COM
(tests/dos/uartset.cpp) first gives MCR a known value, twice, so that each
of DTR, RTS and OUT1 is seen both set and clear across the runs, and the
last MORVANTE run finds the UART left in loopback by earlier software.
UARTSET also clears the IRQ's mask bit before runs on COM3 and COM4, as a
driver of COM1 or COM2 on the same line (a mouse driver) leaves it, and
those runs must leave it clear.

The far end makes sure each run used the port: MORVANTE's packets reach
the line, and ECHO, woken by probe bytes once they have, sends them back.
The run that found LOOP set turns it off and puts its packets on the line
too.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env ECHO_COM,
PORTCHK_COM, UARTSET_COM, else those names in build/tests/dos/.
"""

import sys
import threading
import time
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness


# MCR bits, as hardware/uart_8250.h names them.
MCR_DTR = 0x01
MCR_RTS = 0x02
MCR_OUT1 = 0x04
MCR_LOOP = 0x10

# The two MCR values set before the runs; OUT2 is the driver's own to set
# and clear.
PRESET_LINE = MCR_DTR | MCR_OUT1
PRESET_LOOP = MCR_RTS | MCR_LOOP
KEPT_BITS = ("DTR", "RTS", "OUT1")

# MORVANTE's three packets: 18 bytes on the line.
MORVANTE_LINE_BYTES = len(expect.SEQUENCE)
PROBE = 0xA5
SESSION_TIMEOUT_S = 90.0

# The PC's assignments; PORTCHK prints what it looked at.
PORTS = {  # port: (base address, IRQ)
    1: (0x3F8, 4),
    2: (0x2F8, 3),
    3: (0x3E8, 4),
    4: (0x2E8, 3),
}


class FarEnd:
    """Waits for MORVANTE's packets, then sends probes until ECHO answers."""

    def __init__(self, capture):
        self.capture = capture
        self.morvante_bytes = None  # what had come when the probes began
        self.echo_answered = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        deadline = time.monotonic() + 30.0
        while len(self.capture.events) < MORVANTE_LINE_BYTES and time.monotonic() < deadline:
            time.sleep(0.01)
        self.morvante_bytes = len(self.capture.events)
        self.echo_answered = harness.send_until_answered(self.capture, bytes([PROBE]), interval_s=0.1,
                                                         timeout_s=40.0)


class PortStateTest(expect.PortChecks, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.files = {
            "MORVANTE.COM": expect.morvante_com(),
            "ECHO.COM": expect.dos_tool("ECHO"),
            "PORTCHK.COM": expect.dos_tool("PORTCHK"),
            "UARTSET.COM": expect.dos_tool("UARTSET"),
        }

    def test_each_run_leaves_the_port_as_found(self):
        # Each port in a DOSBox session of its own, all at once.
        ports = sorted(PORTS)
        for port, session in zip(ports, expect.side_by_side(self.port_session, ports)):
            with self.subTest(port=port):
                self.check_port(port, *session.result())

    def port_session(self, port):
        check = "PORTCHK %d" % port
        commands = [
            "UARTSET %d MCR %02X" % (port, PRESET_LINE),
            check,                                  # 1: before MORVANTE
            "MORVANTE %d" % port,
            check,                                  # 3: after MORVANTE, before ECHO
            "C:\\ECHO.COM %d 9600" % port,
            check,                                  # 5: after ECHO
            "UARTSET %d MCR %02X" % (port, PRESET_LOOP),
            check,                                  # 7: before MORVANTE in loopback
            "MORVANTE %d" % port,
            check,                                  # 9: after it
        ]
        with harness.LineCapture() as capture:
            far_end = FarEnd(capture)
            session = harness.run_session(commands, self.files, serial={port: capture},
                                          timeout_s=SESSION_TIMEOUT_S)
            far_end.thread.join(timeout=5.0)
        return capture, far_end, session

    def check_port(self, port, capture, far_end, session):
        results = session.commands
        for result in results:
            self.assertEqual(result.errorlevel, 0, "%s: %r" % (result.command, result.output))
        states = {n: expect.parse_portchk(results[n].output) for n in (1, 3, 5, 7, 9)}
        for n in sorted(states):
            sys.stderr.write("after %-22s %s" % (results[n - 1].command, results[n].output.decode("ascii")))

        base, irq = PORTS[port]
        for n, preset in ((1, PRESET_LINE), (7, PRESET_LOOP)):
            before = states[n]
            # The comparisons below are only worth something if PORTCHK
            # looked at the right port and sees what UARTSET wrote.
            self.assertEqual((before["PORT"], int(before["BASE"], 16), int(before["IRQ"])),
                             ("COM%d" % port, base, irq))
            self.assertEqual(int(before["MCR"], 16), preset, before)
            self.assertEqual(before["MASKED"], "1", before)

        for before_n, after_n in ((1, 3), (3, 5), (7, 9)):
            before, after = states[before_n], states[after_n]
            program = results[after_n - 1].command
            with self.subTest(program=program, preset=before["MCR"]):
                self.assert_port_given_back(before, after)
                self.assertEqual({b: after[b] for b in KEPT_BITS}, {b: before[b] for b in KEPT_BITS},
                                 "modem control lines changed")
                self.assertEqual(after["LOOP"], "0", "loopback left on")

        # Each run really had the port: MORVANTE's packets reached the line,
        # ECHO answered with probes only, and the run that found loopback on
        # put its packets on the line as well.
        line = capture.data
        self.assertEqual(far_end.morvante_bytes, MORVANTE_LINE_BYTES, line.hex())
        self.assertTrue(far_end.echo_answered, "ECHO never answered a probe")
        self.assertEqual(line[:MORVANTE_LINE_BYTES], expect.SEQUENCE, line.hex(" "))
        self.assertEqual(line[-MORVANTE_LINE_BYTES:], expect.SEQUENCE, "in loopback: " + line.hex(" "))
        echoed = line[MORVANTE_LINE_BYTES:-MORVANTE_LINE_BYTES]
        self.assertGreater(len(echoed), 0)
        self.assertEqual(echoed, bytes([PROBE]) * len(echoed))

    def test_a_failed_open_leaves_the_vector_and_mask_as_found(self):
        # No UART at COM3: com_open hooks the vector and unmasks the IRQ
        # before it finds that out, and com_close must undo both; the last
        # run finds IRQ4 unmasked (UARTSET, as a driver of COM1 would leave
        # it) and must leave it so. The missing UART's registers read FFh,
        # so only the vector and the mask say anything here.
        port = 3
        check = "PORTCHK %d" % port
        commands = [check, "MORVANTE %d" % port, check, "C:\\ECHO.COM %d 9600" % port, check,
                    "UARTSET %d MASK 00" % port, check, "MORVANTE %d" % port, check]
        session = harness.run_session(commands, self.files, serial={port: harness.SERIAL_DISABLED},
                                      timeout_s=SESSION_TIMEOUT_S)
        results = session.commands
        # 2: no UART answers, for MORVANTE and ECHO alike.
        self.assertEqual([r.errorlevel for r in results], [0, 2, 0, 2, 0, 0, 0, 2, 0],
                         [r.output for r in results])
        states = {n: expect.parse_portchk(results[n].output) for n in (0, 2, 4, 6, 8)}
        for n in sorted(states):
            sys.stderr.write("after %-22s %s" % (results[n - 1].command if n else "start",
                                                 results[n].output.decode("ascii")))
        self.assertEqual(states[0]["MASKED"], "1", states[0])
        self.assertEqual(states[6]["MASKED"], "0", states[6])
        for before_n, after_n in ((0, 2), (2, 4), (6, 8)):
            before, after = states[before_n], states[after_n]
            with self.subTest(program=results[after_n - 1].command, masked=before["MASKED"]):
                self.assertEqual(after["HANDLER"], before["HANDLER"], "vector not given back")
                self.assertEqual(after["IMR"], before["IMR"], "8259A mask changed")

    def test_an_irq_found_unmasked_is_left_unmasked(self):
        # COM3 and COM4 share IRQ4 and IRQ3 with COM1 and COM2, whose driver
        # (a mouse driver) keeps the line unmasked for its own device.
        # UARTSET clears the bit as such a driver leaves it; each run sends
        # its packets and must leave the bit clear, the rest as found.
        commands = []
        for port in (3, 4):
            commands += ["UARTSET %d MASK 00" % port, "PORTCHK %d" % port, "MORVANTE %d" % port,
                         "PORTCHK %d" % port]
        session = harness.run_session(commands, self.files,
                                      serial={3: harness.SERIAL_DUMMY, 4: harness.SERIAL_DUMMY},
                                      timeout_s=SESSION_TIMEOUT_S)
        results = session.commands
        for n, port in enumerate((3, 4)):
            with self.subTest(port=port):
                before = expect.parse_portchk(results[4 * n + 1].output)
                run = results[4 * n + 2]
                after = expect.parse_portchk(results[4 * n + 3].output)
                sys.stderr.write("before %s %s" % (run.command, results[4 * n + 1].output.decode("ascii")))
                sys.stderr.write("after  %s %s" % (run.command, results[4 * n + 3].output.decode("ascii")))
                self.assertEqual(before["PORT"], "COM%d" % port, before)
                self.assertEqual(before["MASKED"], "0", "UARTSET did not unmask the IRQ: %r" % before)
                self.assertEqual((run.output, run.errorlevel), (expect.sent_text(port), expect.SENT))
                self.assert_port_given_back(before, after)


if __name__ == "__main__":
    unittest.main()
