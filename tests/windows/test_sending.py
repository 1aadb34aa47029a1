"""morvante.exe under Wine on pseudo-terminals: the 18 bytes on schedule, the
console text byte for byte, the exit status, the line's settings during the
run and after it, the ports behind the numbers and the names, a Ctrl-C in
mid-run, and the priority class a run takes."""

import signal
import subprocess
import termios
import unittest

from morvante import windows_harness as w
from morvante.command import CFLAG, CMSPAR, FOUND_STATES, IFLAG, ISPEED, OSPEED
from morvante.windows_harness import BANNER, SEQUENCE, WineTest

# What a DCB can carry back to the tty: Wine adds CLOCAL on the way and has
# no place for the local modes, so only these are compared with the found.
CARRIED = termios.CSIZE | termios.PARENB | termios.CSTOPB


# A tty found with the odd and stick parity bits set and parity off comes
# back from Wine's DCB without its second stop bit (Wine 8.0): the found
# states go without those two bits here.
UNCARRIED_PARITY = termios.PARODD | CMSPAR


def carried(attrs):
    return attrs[ISPEED], attrs[OSPEED], attrs[CFLAG] & CARRIED


def found_state(line, make_found):
    attrs = make_found(line.termios())
    attrs[CFLAG] &= ~UNCARRIED_PARITY
    return attrs


class Sending(WineTest, w.TimelineChecks):
    def check_line_during_run(self, attrs):
        self.assertEqual((attrs[ISPEED], attrs[OSPEED]), (termios.B9600, termios.B9600))
        self.assertEqual(attrs[CFLAG] & (CARRIED | termios.CRTSCTS), termios.CS8)
        self.assertEqual(attrs[IFLAG] & (termios.IXON | termios.IXOFF), 0)

    def test_a_named_port_gets_the_packets_on_schedule_and_its_settings_back(self):
        for name, make_found in FOUND_STATES:
            with self.subTest(found=name):
                line = self.line_on("COM9")
                termios.tcsetattr(line.slave, termios.TCSANOW, found_state(line, make_found))
                found = line.termios()
                writes = w.WriteLog(line.path)
                self.addCleanup(writes.remove)

                process, launched = w.start(["COM9"], writes=writes)
                self.assertTrue(line.wait_for(1, timeout=10), "nothing reached the line")
                during = line.termios()
                result = w.finish(process, launched)

                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.SENT, BANNER + w.sent_text("COM9"), b""))
                self.assertEqual(line.settle(), SEQUENCE)
                self.assertEqual(writes.data(), SEQUENCE)
                self.check_line_during_run(during)
                self.assertEqual(carried(line.termios()), carried(found))

                # Judged by Wine's writes for the program, which a late
                # reader cannot make look early or late: no packet early,
                # none later than the tolerance, the close after its pause.
                self.assert_on_timeline(writes, w.TOLERANCE_MS)
                first = (writes.written(0) - result.launched) * 1000.0
                self.assertGreaterEqual(first, w.FIRST_PACKET_MS)
                self.assertLess(first, w.FIRST_PACKET_MS + w.STARTUP_MS)

    def test_each_way_of_naming_a_port_opens_it_and_the_messages_name_it_as_given(self):
        # COM10 and above open only as \\.\COMn, which the program adds.
        for port, argument in (("COM9", "com9"), ("COM9", r"\\.\COM9"), ("COM12", "COM12"), ("COM12", "cOm12")):
            with self.subTest(argument=argument):
                line = self.line_on(port)
                result = w.run([argument])
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.SENT, BANNER + w.sent_text(argument), b""))
                self.assertEqual(line.settle(), SEQUENCE)

    def test_numbers_one_to_four_open_com1_to_com4(self):
        lines = [self.line_on("COM%d" % n) for n in (1, 2, 3, 4)]
        for number in (1, 2, 3, 4):
            with self.subTest(number=number):
                before = [line.data() for line in lines]
                result = w.run([str(number)])
                after = [line.settle() for line in lines]
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.SENT, BANNER + w.sent_text(number), b""))
                for n in range(4):
                    self.assertEqual(after[n][len(before[n]):], SEQUENCE if n == number - 1 else b"", "COM%d" % (n + 1))


class Break(WineTest):
    # Wine turns SIGINT into the console's Ctrl-C event for the program.
    def test_ctrl_c_ends_the_run_at_a_packet_boundary_with_the_port_put_back(self):
        for after_bytes in (6, 12):
            with self.subTest(signal_after_bytes=after_bytes):
                line = self.line_on("COM9")
                found = line.termios()
                process, launched = w.start(["COM9"])
                self.assertTrue(line.wait_for(after_bytes, timeout=10), "packet %d never came" % (after_bytes // 6))
                process.send_signal(signal.SIGINT)
                result = w.finish(process, launched)
                data = line.settle()

                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.INTERRUPTED, BANNER, w.interrupted_text("COM9")))
                # Whole packets only; one queued when the break came goes out.
                self.assertIn(data, (SEQUENCE[:6], SEQUENCE[:12]))
                self.assertGreaterEqual(len(data), after_bytes)
                self.assertEqual(carried(line.termios()), carried(found))


# GetPriorityClass's values, as the tool priority_class writes them.
NORMAL_PRIORITY_CLASS = b"20"
HIGH_PRIORITY_CLASS = b"80"


class Priority(WineTest):
    def test_a_run_takes_the_high_priority_class_during_its_pauses(self):
        line = self.line_on("COM9")
        process, launched = w.start(["COM9"])
        self.assertTrue(line.wait_for(12, timeout=10), "packet 2 never came")
        # In the 500 ms pause after packet 2; the tool, as a process that
        # did not raise itself, for comparison.
        run = w.wine([w.tool("priority_class"), "morvante.exe"], stdout=subprocess.PIPE)
        tool = w.wine([w.tool("priority_class"), "priority_class.exe"], stdout=subprocess.PIPE)
        result = w.finish(process, launched)
        self.assertEqual((result.status, result.stdout), (w.SENT, BANNER + w.sent_text("COM9")))
        self.assertEqual((run.returncode, run.stdout), (0, HIGH_PRIORITY_CLASS + b"\r\n"))
        self.assertEqual((tool.returncode, tool.stdout), (0, NORMAL_PRIORITY_CLASS + b"\r\n"))


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
