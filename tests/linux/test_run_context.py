"""What a run of morvante takes from and leaves to its surroundings: a run
started as a session leader gets no controlling terminal from the port, a
run refused for a held port leaves the port's exclusive mode as it found
it, a SIGTERM the parent ignored stays ignored, and a run the system allows
real-time priority has it, with its memory locked, while one not allowed
runs as before."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import termios
import unittest

from morvante import linux_harness as h
from morvante.linux_harness import BANNER, SEQUENCE

NOBODY = 65534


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
        self.assertEqual(line.settle(), SEQUENCE)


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
        self.assertEqual(line.settle(), SEQUENCE)
        self.assertEqual(line.termios(), found)


def locked_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmLck:\s+(\d+) kB$", f.read(), re.MULTILINE).group(1))


def root_may_take_real_time():
    if os.geteuid() != 0 or not shutil.which("chrt"):
        return False
    return subprocess.run(["chrt", "-f", "1", "true"], stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipUnless(root_may_take_real_time(), "needs root where root may take real-time priority (chrt -f 1)")
class RealTime(unittest.TestCase):
    def test_a_run_allowed_real_time_priority_has_it_with_its_memory_locked_one_not_allowed_runs_as_before(self):
        unprivileged = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        lowest = os.sched_get_priority_min(os.SCHED_FIFO)
        capabilities = ["--inh-caps=+sys_nice,+ipc_lock", "--ambient-caps=+sys_nice,+ipc_lock"]
        # (who, wrapper, allowed): root; a user with CAP_SYS_NICE (and
        # CAP_IPC_LOCK for the locking); a user whose RLIMIT_RTPRIO allows
        # it (and RLIMIT_MEMLOCK the locking); a user with neither.
        cases = [("root", [], True),
                 ("user with CAP_SYS_NICE", unprivileged + capabilities, True),
                 ("user with RLIMIT_RTPRIO 1", ["prlimit", "--rtprio=1", "--memlock=unlimited"] + unprivileged, True),
                 ("user with RLIMIT_RTPRIO 0", ["prlimit", "--rtprio=0"] + unprivileged, False)]
        for who, wrapper, allowed in cases:
            with self.subTest(who=who):
                if wrapper and not h.others_may_run(h.morvante()):
                    self.skipTest("%s is not open to other users" % h.morvante())
                if wrapper[:1] == ["prlimit"] and subprocess.run(wrapper[:3] + ["true"],
                                                                 stderr=subprocess.DEVNULL).returncode != 0:
                    self.skipTest("root may not raise resource limits here (no CAP_SYS_RESOURCE)")
                line = h.Line()
                self.addCleanup(line.close)
                os.chmod(line.path, 0o666)  # open to the unprivileged user
                process, launched = h.start([line.path], wrapper=wrapper)
                # In the 500 ms pause after packet 2.
                self.assertTrue(line.wait_for(12), "the second packet never came")
                policy = os.sched_getscheduler(process.pid)
                priority = os.sched_getparam(process.pid).sched_priority
                locked = locked_kb(process.pid)
                result = h.finish(process, launched)

                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (h.SENT, BANNER + h.sent_text(line.path), b""))
                self.assertEqual(line.settle(), SEQUENCE)
                if allowed:
                    # The lowest real-time priority, not handed on to children.
                    self.assertEqual((policy, priority), (os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, lowest))
                    if h.LOCKS_MEMORY:
                        self.assertGreater(locked, 0, "VmLck")
                else:
                    self.assertEqual((policy, priority, locked), (os.SCHED_OTHER, 0, 0))
                # Nothing but the run itself is changed: not the process that started it.
                self.assertEqual(os.sched_getscheduler(0), os.SCHED_OTHER)


if __name__ == "__main__":
    unittest.main()
