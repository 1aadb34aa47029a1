"""morvante on a pseudo-terminal: the 18 bytes on schedule, the console, the
exit status, the line's settings during the run and after it, the devices
behind the port numbers, the warning of a port that is a system console,
and a break in the middle of a run."""

import errno
import fcntl
import os
import shutil
import signal
import tempfile
import termios
import unittest

from morvante import linux_harness as h
from morvante.command import CFLAG, CMSPAR, FOUND_STATES, IFLAG, ISPEED, LFLAG, OFLAG, OSPEED
from morvante.linux_harness import BANNER, SEQUENCE

# From the program's start (its libraries loaded) to the first pause: the
# open and the settings, well under a millisecond natively, more under an
# emulator.
STARTUP_MS = 100.0

# QEMU's user mode (7.2) has no CMSPAR in its termios translation: a build
# for another architecture run under it never sees stick parity, so cannot
# put it back. There the found state goes without it.
UNSEEN_UNDER_EMULATOR = CMSPAR if h.EMULATOR else 0


class Sending(unittest.TestCase, h.TimelineChecks):
    def check_line_settings_during_run(self, attrs, found):
        self.assertEqual((attrs[ISPEED], attrs[OSPEED]), (termios.B9600, termios.B9600))
        self.assertEqual(attrs[CFLAG] & (termios.CSTOPB | termios.PARODD | CMSPAR | termios.CRTSCTS), 0)
        self.assertTrue(attrs[CFLAG] & termios.CLOCAL)
        self.assertEqual(attrs[CFLAG] & termios.HUPCL, found[CFLAG] & termios.HUPCL)  # as found
        self.assertEqual(attrs[IFLAG] & (termios.IXON | termios.IXOFF | termios.IXANY | termios.ICRNL
                                         | termios.INLCR | termios.IGNCR | termios.ISTRIP), 0)
        self.assertEqual(attrs[OFLAG] & termios.OPOST, 0)
        self.assertEqual(attrs[LFLAG] & (termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN), 0)

    def test_a_path_gets_the_packets_on_schedule_with_the_line_raw_and_then_as_found(self):
        for name, make_found in FOUND_STATES:
            with self.subTest(found=name):
                line = h.Line()
                self.addCleanup(line.close)
                attrs = make_found(line.termios())
                if attrs[CFLAG] & UNSEEN_UNDER_EMULATOR:
                    attrs[CFLAG] &= ~UNSEEN_UNDER_EMULATOR
                    with self.subTest(found=name, bit="CMSPAR"):
                        self.skipTest("under %s, which has no CMSPAR in its termios translation, stick parity "
                                      "found on the line is not seen and so not put back" % h.EMULATOR[0])
                termios.tcsetattr(line.slave, termios.TCSANOW, attrs)
                found = line.termios()
                writes = h.WriteLog(line.path)
                self.addCleanup(writes.remove)

                probe = h.WakeProbe()
                process, launched = h.start([line.path], writes=writes)
                self.assertTrue(line.wait_for(1), "nothing reached the line")
                # The first byte is out, so the line is set: look at it
                # while the program still holds the port.
                during = line.termios()
                held = h.is_exclusive(line.slave), h.is_locked(line.slave)
                result = h.finish(process, launched)
                probe.stop()

                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (h.SENT, BANNER + h.sent_text(line.path), b""))
                self.assertEqual(line.settle(), SEQUENCE)
                self.assertEqual(writes.data(), SEQUENCE)
                self.check_line_settings_during_run(during, found)
                self.assertEqual(held, (True, True), "(exclusive mode, flock) during the run")
                self.assertEqual(line.termios(), found)
                self.assertEqual((h.is_exclusive(line.slave), h.is_locked(line.slave)), (False, False))

                # The packets and the close on the timeline, the first
                # packet after the two pauses that follow the open; each
                # judged against what the machine gave a process at the
                # program's priority meanwhile.
                self.assert_on_timeline(writes, h.TOLERANCE_MS, machine=probe.machine())
                # Counted from the program's own start: the launch by this
                # test comes earlier by however long a busy machine (and an
                # emulator's loader) took to run it.
                started, first = writes.started(), writes.written(0)
                self.assertGreaterEqual((first - started) * 1000.0, h.FIRST_PACKET_MS)
                self.assert_kept_time((first - started) * 1000.0 - h.FIRST_PACKET_MS, STARTUP_MS, started, first,
                                      probe.machine(), "packet 1 after the program's start and two pauses")


