"""tools/deps.sh's view of a package that a dpkg run at work is installing:
the run is waited for, not taken for a package missing. Each case has a
dpkg database of its own (DPKG_ADMINDIR, which dpkg-query and deps.sh
both take) whose lock a process here holds as a dpkg run holds it, and
an apt-get and an id of the test's own, so that an install shows as a
call, made as root, and changes nothing."""

import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

from morvante import REPO

DEPS = os.path.join(REPO, "tools", "deps.sh")
PACKAGE = "morvante-probe"


def status_stanza(status):
    return ("Package: %s\nStatus: %s\nMaintainer: the MORVANTE authors\nArchitecture: all\nVersion: 1\n"
            "Description: a package of the test's\n\n" % (PACKAGE, status))


class PackageOnItsWay(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="morvante_deps_")
        self.addCleanup(shutil.rmtree, self.folder)
        self.admin = os.path.join(self.folder, "dpkg")
        os.makedirs(self.admin)
        for name in ("lock", "lock-frontend"):
            open(os.path.join(self.admin, name), "w").close()
        fakes = os.path.join(self.folder, "bin")
        os.makedirs(fakes)
        self.apt_calls = os.path.join(self.folder, "apt-get.calls")
        for name, body in (("apt-get", 'echo "$*" >>"%s"' % self.apt_calls), ("id", "echo 0")):
            with open(os.path.join(fakes, name), "w") as f:
                f.write("#!/bin/sh\n%s\n" % body)
            os.chmod(os.path.join(fakes, name), 0o755)
        # (LC_ALL=C: a locale this machine lacks would add bash's warning to
        # what deps.sh says.)
        self.env = dict(os.environ, DPKG_ADMINDIR=self.admin, PATH=fakes + os.pathsep + os.environ["PATH"],
                        LC_ALL="C")

    def set_status(self, status):
        with open(os.path.join(self.admin, "status"), "w") as f:
            f.write(status_stanza(status))

    def hold(self, lock):
        """Holds the database as a dpkg run (lock) or apt (lock-frontend)
        does: an fcntl write lock."""
        held = open(os.path.join(self.admin, lock), "w")
        fcntl.lockf(held, fcntl.LOCK_EX)
        return held

    def need(self):
        """deps.sh run for the package, with no install asked yet."""
        if os.path.exists(self.apt_calls):
            os.remove(self.apt_calls)
        return subprocess.Popen(["bash", DEPS, PACKAGE], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def installs_asked(self):
        if not os.path.exists(self.apt_calls):
            return []
        with open(self.apt_calls) as f:
            return [line.split() for line in f if line.split()[-1:] == [PACKAGE] and "install" in line.split()]

    def waiting_said(self, need):
        """deps.sh's first line, once it has found the run at work: the run
        is held until then, however late deps.sh gets to look."""
        return need.stderr.readline()

    def test_waits_for_the_run_that_is_installing_it(self):
        waiting = "Waiting for the dpkg run (process %d) that is installing %s ...\n" % (os.getpid(), PACKAGE)
        for lock, status in (("lock", "install ok half-configured"), ("lock", "install ok unpacked"),
                             ("lock-frontend", "install ok not-installed")):
            with self.subTest(lock=lock, status=status):
                self.set_status(status)
                held = self.hold(lock)
                need = self.need()
                said = self.waiting_said(need)
                still_there = need.poll() is None
                self.set_status("install ok installed")
                held.close()
                out, err = need.communicate(timeout=30)
                self.assertEqual((said, still_there), (waiting, True), err)
                self.assertEqual((need.returncode, err), (0, ""))
                self.assertEqual(self.installs_asked(), [])

    def test_a_package_no_run_finishes_is_installed(self):
        # A run that ends with the package still half-configured, and one
        # that broke off earlier, leaving no run at work: missing either way.
        for run_at_work in (True, False):
            with self.subTest(run_at_work=run_at_work):
                self.set_status("install ok half-configured")
                held = self.hold("lock") if run_at_work else None
                need = self.need()
                said = self.waiting_said(need) if held else ""
                if held:
                    held.close()
                out, err = need.communicate(timeout=30)
                self.assertEqual(need.returncode, 0, said + err)
                self.assertEqual((said.startswith("Waiting"), err), (run_at_work, "Installing %s ...\n" % PACKAGE))
                self.assertEqual(len(self.installs_asked()), 1, err)


if __name__ == "__main__":
    unittest.main()
