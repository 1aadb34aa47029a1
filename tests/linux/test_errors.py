"""morvante refusing a port: devices it cannot open, paths that are no
serial port at all, a port some other program already holds, and a device
the user may not open. Each prints nothing on standard output and one line
on standard error (two for a refused permission or a path that is no port,
the second saying what to do), exits with status 2 and sends nothing. (The
command line's own errors are in test_options.py.)"""

import errno
import fcntl
import grp
import os
import pwd
import tempfile
import termios
import unittest

from morvante import linux_harness as h
from morvante.linux_harness import BANNER

NOBODY = 65534
# setpriv runs the program as NOBODY with no groups but its own.
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


class Unopenable(unittest.TestCase):
    def test_a_path_that_is_no_serial_port_is_refused_and_left_alone(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        plain = os.path.join(folder, "plain")
        with open(plain, "wb") as f:
            f.write(b"untouched")
        self.addCleanup(os.remove, plain)
        # Opened and found no terminal, or not opened at all: a path that is
        # there and no character device is no port whatever the open said.
        cases = [(os.path.join(folder, "ttyUSB9"), h.cannot_open_text(os.path.join(folder, "ttyUSB9"), errno.ENOENT)),
                 (os.path.join(plain, "ttyUSB9"), h.cannot_open_text(os.path.join(plain, "ttyUSB9"), errno.ENOTDIR)),
                 ("/dev/null", h.not_a_port_text("/dev/null")),  # a device, not a terminal
                 (plain, h.not_a_port_text(plain)),              # a regular file
                 (folder, h.not_a_port_text(folder))]            # a folder, which does not open
        for path, stderr in cases:
            with self.subTest(path=path):
                result = h.run([path])
                self.assertEqual((result.status, result.stdout, result.stderr), (h.NO_PORT, b"", stderr))
        with open(plain, "rb") as f:
            self.assertEqual(f.read(), b"untouched")

    @unittest.skipUnless(os.geteuid() == 0, "needs root, to run the program as another user")
    def test_a_file_the_user_may_not_open_is_no_serial_port_either(self):
        if not h.others_may_run(h.morvante()):
            self.skipTest("%s is not open to other users" % h.morvante())
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        os.chmod(folder, 0o755)
        plain = os.path.join(folder, "plain")
        with open(plain, "wb") as f:
            f.write(b"untouched")
        self.addCleanup(os.remove, plain)
        os.chmod(plain, 0o644)
        result = h.run([plain], wrapper=AS_NOBODY)
        self.assertEqual((result.status, result.stdout, result.stderr), (h.NO_PORT, b"", h.not_a_port_text(plain)))


class HeldOrForbidden(unittest.TestCase):
    def setUp(self):
        self.line = h.Line()
        self.addCleanup(self.line.close)
        self.found = self.line.termios()

    def check_refused_and_untouched(self, result, error, advice=b""):
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (h.NO_PORT, b"", h.cannot_open_text(self.line.path, error) + advice))
        self.assertEqual(self.line.settle(), b"")
        self.assertEqual(self.line.termios(), self.found)

    def test_a_port_held_by_a_flock_is_busy(self):
        fcntl.flock(self.line.slave, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.check_refused_and_untouched(h.run([self.line.path]), errno.EBUSY)
        fcntl.flock(self.line.slave, fcntl.LOCK_UN)

    def test_a_port_in_exclusive_mode_is_busy_and_stays_exclusive(self):
        # Refused at the open when unprivileged; a privileged open gets in
        # and must find the mode set, and leave it set.
        if h.EMULATOR and os.geteuid() == 0:
            self.skipTest("as root under %s, which answers TIOCGEXCL with ENOSYS: the program's privileged open "
                          "gets in and cannot see the mode (the unprivileged case is tested)" % h.EMULATOR[0])
        fcntl.ioctl(self.line.slave, termios.TIOCEXCL)
        self.check_refused_and_untouched(h.run([self.line.path]), errno.EBUSY)
        self.assertTrue(h.is_exclusive(self.line.slave))
        fcntl.ioctl(self.line.slave, termios.TIOCNXCL)

    def test_a_second_run_on_a_port_in_use_is_busy_and_the_first_run_goes_through_whole(self):
        first, launched = h.start([self.line.path])
        self.assertTrue(self.line.wait_for(1), "the first run sent nothing")
        second = h.run([self.line.path])
        first = h.finish(first, launched)
        self.assertEqual((second.status, second.stdout, second.stderr),
                         (h.NO_PORT, b"", h.cannot_open_text(self.line.path, errno.EBUSY)))
        self.assertEqual((first.status, first.stdout, first.stderr),
                         (h.SENT, BANNER + h.sent_text(self.line.path), b""))
        self.assertEqual(self.line.settle(), h.SEQUENCE)
        self.assertEqual(self.line.termios(), self.found)

    @unittest.skipUnless(os.geteuid() == 0, "needs root, to run the program as another user")
    def test_an_unprivileged_user_is_told_of_permissions_and_of_exclusive_mode(self):
        if not h.others_may_run(h.morvante()):
            self.skipTest("%s is not open to other users" % h.morvante())
        # The device's group as the test sets it; the advice names it and
        # the user the program runs as. Joining a group that may not open
        # the device would not help: no advice then.
        group = grp.getgrnam("uucp" if "dialout" not in (g.gr_name for g in grp.getgrall()) else "dialout")
        user = pwd.getpwuid(NOBODY).pw_name
        advice = h.group_advice_text(self.line.path, group.gr_name, user)
        os.chown(self.line.path, 0, group.gr_gid)
        for mode, expected_advice in ((0o660, advice), (0o620, b""), (0o600, b"")):
            os.chmod(self.line.path, mode)
            with self.subTest(mode=oct(mode)):
                self.check_refused_and_untouched(h.run([self.line.path], wrapper=AS_NOBODY), errno.EACCES,
                                                 expected_advice)
        os.chmod(self.line.path, 0o666)
        fcntl.ioctl(self.line.slave, termios.TIOCEXCL)
        with self.subTest(case="exclusive mode"):
            self.check_refused_and_untouched(h.run([self.line.path], wrapper=AS_NOBODY), errno.EBUSY)
        fcntl.ioctl(self.line.slave, termios.TIOCNXCL)


if __name__ == "__main__":
    unittest.main()
