"""MORVANTE.COM three times in a row on one port, in DOSBox, with the IRQ's
mask bit found set (as the BIOS leaves it) and found clear (as a driver of
the partner port leaves it, here cleared by UARTSET.COM with nothing but
DOSBox's default handler behind it, an IRET that sends no end of interrupt).

DOSBox's IRQ lines float high where no UART drives them, so the close's
clearing of OUT2 makes a rising edge, which the masked 8259A keeps. A run
that left it waiting handed it to that default handler once the mask bit
went back clear: the IRQ stayed in service, and every later run on the port
said it was not sending. So each run must send its 18 bytes (status 0), and
PORTCHK.COM after each must find the port as it was before the first: the
vector, the mask, and the IRQ neither in service nor requested. COM1 (IRQ4)
and COM2 (IRQ3), each found both ways, in sessions side by side.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env PORTCHK_COM,
UARTSET_COM, else those names in build/tests/dos/.
"""

import concurrent.futures
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness

RUNS = 3
CASES = [(port, unmasked) for port in (1, 2) for unmasked in (False, True)]
SESSION_TIMEOUT_S = 90.0


def run_case(files, port, unmasked):
    check = "PORTCHK %d" % port
    commands = (["UARTSET %d MASK 00" % port] if unmasked else []) + [check]
    for _ in range(RUNS):
        commands += ["MORVANTE %d" % port, check]
    session = harness.run_session(commands, files, serial={port: "capture"}, timeout_s=SESSION_TIMEOUT_S)
    return session


def setUpModule():
    global SESSIONS
    files = {
        "MORVANTE.COM": expect.morvante_com(),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
        "UARTSET.COM": expect.dos_tool("UARTSET"),
    }
    with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
        futures = {case: pool.submit(run_case, files, *case) for case in CASES}
        SESSIONS = {case: future.result() for case, future in futures.items()}


class RunAfterRunTest(expect.PortChecks, unittest.TestCase):
    def test_each_run_sends_and_leaves_the_port_as_the_first_found_it(self):
        for (port, unmasked), session in sorted(SESSIONS.items()):
            with self.subTest(port=port, found="unmasked" if unmasked else "masked"):
                commands = session.commands[1:] if unmasked else session.commands
                found = expect.parse_portchk(commands[0].output)
                self.assertEqual(found["MASKED"], "0" if unmasked else "1", found)
                self.assertEqual((found["IN_SERVICE"], found["REQUESTED"]), ("0", "0"), found)
                for n in range(RUNS):
                    run, check = commands[1 + 2 * n], commands[2 + 2 * n]
                    with self.subTest(run=n + 1):
                        self.assertEqual((run.errorlevel, run.output), (expect.SENT, expect.sent_text(port)))
                        self.assert_port_given_back(found, expect.parse_portchk(check.output))
                self.assertEqual(session.captures[port].data, expect.SEQUENCE * RUNS)


if __name__ == "__main__":
    unittest.main()
