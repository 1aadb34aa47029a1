"""The Debian package: its name, files and control fields, checked with
dpkg-deb; the manual page it carries, checked with groff and man; and, as
root, installed with dpkg -i, run from PATH and removed again."""

import fcntl
import gzip
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import release_files as rf

FILES = {
    "./usr/bin/morvante",
    "./usr/share/man/man1/morvante.1.gz",
    "./usr/share/doc/morvante/README.md",
    "./usr/share/doc/morvante/copyright",
}


def run(args, **options):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options)


def setUpModule():
    global DEB, UNPACKED
    DEB = rf.deb()
    UNPACKED = tempfile.mkdtemp(prefix="morvante_deb_")
    subprocess.run(["dpkg-deb", "-x", DEB, UNPACKED], check=True)


def tearDownModule():
    shutil.rmtree(UNPACKED)


def field(name):
    return run(["dpkg-deb", "-f", DEB, name], check=True).stdout.strip()


class Contents(unittest.TestCase):
    def test_holds_the_command_its_manual_readme_and_copyright_and_nothing_else(self):
        listing = run(["dpkg-deb", "-c", DEB], check=True).stdout.splitlines()
        entries = {line.split()[5]: line.split()[0] for line in listing}
        files = {name for name, mode in entries.items() if not mode.startswith("d")}
        self.assertEqual(files, FILES)
        self.assertEqual(entries["./usr/bin/morvante"], "-rwxr-xr-x")
        for name in FILES - {"./usr/bin/morvante"}:
            self.assertEqual(entries[name], "-rw-r--r--", name)
        self.assertNotIn("MORVANTE.COM", " ".join(entries))

    def test_control_fields_name_the_version_the_architecture_and_computed_depends(self):
        self.assertEqual((field("Package"), field("Version"), field("Architecture")),
                         ("morvante", rf.VERSION, rf.architecture()))
        # From dpkg-shlibdeps: the C library the binary links, with a version.
        depends = [d.strip() for d in field("Depends").split(",")]
        self.assertTrue(any(d.startswith("libc6 (>= ") for d in depends), depends)
        self.assertEqual(field("Maintainer"), "the MORVANTE authors")

    def test_the_command_in_it_is_stripped_and_answers_its_version(self):
        binary = os.path.join(UNPACKED, "usr", "bin", "morvante")
        self.assertNotIn(".debug_info", run(["objdump", "-h", binary], check=True).stdout)
        result = run([binary, "--version"])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "morvante %s\n" % rf.VERSION, ""))

    def test_copyright_names_the_authors_and_reserves_all_rights(self):
        with open(os.path.join(UNPACKED, "usr", "share", "doc", "morvante", "copyright")) as f:
            text = f.read()
        self.assertIn("Copyright: the MORVANTE authors", text)
        self.assertIn("All rights reserved", text)

    def test_the_readme_is_the_project_s(self):
        with open(os.path.join(UNPACKED, "usr", "share", "doc", "morvante", "README.md"), "rb") as shipped, \
                open(os.path.join(rf.REPO, "README.md"), "rb") as source:
            self.assertEqual(shipped.read(), source.read())


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with gzip.open(os.path.join(UNPACKED, "usr", "share", "man", "man1", "morvante.1.gz"), "rb") as f:
            cls.page = f.read()
        cls.folder = tempfile.mkdtemp(prefix="morvante_man_")
        cls.path = os.path.join(cls.folder, "morvante.1")
        with open(cls.path, "wb") as f:
            f.write(cls.page)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_groff_finds_nothing_to_warn_about(self):
        result = run(["groff", "-man", "-ww", "-z", self.path])
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_man_renders_every_section_with_the_build_s_version(self):
        result = run(["man", "-l", self.path], env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", LC_ALL="C.UTF-8"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = result.stdout
        headings = [line for line in text.splitlines() if line and not line[0].isspace()]
        self.assertEqual(headings[1:-1], ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PORT", "WHICH PORT IS MINE",
                                          "WHAT GOES ON THE LINE",
                                          "EXIT STATUS", "DIAGNOSTICS", "FILES", "PERMISSIONS", "EXAMPLES",
                                          "SEE ALSO"])
        self.assertIn("morvante %s" % rf.VERSION, headings[-1])
        for needed in ("dialout", "/dev/serial/by-id/", "$?", "/dev/ttyS0", "--version"):
            self.assertIn(needed, text)


PACKAGE_LOCK = "/tmp/morvante-package-test.lock"


def dpkg(*args):
    """dpkg as root, waiting while another dpkg or apt holds its lock."""
    deadline = time.monotonic() + 120
    while True:
        result = run(["dpkg"] + list(args))
        if result.returncode == 0 or "lock" not in result.stderr or time.monotonic() > deadline:
            return result
        time.sleep(2)


def installed():
    result = run(["dpkg-query", "-W", "-f=${Status}", "morvante"])
    return result.returncode == 0 and "ok installed" in result.stdout


@unittest.skipUnless(os.geteuid() == 0, "needs root, to install the package")
class Installed(unittest.TestCase):
    def test_installs_runs_from_path_finds_its_manual_and_removes_cleanly(self):
        # One run of this test at a time on the machine; and never over a
        # morvante someone installed for real.
        with open(PACKAGE_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if installed():
                self.skipTest("a morvante package is installed on this machine already")
            try:
                result = dpkg("-i", DEB)
                self.assertEqual(result.returncode, 0, result.stderr)
                path_env = dict(os.environ, PATH="/usr/local/bin:/usr/bin:/bin")
                self.assertEqual(shutil.which("morvante", path=path_env["PATH"]), "/usr/bin/morvante")
                version = run(["morvante", "--version"], env=path_env)
                self.assertEqual((version.returncode, version.stdout), (0, "morvante %s\n" % rf.VERSION))
                helped = run(["morvante", "--help"], env=path_env)
                self.assertEqual((helped.returncode, helped.stderr), (0, ""))
                self.assertTrue(helped.stdout.startswith("Usage: morvante [OPTION] PORT\n"), helped.stdout)
                manual = run(["man", "-w", "morvante"], env=dict(path_env, MANPATH=""))
                self.assertEqual((manual.returncode, manual.stdout.strip()),
                                 (0, "/usr/share/man/man1/morvante.1.gz"), manual.stderr)
            finally:
                removed = dpkg("-r", "morvante")
            self.assertEqual(removed.returncode, 0, removed.stderr)
            self.assertFalse(installed())
            for name in FILES:
                self.assertFalse(os.path.exists(name[1:]), name)


if __name__ == "__main__":
    unittest.main()
