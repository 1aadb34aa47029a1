"""morvante.exe under Wine refusing or failing: the command line's options,
usage and port errors byte for byte, a text asked for that cannot be
written, ports that cannot be opened, a port another run holds, and a line
whose far end goes away after packet 1, or after packet 3 and the success
line, before the close. Each gives its line with CR LF line ends and its
status, and never the success line unless the line went after it; only a
run that opened its port shows the banner."""

import os
import select
import subprocess
import tempfile
import time
import unittest

from morvante import windows_harness as w
from morvante.windows_harness import (BANNER, HELP_TEXT, MISSING_PORT_TEXT, SEQUENCE, VERSION_TEXT, WineTest,
                                      cannot_open_text, extra_operand_text, invalid_option_text, invalid_port_text,
                                      not_a_port_text, out_of_range_text, unrecognized_option_text)

# The pauses before packet 3 and after the success line, none of which
# ends early: the program cannot close its port sooner after its launch.
CLOSE_NOT_BEFORE_S = (w.FIRST_PACKET_MS + w.SCHEDULE_MS[2] + w.LAST_PAUSE_MS) / 1000.0


def read_until(process, text, timeout=10.0):
    """What the running program has written to standard output, once it is
    text (or the program has ended, or the time is up)."""
    seen = b""
    deadline = time.monotonic() + timeout
    while len(seen) < len(text):
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(process.stdout.fileno(), len(text) - len(seen)) if ready else b""
        if not chunk:
            break
        seen += chunk
    return seen


class CommandLine(WineTest):
    def test_each_command_line_gives_its_status_stdout_and_stderr(self):
        not_found = cannot_open_text("COM200", w.system_message(w.ERROR_FILE_NOT_FOUND))
        cases = [
            (["--help"], 0, HELP_TEXT, b""),
            (["-h"], 0, HELP_TEXT, b""),
            (["/?"], 0, HELP_TEXT, b""),
            (["COM9", "/?"], 0, HELP_TEXT, b""),
            (["COM9", "--help"], 0, HELP_TEXT, b""),
            (["--version"], 0, VERSION_TEXT, b""),
            # A long option shortened to any beginning of it.
            (["--he"], 0, HELP_TEXT, b""),
            (["--v"], 0, VERSION_TEXT, b""),
            (["--li", "COM9"], 1, b"", extra_operand_text("COM9")),
            (["--versions"], 1, b"", unrecognized_option_text("--versions")),
            # --list takes no operand, wherever it stands.
            (["--list", "COM9"], 1, b"", extra_operand_text("COM9")),
            (["COM9", "-l"], 1, b"", extra_operand_text("COM9")),
            # "--" ends the options.
            (["--", "/?"], 1, b"", invalid_port_text("/?")),
            (["--", "COM200"], 2, b"", not_found),
            (["--", "COM200", "-x"], 1, b"", extra_operand_text("-x")),
            (["--bogus"], 1, b"", unrecognized_option_text("--bogus")),
            (["-x", "COM9"], 1, b"", invalid_option_text("x")),
            # The first and last letters of both ranges, after a port.
            (["COM200", "-A"], 1, b"", invalid_option_text("A")),
            (["COM200", "-Z"], 1, b"", invalid_option_text("Z")),
            (["COM200", "-a"], 1, b"", invalid_option_text("a")),
            (["COM200", "-z"], 1, b"", invalid_option_text("z")),
            ([], 1, b"", MISSING_PORT_TEXT),
            (["COM200", "x"], 1, b"", extra_operand_text("x")),
            (["1", "2", "3"], 1, b"", extra_operand_text("2")),
            # COM1 to COM255 are names Windows gives ports; nothing else is,
            # and a Linux device path means nothing here.
            (["COM255"], 2, b"", cannot_open_text("COM255", w.system_message(w.ERROR_FILE_NOT_FOUND))),
            (["COM0"], 1, b"", invalid_port_text("COM0")),
            (["COM256"], 1, b"", invalid_port_text("COM256")),
            (["COM07"], 1, b"", invalid_port_text("COM07")),
            (["COM"], 1, b"", invalid_port_text("COM")),
            # The device namespace's prefix with no device after it.
            (["\\\\.\\"], 1, b"", invalid_port_text("\\\\.\\")),
            (["/dev/ttyS0"], 1, b"", invalid_port_text("/dev/ttyS0")),
            # A number is decimal digits and nothing else.
            (["3x"], 1, b"", invalid_port_text("3x")),
            (["+2"], 1, b"", invalid_port_text("+2")),
            (["1.5"], 1, b"", invalid_port_text("1.5")),
            ([" 3"], 1, b"", invalid_port_text(" 3")),
            (["-1"], 1, b"", invalid_port_text("-1")),
            # A number out of range, as the user gave it; above 4, the name
            # that would do.
            (["0"], 1, b"", out_of_range_text("0")),
            (["5"], 1, b"", out_of_range_text("5", "COM5")),
            (["007"], 1, b"", out_of_range_text("007", "COM7")),
            (["255"], 1, b"", out_of_range_text("255", "COM255")),
            (["256"], 1, b"", out_of_range_text("256")),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = w.run(args)
                self.assertEqual((result.status, result.stdout, result.stderr), (status, stdout, stderr))

    def test_a_text_asked_for_that_cannot_be_written_is_an_error_of_status_one(self):
        disk_full = w.system_message(w.ERROR_DISK_FULL)
        for args in (["--help"], ["--version"], ["--list"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    result = w.wine([w.program()] + args, stdout=full, stderr=subprocess.PIPE)
                self.assertEqual((result.returncode, result.stderr), (1, w.write_error_text(disk_full)))


class Unopenable(WineTest):
    def test_a_port_that_is_not_there_is_named_with_the_systems_reason(self):
        not_found = w.system_message(w.ERROR_FILE_NOT_FOUND)
        for argument in ("COM200", r"\\.\NoSuchPort"):
            with self.subTest(argument=argument):
                result = w.run([argument])
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.NO_PORT, b"", cannot_open_text(argument, not_found)))

    def test_a_com_port_that_is_not_there_is_named_as_given_and_never_called_no_serial_port(self):
        # COM3 is mapped to a link that leads nowhere, which Wine opens and
        # then finds to take no serial requests, as NUL takes none; its reason
        # is Wine's own.
        for argument, named in (("3", b"COM3"), ("com3", b"com3"), (r"\\.\COM3", rb"\\\\\.\\COM3")):
            with self.subTest(argument=argument):
                result = w.run([argument])
                self.assertEqual((result.status, result.stdout), (w.NO_PORT, b""))
                self.assertRegex(result.stderr, rb"\Amorvante: cannot open '" + named + rb"': [^\r\n]+\r\n\Z")

    def test_a_name_that_opens_something_that_is_no_serial_port_says_so_and_leaves_it_alone(self):
        # Wine's drive Z: is the Linux root: a file of the test's own.
        handle, plain = tempfile.mkstemp()
        self.addCleanup(os.remove, plain)
        os.write(handle, b"untouched")
        os.close(handle)
        for name in (r"\\.\NUL", r"\\.\C:", r"\\.\Z:" + plain.replace("/", "\\")):
            with self.subTest(name=name):
                result = w.run([name])
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.NO_PORT, b"", not_a_port_text(name)))
        with open(plain, "rb") as f:
            self.assertEqual(f.read(), b"untouched")


