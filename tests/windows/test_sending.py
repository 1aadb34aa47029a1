"""morvante.exe under Wine on pseudo-terminals: the 18 bytes on schedule, the
console text byte for byte, the exit status, the line's settings during the
run and after it, the ports behind the numbers and the names, a Ctrl-C in
each of the pauses after the packets, and the priority class a run takes."""

import signal
import subprocess
import termios
import time
import unittest

from morvante import windows_harness as w
from morvante.command import CFLAG, CMSPAR, FOUND_STATES, IFLAG, ISPEED, OSPEED
from morvante.windows_harness import BANNER, SEQUENCE, WineTest
from morvante.write_log import WakeProbe, sleep_until, wait_until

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

                probe = WakeProbe()
                process, launched = w.start(["COM9"], writes=writes)
                self.assertTrue(line.wait_for(1, timeout=10), "nothing reached the line")
                during = line.termios()
                result = w.finish(process, launched)
                probe.stop()

                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (w.SENT, BANNER + w.sent_text("COM9"), b""))
                self.assertEqual(line.settle(), SEQUENCE)
                self.assertEqual(writes.data(), SEQUENCE)
                self.check_line_during_run(during)
                self.assertEqual(carried(line.termios()), carried(found))

                # Judged by Wine's writes for the program, which a late
                # reader cannot make look early or late: no packet early,
                # none later than the tolerance, the close after its pause;
                # a later one against what the machine gave a process at
                # the program's priority meanwhile.
                self.assert_on_timeline(writes, w.TOLERANCE_MS, machine=probe.machine())
                first = writes.written(0)
                self.assertGreaterEqual((first - result.launched) * 1000.0, w.FIRST_PACKET_MS)
                self.assert_kept_time((first - result.launched) * 1000.0 - w.FIRST_PACKET_MS, w.STARTUP_MS,
                                      result.launched, first, probe.machine(), "packet 1 after the launch")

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


# A break ends the pause it falls in: the program lets the packet on its
# way out (none here, well inside a pause), waits its 3 ms for the UART's
# last bytes and closes the port, within 20 ms of taking the signal, by the
# logger's stamps in the Wine process of the signal and of the close.
BREAK_ENDS_WITHIN_MS = 20.0 + 3.0
# (packets written before the signal, how long after the last one's first
# byte it is sent)
BREAK_MOMENTS = ((1, 0.025), (2, 0.25), (3, 0.25))
ATTEMPTS = 3


class Break(w.TimelineChecks, WineTest):
    # Wine turns SIGINT into the console's Ctrl-C event for the program.
    def signalled_run(self, packets, after):
        """A run with SIGINT sent `after` seconds into the pause after packet
        `packets`, timed from the program's own write of its first byte:
        (result, line, found, writes, sent, probe), or None where every try
        came too late (the next packet was written, or after the last one
        the port closed, before the signal)."""
        for _ in range(ATTEMPTS):
            line = self.line_on("COM9")
            found = line.termios()
            writes = w.WriteLog(line.path)
            self.addCleanup(writes.remove)
            probe = WakeProbe()
            process, launched = w.start(["COM9"], writes=writes)
            first = wait_until(lambda: len(writes.data()) > (packets - 1) * 6, timeout=10)
            if first is None:
                process.kill()
                w.finish(process, launched)
                probe.stop()
                self.fail("packet %d was never written" % packets)
            sleep_until(writes.written((packets - 1) * 6) + after)
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            result = w.finish(process, launched)
            probe.stop()
            line.settle()
            ended = writes.next_step(packets)
            if ended is not None and ended < sent:
                continue  # the test was late, not the program: the pause was over
            return result, line, found, writes, sent, probe.machine()
        return None

    def test_ctrl_c_ends_the_pause_it_falls_in_and_says_what_the_device_got(self):
        for packets, after in BREAK_MOMENTS:
            with self.subTest(packets_before=packets):
                run = self.signalled_run(packets, after)
                if run is None:
                    self.skipTest("the machine is too busy to send a signal within the pause after packet %d"
                                  % packets)
                result, line, found, writes, sent, probe = run
                if packets == 3:
                    # After the last packet a break only shortens the wait
                    # before the close: the run is sent.
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (w.SENT, BANNER + w.sent_text("COM9"), b""))
                else:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (w.INTERRUPTED, BANNER, w.interrupted_text("COM9", packets)))
                self.assertEqual(line.data(), SEQUENCE[:packets * 6])
                self.assertEqual(carried(line.termios()), carried(found))
                self.assert_closed_soon_after_a_signal(writes, sent, signal.SIGINT, BREAK_ENDS_WITHIN_MS,
                                                       machine=probe)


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
