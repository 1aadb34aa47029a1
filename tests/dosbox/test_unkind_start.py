"""MORVANTE.COM on a port that earlier software left in an unkind state, in
DOSBox.

UARTSET.COM (tests/dos/uartset.cpp) writes the UART's registers just before
the run, as a program that had the port going might have left them, and
the far end of the line has sent a byte that waits in RBR. PORTCHK.COM
(tests/dos/portcheck.cpp) reads the state before and after. Expected in
each case: the banner and the success line, status 0, exactly the 18 bytes
on the line, and afterwards the port as every run leaves it (the vector
given back, the 8259A mask as before with the IRQ masked, IER 0, OUT2
clear), LCR with DLAB clear and the format the program set (03h: 8 data
bits, no parity, 1 stop bit), and DTR, RTS and OUT1 as found.

The cases:

- DLAB left set (LCR 83h), with the receive interrupt on (IER 01h, written
  before DLAB was set). Until the open clears DLAB, offsets 0 and 1 reach
  the divisor latch: IER's write of 0 and its readback, and the drain's RBR
  read. Only a real RBR read clears the waiting byte's request, so an open
  that left DLAB set reads DLL instead, never sees the UART quiet and takes
  it for absent. The waiting byte is what shows it: with none, the line
  setting's last LCR write clears DLAB before anything is sent, and such an
  open would go unnoticed here.

- The receive and transmit interrupts left on (IER 03h) and OUT2 set (MCR
  0Bh). The open writes IER 0 before it reads IER back, so this case does
  not try the readback against a nonzero IER: it tries that the write of 0
  comes first and reaches IER (without it the readback reads 03h and the
  UART is taken for absent), and that OUT2, found set, is clear after the
  close with DTR and RTS kept. One might expect the UART's requests,
  already on the IRQ line, to enter com_isr as the open unmasks the IRQ:
  in DOSBox 0.74 none does (com_isr, counting its entries in a build made
  to see it, was not entered during the open), so that path is not tried.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env UARTSET_COM,
PORTCHK_COM, else those names in build/tests/dos/.
"""

import sys
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness


# LCR after the run: the program's line control byte, 8N1.
LCR_8N1 = "03"
MCR_OUT2 = 0x08
MCR_LOOP = 0x10
WAITING_BYTE = b"\x5a"

# name: UARTSET's register writes, in order
CASES = {
    "DLAB left set, receive interrupt on": "IER 01 LCR 83",
    "receive and transmit interrupts on, OUT2 set": "IER 03 MCR 0B",
}


def setUpModule():
    global FILES
    FILES = {
        "MORVANTE.COM": expect.morvante_com(),
        "UARTSET.COM": expect.dos_tool("UARTSET"),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
    }


class UnkindStartTest(expect.PortChecks, unittest.TestCase):
    def test_the_run_sends_and_gives_the_port_back_whatever_state_it_found(self):
        for name, writes in CASES.items():
            with self.subTest(case=name):
                self.check_case(writes)

    def check_case(self, writes):
        with harness.LineCapture() as capture:
            # Sent at the connection, while DOSBox starts: it waits in RBR.
            capture.send(WAITING_BYTE)
            session = harness.run_session(["UARTSET 1 " + writes, "PORTCHK 1", "MORVANTE 1", "PORTCHK 1"], FILES,
                                          serial={1: capture})
        setter, before, run, after = session.commands
        for result in (before, run, after):
            sys.stderr.write("%-22s %r\n" % (result.command, result.output))
        self.assertEqual((setter.errorlevel, setter.output), (0, b""))
        self.assertEqual([b for _, b in capture.sent], list(WAITING_BYTE))
        before, after = expect.parse_portchk(before.output), expect.parse_portchk(after.output)
        # The state the run starts from is the one asked for.
        for register, value in zip(writes.split()[::2], writes.split()[1::2]):
            if register != "IER":  # with DLAB set, PORTCHK's IER is DLM
                self.assertEqual(before[register], value, before)
        self.assertEqual(before["MASKED"], "1", before)

        self.assertEqual((run.errorlevel, run.output), (expect.SENT, expect.sent_text(1)))
        self.assertEqual(capture.data.hex(" "), expect.SEQUENCE.hex(" "))
        self.assert_port_given_back(before, after)
        self.assertEqual(after["LCR"], LCR_8N1, "line format not the program's")
        self.assertEqual(int(after["MCR"], 16), int(before["MCR"], 16) & ~(MCR_OUT2 | MCR_LOOP),
                         "modem control lines changed")


if __name__ == "__main__":
    unittest.main()