class HeldOrGone(WineTest):
    def test_a_second_run_on_a_port_in_use_is_refused_and_the_first_goes_through_whole(self):
        line = self.line_on("COM9")
        first, launched = w.start(["COM9"])
        self.assertTrue(line.wait_for(1, timeout=10), "the first run sent nothing")
        second = w.run(["COM9"])
        first = w.finish(first, launched)
        self.assertEqual((first.status, first.stdout), (w.SENT, BANNER + w.sent_text("COM9")))
        if second.status == w.SENT:
            self.skipTest("this Wine does not enforce a device's sharing mode: both runs sent (%d bytes)"
                          % len(line.settle()))
        self.assertEqual((second.status, second.stdout, second.stderr),
                         (w.NO_PORT, b"", cannot_open_text("COM9", w.system_message(w.ERROR_ACCESS_DENIED))))
        self.assertEqual(line.settle(), SEQUENCE)

    def test_a_line_gone_mid_run_gives_not_sending_and_status_two(self):
        # After packet 1 the next write or the check after packet 2 finds
        # the line gone. After packet 3 the hang-up waits for the success
        # line, which the program writes once its check of packet 3 has
        # passed: the close, half a second on, is the first to find it.
        for name, count, success_first in (("after packet 1", 6, False),
                                           ("after packet 3, before the close", 18, True)):
            with self.subTest(hang_up=name):
                line = self.line_on("COM9")
                process, launched = w.start(["COM9"])
                self.assertTrue(line.wait_for(count, timeout=10), "only %r reached the line" % line.data())
                seen = b""
                if success_first:
                    seen = read_until(process, BANNER + w.sent_text("COM9"))
                line.hang_up()
                hung_up = time.monotonic()
                result = w.finish(process, launched)
                stdout = seen + result.stdout

                if success_first and result.status == w.SENT and hung_up - launched > CLOSE_NOT_BEFORE_S:
                    self.fail("the machine could not keep time: the line was hung up %.0f ms after the launch, "
                              "when the program may have closed the port already" % ((hung_up - launched) * 1000))
                self.assertEqual((result.status, stdout),
                                 (w.NO_PORT, BANNER + (w.sent_text("COM9") if success_first else b"")))
                self.assertRegex(result.stderr, rb"\Amorvante: COM9 is not sending: [^\r\n]+\r\n\Z")
                # After packet 1 the far end may go only as packet 2 begins.
                self.assertEqual(line.data(), SEQUENCE[:len(line.data())])

if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
