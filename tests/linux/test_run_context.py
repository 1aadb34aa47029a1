"""What a run of morvante takes from and leaves to its surroundings: a run
started as a session leader gets no controlling terminal from the port, a
run refused for a held port leaves the port's exclusive mode as it found
it, and a SIGTERM the parent ignored stays ignored."""

import fcntl
import os
import signal
import termios
import unittest

import linux_harness as h
from linux_harness import BANNER, PACKETS


def controlling_tty(pid):
    """/proc/<pid>/stat's tty_nr: the device number of the process's
    controlling terminal, 0 for none."""
    with open("/proc/%d/stat" % pid, "rb") as f:
        fields = f.read().rsplit(b")", 1)[1].split()
    return int(fields[4])


class SessionLeader(unittest.TestCase):
    def test_a_session_leader_gets_no_controlling_terminal_from_the_port(self):
        # A session leader with no controlling terminal acquires the first
        # terminal it opens without O_NOCTTY.
        line = h.Line()
        self.addCleanup(line.close)
        process, launched = h.start([line.path], start_new_session=True)
        seen = []
        for count in (1, 6, 12):
            self.assertTrue(line.wait_for(count), "only %d bytes came" % len(line.data()))
            seen.append(controlling_tty(process.pid))
        result = h.finish(process, launched)
        self.assertEqual((result.status, result.stdout), (h.SENT, BANNER + h.sent_text(line.path)))
        self.assertEqual(seen, [0, 0, 0])
        self.assertEqual(line.settle(), PACKETS)


class HeldPort(unittest.TestCase):
    def test_a_refused_run_leaves_the_exclusive_mode_as_it_found_it(self):
        for exclusive_before in (False, True):
            with self.subTest(exclusive_before=exclusive_before):
                line = h.Line()
                self.addCleanup(line.close)
                fcntl.flock(line.slave, fcntl.LOCK_EX | fcntl.LOCK_NB)
                if exclusive_before:
                    fcntl.ioctl(line.slave, termios.TIOCEXCL)
                result = h.run([line.path])
                self.assertEqual(result.status, h.NO_PORT, result.stdout)
                self.assertEqual(h.is_exclusive(line.slave), exclusive_before)
                self.assertEqual(line.settle(), b"")


class IgnoredTerminate(unittest.TestCase):
    def test_a_sigterm_the_parent_ignored_does_not_stop_the_run(self):
        line = h.Line()
        self.addCleanup(line.close)
        found = line.termios()
        earlier = signal.signal(signal.SIGTERM, signal.SIG_IGN)  # inherited as ignored
        try:
            process, launched = h.start([line.path])
        finally:
            signal.signal(signal.SIGTERM, earlier)
        self.assertTrue(line.wait_for(12), "the second packet never came")
        process.send_signal(signal.SIGTERM)
        result = h.finish(process, launched)
        self.assertEqual((result.status, result.stdout), (h.SENT, BANNER + h.sent_text(line.path)))
        self.assertEqual(line.settle(), PACKETS)
        self.assertEqual(line.termios(), found)


if __name__ == "__main__":
    unittest.main()
