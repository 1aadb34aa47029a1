"""morvante when a run goes wrong: the far end of the line goes away, bytes
of packet 2 stay queued, the reader of standard output leaves, a signal
comes during one of the pauses, or a /dev/ttyS name has no UART behind it. The device never gets part of a
packet, "Sent" never stands for bytes that did not leave, and the port is
given back as it was found wherever the system still lets it.

The banner and the success line are on standard output, every error and
interruption message on standard error."""

import errno
import os
import re
import select
import signal
import stat
import tempfile
import termios
import time
import unittest

from morvante import linux_harness as h
from morvante.command import ISPEED, LFLAG, OFLAG, OSPEED
from morvante.linux_harness import BANNER, SEQUENCE

PACKET_SIZE = len(h.PACKETS[0])


def cooked_at_115200(attrs):
    """Settings the run is sure to change, so that putting them back shows."""
    attrs[LFLAG] |= termios.ICANON | termios.ECHO | termios.ISIG
    attrs[OFLAG] |= termios.OPOST | termios.ONLCR
    attrs[ISPEED] = attrs[OSPEED] = termios.B115200
    return attrs


def messages(result):
    return result.stdout + result.stderr


class FarEnd:
    """A pseudo-terminal whose master side the test reads itself, so that it
    can close it the moment a given byte has come: the kernel then hangs up
    the slave side the program holds, as when an adapter is unplugged."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.received = b""

    def read_until(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while len(self.received) < count:
            ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return False
            self.received += os.read(self.master, 4096)
        return True

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def close(self):
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)


class FarEndGoesAway(unittest.TestCase):
    def test_a_hangup_mid_run_gives_the_reason_and_status_two(self):
        # (after how many bytes the far end goes, whether the success line
        # came before): a write refused, the queue unreadable at the check
        # after packet 2, and the close unable to see the last packet out.
        cases = [("between packets 1 and 2", 6, False),
                 ("after packet 2", 12, False),
                 ("after packet 3, before the close", 18, True)]
        for name, count, success_first in cases:
            with self.subTest(hang_up=name):
                if success_first and h.EMULATOR:
                    # The check of the port comes one system call after
                    # packet 3's last byte: under an emulator, on a busy
                    # machine, the far end may go before it.
                    self.skipTest("under %s the far end can hang up between packet 3 and the program's check of "
                                  "the port: the success line may or may not come first" % h.EMULATOR[0])
                far = FarEnd()
                self.addCleanup(far.close)
                process, launched = h.start([far.path])
                self.assertTrue(far.read_until(count), "only %r reached the line" % far.received)
                far.hang_up()
                result = h.finish(process, launched)

                self.assertEqual(result.status, h.NO_PORT, messages(result))
                self.assertEqual(far.received, SEQUENCE[:count])
                self.assertEqual(result.stderr, h.not_sending_text(far.path, errno.EIO))
                self.assertEqual(result.stdout, BANNER + (h.sent_text(far.path) if success_first else b""))


def fake_outq_program():
    """The test build whose kernel count at the check after packet 2 is
    faked, as ctest names it; it is built for this machine only."""
    path = os.environ.get("MORVANTE_FAKE_OUTQ_LINUX", "")
    if h.EMULATOR or not os.access(path, os.X_OK):
        raise unittest.SkipTest("no test build morvante_fake_outq for this program (MORVANTE_FAKE_OUTQ_LINUX=%r)"
                                % path)
    return path


class Packet2StaysQueued(unittest.TestCase):
    def test_any_byte_of_packet_two_still_queued_at_the_check_ends_the_run_before_packet_three(self):
        # The kernel's count at the check after packet 2, from a test build
        # whose first TIOCOUTQ answers it (fake_output_queue.cpp). None
        # queued: the run as ever.
        # Each count on a line of its own, all at once.
        program = fake_outq_program()
        counts = range(0, 7)

        def observe(queued):
            line = h.Line()
            self.addCleanup(line.close)
            result = h.run([line.path], program=program, env=dict(os.environ, MORVANTE_FAKE_OUTQ=str(queued)))
            return result, line.path, line.settle()

        for queued, outcome in zip(counts, h.side_by_side(observe, counts)):
            with self.subTest(queued=queued):
                result, path, received = outcome.result()
                if queued == 0:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.SENT, BANNER + h.sent_text(path), b""))
                    self.assertEqual(received, SEQUENCE)
                else:
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (h.NO_PORT, BANNER, h.not_sending_text(path, h.OUTPUT_STAYS_QUEUED)))
                    self.assertEqual(received, SEQUENCE[:12])


class OutputReaderLeaves(unittest.TestCase):
    def test_a_closed_pipe_on_standard_output_changes_nothing_on_the_line(self):
        # As "morvante /dev/ttyUSB0 | head -1": the reader takes the banner
        # and goes, so the success line meets a pipe with no reader.
        line = h.Line()
        self.addCleanup(line.close)
        termios.tcsetattr(line.slave, termios.TCSANOW, cooked_at_115200(line.termios()))
        found = line.termios()
        process, _ = h.start([line.path])
        self.assertEqual(process.stdout.readline(), BANNER)
        process.stdout.close()
        status = process.wait(timeout=10)
        stderr = process.stderr.read()
        process.stderr.close()

        self.assertEqual(status, h.SENT, "%r (a negative status is the signal that ended it)" % stderr)
        self.assertEqual(line.settle(), SEQUENCE)
        self.assertEqual(line.termios(), found)
        self.assertEqual((h.is_exclusive(line.slave), h.is_locked(line.slave)), (False, False))


# Each pause of the run: what shows that it has begun (the moment seen, at
# or just after its start), its length, and the whole packets sent before it.
def opened(line):
    return h.wait_until(lambda: h.is_exclusive(line.slave))


def line_set(line):
    return h.wait_until(lambda: line.termios()[OSPEED] == termios.B9600)


def packet_arrived(number):
    def anchor(line):
        if not line.wait_for(PACKET_SIZE * number):
            return None
        return line.arrival(PACKET_SIZE * (number - 1))
    return anchor


def flushed_after_packet_2(line):
    arrived = packet_arrived(2)(line)
    return None if arrived is None else arrived + 0.5


PAUSES = {
    "200 ms after the open": (opened, 200, 0),
    "200 ms after the line is set": (line_set, 200, 0),
    "50 ms after packet 1": (packet_arrived(1), 50, 1),
    "500 ms after packet 2": (packet_arrived(2), 500, 2),
    "20 ms after the flush": (flushed_after_packet_2, 20, 2),
    "500 ms after packet 3 and the success line": (packet_arrived(3), 500, 3),
}


# A break ends the pause it falls in. Halfway through a pause no packet is
# on its way, so the program waits only its 3 ms for the UART's last bytes,
# then closes the port: within 20 ms of taking the signal, by its own
# stamps of the signal and of the close.
BREAK_ENDS_WITHIN_MS = 20.0 + 3.0
ATTEMPTS = 3


class BreakDuringAPause(h.TimelineChecks, unittest.TestCase):
    def run_with_signal_in(self, pause, sig):
        """One run with sig sent halfway through pause: (result, line,
        found, the run's WriteLog, moment the signal was sent, the WakeProbe
        beside the run or None where it had no real-time priority)."""
        anchor, length_ms, _ = PAUSES[pause]
        line = h.Line()
        self.addCleanup(line.close)
        termios.tcsetattr(line.slave, termios.TCSANOW, cooked_at_115200(line.termios()))
        found = line.termios()
        writes = h.WriteLog(line.path)
        self.addCleanup(writes.remove)
        probe = h.WakeProbe()
        process, launched = h.start([line.path], writes=writes)
        began = anchor(line)
        if began is None:
            process.kill()
            h.finish(process, launched)
            probe.stop()
            self.fail("the pause %s never began" % pause)
        h.sleep_until(began + length_ms / 2000.0)
        sent = time.monotonic()
        process.send_signal(sig)
        result = h.finish(process, launched)
        probe.stop()
        line.settle()
        return result, line, found, writes, sent, probe.machine()

    def signalled_run(self, pause, sig):
        """run_with_signal_in, tried again where the test itself was late:
        (result, line, found, writes, sent, probe, what the far end
        received), or None when every try came too late."""
        _, _, packets = PAUSES[pause]
        for _ in range(ATTEMPTS):
            result, line, found, writes, sent, probe = self.run_with_signal_in(pause, sig)
            # The program's own stamp of the step after the pause (the next
            # packet's write, or after the last packet the close), not its
            # arrival at a reader that may come late, says whether it went
            # before the signal.
            ended = writes.next_step(packets)
            if ended is not None and ended < sent:
                continue  # the test was late, not the program
            return result, line, found, writes, sent, probe, line.data()
        return None

    def check_ending(self, pause, sig, run):
        _, _, packets = PAUSES[pause]
        if run is None:
            self.skipTest("the machine is too busy to send a signal within the pause %s" % pause)
        result, line, found, writes, sent, probe, received = run
        # Before the last packet the device got fewer than three: status 3,
        # and how many it got. After it, the run ends as sent.
        sent_all = packets == 3
        self.assertEqual(result.status, h.SENT if sent_all else h.INTERRUPTED, messages(result))
        self.assertEqual(received, SEQUENCE[:packets * PACKET_SIZE], "whole packets, none after the signal")
        self.assertEqual(result.stderr, b"" if sent_all else h.interrupted_text(line.path, packets))
        self.assertEqual(result.stdout, BANNER + (h.sent_text(line.path) if sent_all else b""))
        self.assertEqual(line.termios(), found)
        self.assertEqual((h.is_exclusive(line.slave), h.is_locked(line.slave)), (False, False))
        self.assert_closed_soon_after_a_signal(writes, sent, sig, BREAK_ENDS_WITHIN_MS, machine=probe)

    def check_signals_in_pauses(self, cases):
        """(pause, signal) cases, each on a line of its own, all at once."""
        runs = h.side_by_side(lambda case: self.signalled_run(*case), cases)
        for (pause, sig), run in zip(cases, runs):
            with self.subTest(pause=pause, signal=sig.name):
                self.check_ending(pause, sig, run.result())

    def test_sigint_and_sigterm_in_each_pause(self):
        self.check_signals_in_pauses([(pause, sig) for pause in PAUSES for sig in (signal.SIGINT, signal.SIGTERM)])

    def test_sighup_with_a_packet_queued_and_after_the_success_line(self):
        self.check_signals_in_pauses([(pause, signal.SIGHUP) for pause in
                                      ("50 ms after packet 1", "500 ms after packet 3 and the success line")])

    def test_other_signals_never_shorten_a_pause(self):
        # Signals the program leaves at their defaults, which ignore them,
        # and a stop and a continue, in the 500 ms pause after packet 2:
        # packet 3 and the close come on their moments, by the program's own
        # stamps.
        line = h.Line()
        self.addCleanup(line.close)
        writes = h.WriteLog(line.path)
        self.addCleanup(writes.remove)
        process, launched = h.start([line.path], writes=writes)
        began = packet_arrived(2)(line)
        self.assertIsNotNone(began, "the second packet never came")
        h.sleep_until(began + 0.1)
        for sig in (signal.SIGWINCH, signal.SIGURG, signal.SIGCHLD, signal.SIGSTOP):
            process.send_signal(sig)
        time.sleep(0.05)
        process.send_signal(signal.SIGCONT)
        result = h.finish(process, launched)
        self.assertEqual((result.status, result.stdout, result.stderr), (h.SENT, BANNER + h.sent_text(line.path), b""))
        self.assertEqual(line.settle(), SEQUENCE)
        self.assertEqual(writes.signals_taken(), [])
        timeline = h.timeline_ms(writes)
        for name, moment, due in zip(("packet 3", "the close"), timeline[2:], h.SCHEDULE_MS[2:] + (h.CLOSE_MS,)):
            self.assertIsNotNone(moment, "%s never came" % name)
            self.assertGreaterEqual(moment, due - h.EARLY_MS, "%s early: %r ms" % (name, timeline))

    def test_signals_the_parent_ignored_stay_ignored(self):
        line = h.Line()
        self.addCleanup(line.close)
        wrapper = ["sh", "-c", "trap '' INT TERM HUP; exec \"$@\"", "sh"]
        process, launched = h.start([line.path], wrapper=wrapper)
        self.assertTrue(line.wait_for(12), "the second packet never came")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            process.send_signal(sig)
        result = h.finish(process, launched)
        self.assertEqual((result.status, result.stdout), (h.SENT, BANNER + h.sent_text(line.path)), result.stderr)
        self.assertEqual(line.settle(), SEQUENCE)


def ports_without_a_uart():
    """The /dev/ttyS line numbers the serial driver lists with no UART."""
    try:
        with open("/proc/tty/driver/serial") as f:
            listing = f.read()
    except OSError:
        return []
    return [int(n) for n in re.findall(r"^(\d+): uart:unknown", listing, re.MULTILINE)]


class NoUart(unittest.TestCase):
    def test_a_ttyS_name_with_no_uart_is_reported_with_the_systems_reason(self):
        lines = ports_without_a_uart()
        if not lines:
            self.skipTest("no /dev/ttyS line without a UART here (/proc/tty/driver/serial lists none, "
                          "or cannot be read without root)")
        number = lines[0]
        path = "/dev/ttyS%d" % number
        if not os.path.exists(path):
            if os.geteuid() != 0:
                self.skipTest("%s has no device file, and making one needs root" % path)
            # The same device under a name of the test's own: major 4, minor
            # 64 and up are the ttyS lines.
            folder = tempfile.mkdtemp()
            self.addCleanup(os.rmdir, folder)
            path = os.path.join(folder, "ttyS%d" % number)
            os.mknod(path, 0o600 | stat.S_IFCHR, os.makedev(4, 64 + number))
            self.addCleanup(os.remove, path)
        result = h.run([path])
        self.assertEqual(result.status, h.NO_PORT)
        self.assertEqual((result.stdout, result.stderr), (b"", h.cannot_open_text(path, errno.EIO)))


if __name__ == "__main__":
    unittest.main()
