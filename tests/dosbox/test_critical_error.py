"""MORVANTE.COM's answers to DOS critical errors (INT 24h), in DOSBox,
through the program's real handler: the assembly entry that DOS would call.

DOSBox's DOS raises no critical error of its own, so CRITERR.COM
(tests/dos/criterr.cpp), a tool of ours, runs MORVANTE as its child with
INT 21h hooked, and at one of MORVANTE's console writes calls whatever
INT 24h then holds, as DOS does. It reports INT 24h's vector and the
program's PSP at that moment (the handler is the program's when their
segments agree), and AL as the handler left it.

While the port is open the program promises these answers. On DOS 3 and
later: Fail (3) where AH allows Fail (bit 3); else Ignore (0) where AH
allows Ignore (bit 5); else Fail (which DOS turns into Abort: the one case
that ends the program with the port open, a known limit). On DOS 2, which
knows no Fail and has no such bits: Ignore always. CRITERR makes the
program see DOS 2.11 by answering its version call itself.

The probe: at the success line, the second write and the first after the
open, INT 24h is called once for each of the eight combinations of the
allowed-answer bits (AH's other bits as for a write to a character
device), and every register but AL must come back as it went in.

The raised errors: the success line's write meets a failing device (AH as
DOS sets it for a write to a character device, with the allowed answers;
DI "not ready"; BP:SI the device's header), and CRITERR does with the
answer what DOS does: fails the write, or returns as if it were made. The
run must go on as the host tests of the same case say: the banner alone on
the console (the failed line changes nothing else), status 0, the 18 bytes
on the line, and PORTCHK.COM's state after it as after any run.

Before the program's handler is installed (the banner, the first write),
INT 24h is not the program's, and an Abort there must end the run before
anything is touched. DOSBox's own handler gives AL back as it found it, so
CRITERR stands in for DOS's: a handler answering Abort, as DOS's own does
when the user answers A at its prompt. The run must then leave no text, no
byte on the line and the port exactly as found.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env CRITERR_COM,
PORTCHK_COM, else those names in build/tests/dos/.
"""

import re
import sys
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness as harness


# The answers in AL.
IGNORE, ABORT, FAIL = "00", "02", "03"
# AH's allowed-answer bits.
FAIL_ALLOWED, RETRY_ALLOWED, IGNORE_ALLOWED = 0x08, 0x10, 0x20
# AH's other bits for a write to a character device: bit 7 (not a disk),
# bit 0 (writing).
CHARACTER_DEVICE_WRITE = 0x81
SUCCESS_LINE_WRITE = 2
BANNER_WRITE = 1

# The program's promised answer on DOS 3 and later, by the allowed bits.
DOS3_ANSWERS = {
    0: FAIL,  # nothing allowed: DOS makes it Abort
    FAIL_ALLOWED: FAIL,
    RETRY_ALLOWED: FAIL,  # Retry alone: Abort too
    FAIL_ALLOWED | RETRY_ALLOWED: FAIL,
    IGNORE_ALLOWED: IGNORE,
    FAIL_ALLOWED | IGNORE_ALLOWED: FAIL,
    RETRY_ALLOWED | IGNORE_ALLOWED: IGNORE,
    FAIL_ALLOWED | RETRY_ALLOWED | IGNORE_ALLOWED: FAIL,
}
DOS2_ANSWERS = {bits: IGNORE for bits in DOS3_ANSWERS}

# The critical errors raised at the success line: CRITERR's options, AH,
# the answer and what DOS (as CRITERR plays it) makes of it.
ALL_ALLOWED = FAIL_ALLOWED | RETRY_ALLOWED | IGNORE_ALLOWED
RAISED = (
    ("DOS 5, all answers allowed", "", CHARACTER_DEVICE_WRITE | ALL_ALLOWED, FAIL, "FAIL"),
    ("DOS 5, Fail not allowed", "", CHARACTER_DEVICE_WRITE | RETRY_ALLOWED | IGNORE_ALLOWED, IGNORE, "IGNORE"),
    # DOS 2 sets none of the allowed-answer bits.
    ("DOS 2.11", "/2", CHARACTER_DEVICE_WRITE, IGNORE, "IGNORE"),
)

HANDLER_LINE = re.compile(rb"CRITERR: HANDLER=([0-9A-F]{4}):([0-9A-F]{4}) PSP=([0-9A-F]{4})\r\n")
PROBE_LINE = re.compile(rb"CRITERR: AH=([0-9A-F]{2}) AL=([0-9A-F]{2}) CHANGED=(\S+)\r\n")
RAISED_LINE = re.compile(rb"CRITERR: AH=([0-9A-F]{2}) AL=([0-9A-F]{2}) DONE=([A-Z]+)\r\n")
CHILD_LINE = b"CRITERR: child status %d\r\n"


def setUpModule():
    global FILES
    FILES = {
        "MORVANTE.COM": expect.morvante_com(),
        "CRITERR.COM": expect.dos_tool("CRITERR"),
        "PORTCHK.COM": expect.dos_tool("PORTCHK"),
    }


def criterr(write, action, options=""):
    return "CRITERR %d %s %sC:\\MORVANTE.COM 1" % (write, action, options + " " if options else "")