@unittest.skipUnless(h.unshare_works(), "needs root and unshare -m, for a /dev of the test's own")
class PortNumbers(unittest.TestCase):
    def private_dev(self, more=lambda lines: []):
        """Three lines, and a wrapper that runs a command in a private /dev in
        which /dev/ttyS0 to /dev/ttyS2 are their pseudo-terminals and there
        is no /dev/ttyS3, after the shell commands more(lines) gives."""
        lines = [h.Line() for _ in range(3)]
        for line in lines:
            self.addCleanup(line.close)
        stage = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, stage)
        script = ["set -e", "mount -t tmpfs morvante-dev %s" % stage]
        for n, line in enumerate(lines):
            script += ["touch %s/ttyS%d" % (stage, n), "mount --bind %s %s/ttyS%d" % (line.path, stage, n)]
        script += ["mount --move %s /dev" % stage] + more(lines)
        return lines, h.private_mounts("\n".join(script))

    def test_numbers_one_to_four_and_com1_to_com4_open_dev_ttyS0_to_ttyS3(self):
        # The port as a number: decimal digits, leading zeros allowed, or
        # COM and the number in any case, as DOS and Windows name the ports.
        # Each case in a /dev of its own, all at once.
        cases = [(["1"], 1), (["2"], 2), (["3"], 3), (["4"], 4), (["04"], 4), (["COM1"], 1), (["com2"], 2),
                 (["cOm3"], 3), (["COM004"], 4), (["--", "Com1"], 1)]

        def observe(case):
            lines, wrapper = self.private_dev()
            result = h.run(case[0], wrapper=wrapper)
            return result, [line.settle() for line in lines]

        for (args, number), outcome in zip(cases, h.side_by_side(observe, cases)):
            with self.subTest(args=args):
                result, received = outcome.result()
                if number <= 3:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.SENT, BANNER + h.sent_text(number), b""))
                else:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.NO_PORT, b"", h.cannot_open_text("/dev/ttyS3", errno.ENOENT)))
                for n in range(3):
                    self.assertEqual(received[n], SEQUENCE if n == number - 1 else b"", "ttyS%d" % n)


    def test_a_port_that_is_a_system_console_is_warned_of_and_the_run_goes_on(self):
        # ttyS1 the console, in a /sys/class/tty of the run's own (its
        # "active", and the tty's device number, its pseudo-terminal's), or
        # where there is no "active", in a /proc/consoles of the test's over
        # the system's; reached by number, by path, by a link to it.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        link = os.path.join(folder, "serial0")
        os.symlink("/dev/ttyS1", link)

        def warning(port, by_number=True):
            return h.console_warning_text(port, "ttyS1", by_number)

        enabled = "tty0                 -WU (E  p  )    4:1\nttyS1                -W- (EC p a)    %s\n"
        disabled = enabled.replace("EC", "  ")
        # args, "active" (None: no such file), /proc/consoles, the port on
        # the success line, the warning.
        cases = [(["2"], "tty0 ttyS1", disabled, 2, warning("2")),
                 (["COM2"], "ttyS1", disabled, 2, warning("COM2")),
                 (["/dev/ttyS1"], "ttyS1", disabled, "/dev/ttyS1", warning("/dev/ttyS1", by_number=False)),
                 ([link], "ttyS1", disabled, link, warning(link, by_number=False)),
                 (["1"], "ttyS1", disabled, 1, b""),
                 (["2"], "tty0", enabled, 2, b""),
                 (["2"], None, enabled, 2, warning("2")),
                 (["2"], None, disabled, 2, b""),
                 # Said before the open, whatever the open then finds
                 # (the port held by another program).
                 (["2"], "ttyS1", disabled, None, warning("2"))]

        def console_on_ttyS1(active, proc):
            def more(lines):
                number = os.stat(lines[1].path).st_rdev
                device = "%d:%d" % (os.major(number), os.minor(number))
                consoles = tempfile.mkstemp(dir=folder)[1]
                with open(consoles, "w") as f:
                    f.write(proc % device)
                script = ["mount -t tmpfs morvante-tty /sys/class/tty", "mkdir /sys/class/tty/ttyS1",
                          "echo %s > /sys/class/tty/ttyS1/dev" % device, "mount --bind %s /proc/consoles" % consoles]
                if active is not None:
                    script += ["mkdir /sys/class/tty/console", "echo '%s' > /sys/class/tty/console/active" % active]
                return script
            return more

        def observe(case):
            args, active, proc, port, _ = case
            lines, wrapper = self.private_dev(console_on_ttyS1(active, proc))
            if port is None:
                fcntl.flock(lines[1].slave, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = h.run(args, wrapper=wrapper)
            return result, [line.settle() for line in lines]

        for (args, active, proc, port, warned), outcome in zip(cases, h.side_by_side(observe, cases)):
            with self.subTest(args=args, active=active, proc=proc.splitlines()):
                result, received = outcome.result()
                if port is None:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.NO_PORT, b"", warned + h.cannot_open_text("/dev/ttyS1", errno.EBUSY)))
                    self.assertEqual(received, [b""] * 3)
                    continue
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (h.SENT, BANNER + h.sent_text(port), warned))
                on = 0 if args == ["1"] else 1
                self.assertEqual(received, [SEQUENCE if n == on else b"" for n in range(3)])


class Break(unittest.TestCase):
    def test_a_break_closes_the_port_at_once_and_exits_three_unless_the_parent_ignores_it(self):
        for sig, parent_ignores in ((signal.SIGINT, False), (signal.SIGTERM, False), (signal.SIGINT, True)):
            with self.subTest(signal=sig.name, parent_ignores=parent_ignores):
                line = h.Line()
                self.addCleanup(line.close)
                found = line.termios()
                # The child inherits an ignored signal as ignored, and any
                # other with its default action.
                earlier = signal.signal(sig, signal.SIG_IGN if parent_ignores else signal.SIG_DFL)
                try:
                    process, launched = h.start([line.path])
                finally:
                    signal.signal(sig, earlier)
                self.assertTrue(line.wait_for(12), "the second packet never came")
                process.send_signal(sig)
                result = h.finish(process, launched)

                if parent_ignores:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.SENT, BANNER + h.sent_text(line.path), b""))
                    self.assertEqual(line.settle(), SEQUENCE)
                else:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.INTERRUPTED, BANNER, h.interrupted_text(line.path, 2)))
                    self.assertEqual(line.settle(), SEQUENCE[:12])  # the last packet never went out
                self.assertEqual(line.termios(), found)
                self.assertEqual((h.is_exclusive(line.slave), h.is_locked(line.slave)), (False, False))


if __name__ == "__main__":
    unittest.main()
