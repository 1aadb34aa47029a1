"""morvante.exe under Wine refusing or failing: the command line's usage and
range errors, ports that cannot be opened, a port another run holds, and a
line whose far end goes away between packets 1 and 2. Each gives its line
with CR LF line ends and its status, and never the success line."""

import re
import unittest

import windows_harness as w
from windows_harness import BANNER, PACKETS, WineTest, crlf

USAGE_TEXT = crlf(w.h.USAGE_TEXT)
OUT_OF_RANGE_TEXT = crlf(w.h.OUT_OF_RANGE_TEXT)


def cannot_open_text(name, reason):
    return crlf(b"\nCannot open %s: " % name.encode()) + reason + b"\r\n"


class CommandLine(WineTest):
    def test_what_is_no_port_name_is_a_usage_or_range_error(self):
        # COM0, COM256 and COM07 are no names Windows gives a port; a Linux
        # device path means nothing here.
        cases = [([], USAGE_TEXT), (["1", "2", "3"], USAGE_TEXT), (["COM0"], USAGE_TEXT), (["COM256"], USAGE_TEXT),
                 (["COM07"], USAGE_TEXT), (["/dev/ttyS0"], USAGE_TEXT), (["0"], OUT_OF_RANGE_TEXT),
                 (["5"], OUT_OF_RANGE_TEXT)]
        for args, text in cases:
            with self.subTest(args=args):
                result = w.run(args)
                self.assertEqual((result.status, result.stdout, result.stderr), (w.USAGE, BANNER + text, b""))


class Unopenable(WineTest):
    def test_a_port_that_is_not_there_is_named_with_the_systems_reason(self):
        not_found = w.system_message(w.ERROR_FILE_NOT_FOUND)
        for argument in ("COM200", r"\\.\NoSuchPort"):
            with self.subTest(argument=argument):
                result = w.run([argument])
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.NO_PORT, BANNER + cannot_open_text(argument, not_found), b""))

    def test_a_device_that_is_no_serial_port_is_refused_with_a_reason(self):
        # The text is whatever the system says of GetCommState on it.
        result = w.run([r"\\.\NUL"])
        self.assertEqual(result.status, w.NO_PORT)
        self.assertRegex(result.stdout, re.escape(BANNER) + rb"\r\nCannot open \\\\\.\\NUL: [^\r\n]+\r\n\Z")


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
        self.assertEqual((second.status, second.stdout),
                         (w.NO_PORT, BANNER + cannot_open_text("COM9", w.system_message(w.ERROR_ACCESS_DENIED))))
        self.assertEqual(line.settle(), PACKETS)

    def test_a_line_gone_after_packet_one_gives_not_sending_and_status_two(self):
        line = self.line_on("COM9")
        process, launched = w.start(["COM9"])
        self.assertTrue(line.wait_for(6, timeout=10), "packet 1 never came")
        line.hang_up()
        result = w.finish(process, launched)
        self.assertEqual(result.status, w.NO_PORT)
        self.assertRegex(result.stdout, re.escape(BANNER) + rb"\r\nCOM9 is not sending: [^\r\n]+\r\n\Z")
        self.assertNotIn(b"Sent", result.stdout)


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