class CriticalErrorTest(expect.PortChecks, unittest.TestCase):
    def split_output(self, result, first_line):
        """CRITERR's first line, MORVANTE's text, the handler's segments and
        CRITERR's lines of findings, checked for their frame."""
        sys.stderr.write("%s\n%s\n" % (result.command, result.output.decode("latin-1")))
        output = result.output
        self.assertTrue(output.startswith(first_line + b"\r\n"), output)
        handler = HANDLER_LINE.search(output)
        self.assertIsNotNone(handler, output)
        self.assertTrue(output.endswith(CHILD_LINE % result.errorlevel), output)
        morvante_text = output[len(first_line) + 2:handler.start()]
        findings = output[handler.end():-len(CHILD_LINE % result.errorlevel)]
        return morvante_text, handler.group(1), handler.group(3), findings

    def assert_raised(self, findings, ah, answer, done):
        """CRITERR's one line for a raised error: AH as raised, the answer, and
        what DOS made of it."""
        line = RAISED_LINE.fullmatch(findings)
        self.assertIsNotNone(line, findings)
        self.assertEqual(line.groups(), (b"%02X" % ah, answer.encode(), done.encode()), findings)

    def test_the_installed_handler_answers_each_combination_of_allowed_answers(self):
        versions = (("DOS 5", "", DOS3_ANSWERS), ("DOS 2.11", "/2", DOS2_ANSWERS))
        commands = ["PORTCHK 1"]
        for _, options, _ in versions:
            commands += [criterr(SUCCESS_LINE_WRITE, "PROBE", options), "PORTCHK 1"]
        session = harness.run_session(commands, FILES, serial={1: "capture"})
        results = session.commands
        before = expect.parse_portchk(results[0].output)
        self.assertEqual(session.captures[1].data.hex(" "), (expect.SEQUENCE * len(versions)).hex(" "))
        for n, (version, options, promised) in enumerate(versions):
            run, after = results[1 + 2 * n], results[2 + 2 * n]
            with self.subTest(version=version):
                self.assertEqual(run.errorlevel, expect.SENT)
                first_line = b"CRITERR: at write 2: PROBE" + (b" as DOS 2.11" if options else b"")
                text, handler_segment, psp, findings = self.split_output(run, first_line)
                self.assertEqual(text, expect.sent_text(1))
                self.assertEqual(handler_segment, psp, "INT 24h is not the program's at the success line")
                lines = PROBE_LINE.findall(findings)
                self.assertEqual(PROBE_LINE.sub(b"", findings), b"", findings)
                self.assertEqual(len(lines), len(promised), findings)
                # By the allowed-answer bits, in hex.
                answers = {"%02X" % (int(ah, 16) & ~CHARACTER_DEVICE_WRITE): al.decode() for ah, al, _ in lines}
                changed = {ah.decode(): registers.decode() for ah, _, registers in lines if registers != b"-"}
                self.assertEqual(changed, {}, "registers other than AL changed by the handler, by AH")
                self.assertEqual(answers, {"%02X" % bits: al for bits, al in promised.items()})
                self.assert_port_given_back(before, expect.parse_portchk(after.output))

    def test_a_failing_console_write_is_answered_and_the_run_goes_on_to_the_close(self):
        for name, options, ah, answer, done in RAISED:
            with self.subTest(case=name):
                session = harness.run_session(
                    ["PORTCHK 1", criterr(SUCCESS_LINE_WRITE, "%02X" % ah, options), "PORTCHK 1"], FILES,
                    serial={1: "capture"})
                before, run, after = session.commands
                first_line = (b"CRITERR: at write 2: raise AH=%02X DI=0002" % ah
                              + (b" as DOS 2.11" if options else b""))
                text, handler_segment, psp, findings = self.split_output(run, first_line)
                self.assertEqual(handler_segment, psp, "INT 24h is not the program's at the success line")
                self.assert_raised(findings, ah, answer, done)
                self.assertEqual((run.errorlevel, text), (expect.SENT, expect.BANNER))
                self.assertEqual(session.captures[1].data.hex(" "), expect.SEQUENCE.hex(" "))
                self.assert_port_given_back(expect.parse_portchk(before.output), expect.parse_portchk(after.output))

    def test_an_abort_at_the_banner_ends_the_run_before_the_port_is_touched(self):
        ah = CHARACTER_DEVICE_WRITE | ALL_ALLOWED
        session = harness.run_session(["PORTCHK 1", criterr(BANNER_WRITE, "%02X" % ah, "/A"), "PORTCHK 1"], FILES,
                                      serial={1: "capture"})
        before, run, after = session.commands
        text, handler_segment, psp, findings = self.split_output(
            run, b"CRITERR: at write 1: raise AH=%02X DI=0002 with Abort from INT 24h" % ah)
        self.assertNotEqual(handler_segment, psp,
                            "INT 24h is the program's already at the banner: this case no longer tries DOS's own")
        self.assert_raised(findings, ah, ABORT, "ABORT")
        # The status of the ending CRITERR plays for DOS, not one of the program's.
        self.assertEqual((run.errorlevel, text), (0, b""))
        self.assertEqual(session.captures[1].data, b"")
        self.assertEqual(after.output, before.output, "the port was touched")


if __name__ == "__main__":
    unittest.main()
