"""morvante.exe under Wine refusing or failing: the command line's usage and
range errors, ports that cannot be opened, a port another run holds, and a
line whose far end goes away between packets 1 and 2. Each gives its line
with CR LF line ends and its status, and never the success line."""

import unittest

import windows_harness as w
from windows_harness import BANNER, PACKETS, WineTest, crlf

USAGE_TEXT = crlf(w.h.USAGE_TEXT)
OUT_OF_RANGE_TEXT = crlf(w.h.OUT_OF_RANGE_TEXT)
VERSION = w.h.VERSION
HELP = object()  # stands for the text of "morvante --help"


def cannot_open_text(name, reason):
    return crlf(b"\nCannot open %s: " % name.encode()) + reason + b"\r\n"


class CommandLine(WineTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.help = w.run(["--help"])

    def test_help_is_a_usage_text_for_windows_with_crlf_on_stdout_alone(self):
        self.assertEqual((self.help.status, self.help.stderr), (0, b""))
        self.assertNotIn(b"\n", self.help.stdout.replace(b"\r\n", b""))
        text = self.help.stdout.decode("ascii").replace("\r\n", "\n")
        self.assertTrue(text.startswith("usage: morvante PORT\n"), text)
        self.assertNotIn("MORVANTE ver", text)
        for needed in ("COM1 to COM4", "COM255", "\\\\.\\NAME", "Device Manager", "%ERRORLEVEL%", "$LASTEXITCODE",
                       "-h, --help", "--version", "Ctrl-Break"):
            self.assertIn(needed, text)
        self.assertNotIn("/dev/", text)
        for status in range(4):
            self.assertRegex(text, r"\n  %d  \S" % status)
        self.assertEqual([line for line in text.splitlines() if len(line) > 79], [])

    def test_each_command_line_gives_its_status_stdout_and_stderr(self):
        version = crlf(b"morvante %s\n" % VERSION.encode())
        cases = [
            (["--help"], 0, HELP, b""),
            (["-h"], 0, HELP, b""),
            (["COM9", "--help"], 0, HELP, b""),
            (["--version"], 0, version, b""),
            (["--bogus"], 1, BANNER, USAGE_TEXT),
            (["-x", "COM9"], 1, BANNER, USAGE_TEXT),
            ([], 1, BANNER, USAGE_TEXT),
            (["1", "2", "3"], 1, BANNER, USAGE_TEXT),
            # No name Windows gives a port; a Linux device path means nothing here.
            (["COM0"], 1, BANNER, USAGE_TEXT),
            (["COM256"], 1, BANNER, USAGE_TEXT),
            (["COM07"], 1, BANNER, USAGE_TEXT),
            (["COM"], 1, BANNER, USAGE_TEXT),
            (["/dev/ttyS0"], 1, BANNER, USAGE_TEXT),
            (["0"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["5"], 1, BANNER, OUT_OF_RANGE_TEXT),
            (["-1"], 1, BANNER, OUT_OF_RANGE_TEXT),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = w.run(args)
                expected = self.help.stdout if stdout is HELP else stdout
                self.assertEqual((result.status, result.stdout, result.stderr), (status, expected, stderr))


class Unopenable(WineTest):
    def test_a_port_that_is_not_there_is_named_with_the_systems_reason(self):
        not_found = w.system_message(w.ERROR_FILE_NOT_FOUND)
        for argument in ("COM200", r"\\.\NoSuchPort"):
            with self.subTest(argument=argument):
                result = w.run([argument])
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.NO_PORT, BANNER, cannot_open_text(argument, not_found)))

    def test_a_number_whose_port_is_not_there_names_the_com_port(self):
        # COM3 is mapped to a link that leads nowhere; Wine's reason for that
        # is its own.
        result = w.run(["3"])
        self.assertEqual((result.status, result.stdout), (w.NO_PORT, BANNER))
        self.assertRegex(result.stderr, rb"\A\r\nCannot open COM3: [^\r\n]+\r\n\Z")

    def test_a_device_that_is_no_serial_port_is_refused_with_a_reason(self):
        # The text is whatever the system says of GetCommState on it.
        result = w.run([r"\\.\NUL"])
        self.assertEqual((result.status, result.stdout), (w.NO_PORT, BANNER))
        self.assertRegex(result.stderr, rb"\A\r\nCannot open \\\\\.\\NUL: [^\r\n]+\r\n\Z")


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
                         (w.NO_PORT, BANNER, cannot_open_text("COM9", w.system_message(w.ERROR_ACCESS_DENIED))))
        self.assertEqual(line.settle(), PACKETS)

    def test_a_line_gone_after_packet_one_gives_not_sending_and_status_two(self):
        line = self.line_on("COM9")
        process, launched = w.start(["COM9"])
        self.assertTrue(line.wait_for(6, timeout=10), "packet 1 never came")
        line.hang_up()
        result = w.finish(process, launched)
        self.assertEqual((result.status, result.stdout), (w.NO_PORT, BANNER))
        self.assertRegex(result.stderr, rb"\A\r\nCOM9 is not sending: [^\r\n]+\r\n\Z")


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
