"""morvante --list on this machine's own serial ports, as sysfs shows them:
each ttyS port where a UART answers, named with its UART, address and IRQ,
and none where no UART answers, marked where it is an active system console;
every name it gives a device file here; no port opened on the way; the
message and status where sysfs shows no port at all; and one of this
machine's ports marked or not as console lists of the test's own say. (The
kinds of port the list tells apart are tried on trees laid out as sysfs in
com_list_test.cpp.)"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from morvante import linux_harness as h

TTY_CLASS = "/sys/class/tty"
CONSOLE_MARK = " (a system console)"


def attribute(tty, name):
    with open(os.path.join(TTY_CLASS, tty, name)) as f:
        return f.read().strip()


def active_consoles():
    try:
        return attribute("console", "active").split()
    except OSError:
        return []


class ThisMachine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result = h.run(["--list"])
        cls.lines = cls.result.stdout.decode().splitlines()

    def named(self, device):
        return [line for line in self.lines if line.split()[0] == device]

    def test_each_answering_ttyS_is_named_with_its_uart_and_the_others_are_left_out(self):
        if not os.path.exists(os.path.join(TTY_CLASS, "ttyS0")):
            self.skipTest("this machine has no %s/ttyS0" % TTY_CLASS)
        self.assertEqual((self.result.status, self.result.stderr), (h.SENT, b""))
        for path in sorted(glob.glob(os.path.join(TTY_CLASS, "ttyS*"))):
            tty = os.path.basename(path)
            with self.subTest(tty=tty):
                if attribute(tty, "type") == "0":
                    self.assertEqual(self.named("/dev/" + tty), [], "no UART answers at %s" % tty)
                    continue
                if attribute(tty, "io_type") != "0":
                    continue  # memory-mapped: named by its driver, as the tree tests show
                mark = re.escape(CONSOLE_MARK) if tty in active_consoles() else ""
                expected = r" UART at I/O %s, IRQ %s%s($|;)" % (re.escape(attribute(tty, "port")), attribute(tty, "irq"),
                                                                mark)
                [line] = self.named("/dev/" + tty)
                self.assertRegex(line, expected)

    def test_every_port_listed_is_a_device_file_here(self):
        if self.result.status != h.SENT:
            self.skipTest("this machine has no serial port to list")
        for line in self.lines:
            with self.subTest(line=line):
                self.assertTrue(os.path.exists(line.split()[0]), line)

    @unittest.skipUnless(shutil.which("strace"), "needs strace (the Debian package strace)")
    def test_the_list_opens_no_device(self):
        trace = subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", h.morvante(), "--list"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               timeout=30)
        opened = re.findall(r'open(?:at)?\([^"]*"(/dev/[^"]*)", ([^)]*)\)', trace.stderr.decode())
        # Directories of links (/dev/serial/by-id) are read, no device.
        self.assertEqual([path for path, flags in opened if "O_DIRECTORY" not in flags], [])


@unittest.skipUnless(h.unshare_works(), "needs root and unshare -m, for a sysfs of the test's own")
class NoPorts(unittest.TestCase):
    def test_a_system_with_no_serial_port_says_so_with_status_two(self):
        # /sys/class/tty empty, in a mount namespace of the run's own.
        script = "set -e\nmount -t tmpfs morvante-none %s" % TTY_CLASS
        result = h.run(["--list"], wrapper=h.private_mounts(script))
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (h.NO_PORT, b"", h.NO_PORTS_TEXT))


@unittest.skipUnless(h.unshare_works(), "needs root and unshare -m, for a sysfs and a /proc/consoles of the test's own")
class ConsoleMark(unittest.TestCase):
    def test_a_port_is_marked_where_the_active_consoles_or_else_proc_consoles_name_it(self):
        # One of this machine's ports, alone in a /sys/class/tty of the
        # run's own, beside a console tty of the test's making or none; and
        # over /proc/consoles, where the list reads it, a file of the test's.
        listed = h.run(["--list"]).stdout.decode().splitlines()
        if not listed:
            self.skipTest("this machine has no serial port to list")
        line = listed[0].replace(CONSOLE_MARK, "", 1)
        tty = os.path.basename(line.split()[0])
        device = os.path.realpath(os.path.join(TTY_CLASS, tty))
        marked = line.replace("; also ", CONSOLE_MARK + "; also ", 1) if "; also " in line else line + CONSOLE_MARK
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        enabled = "%-20s -W- (EC p a)    4:64\n" % tty
        cases = [("active names it", "tty0 %s" % tty, enabled.replace("EC", "  "), marked),
                 ("active names others", "tty0 ttyprintk", enabled, line),
                 ("active names none", "", enabled, line),
                 ("no active, proc names it enabled", None, "tty0 -WU (E  p  ) 4:1\n" + enabled, marked),
                 ("no active, proc names it not enabled", None, enabled.replace("EC", "  "), line)]
        for name, active, proc, expected in cases:
            with self.subTest(case=name):
                consoles = os.path.join(folder, "consoles")
                with open(consoles, "w") as f:
                    f.write(proc)
                script = ["set -e", "mount -t tmpfs morvante-tty %s" % TTY_CLASS,
                          "ln -s %s %s/%s" % (device, TTY_CLASS, tty), "mount --bind %s /proc/consoles" % consoles]
                if active is not None:
                    script += ["mkdir %s/console" % TTY_CLASS, "echo '%s' > %s/console/active" % (active, TTY_CLASS)]
                result = h.run(["--list"], wrapper=h.private_mounts("\n".join(script)))
                self.assertEqual((result.status, result.stdout.decode(), result.stderr),
                                 (h.SENT, expected + "\n", b""))


if __name__ == "__main__":
    unittest.main()
