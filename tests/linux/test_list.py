"""morvante --list on this machine's own serial ports, as sysfs shows them:
each ttyS port where a UART answers, named with its UART, address and IRQ,
and none where no UART answers; every name it gives a device file here; no
port opened on the way; and the message and status where sysfs shows no
port at all. (The kinds of port the list tells apart are tried on trees
laid out as sysfs in com_list_test.cpp.)"""

import glob
import os
import re
import shutil
import subprocess
import unittest

from morvante import linux_harness as h

TTY_CLASS = "/sys/class/tty"


def attribute(tty, name):
    with open(os.path.join(TTY_CLASS, tty, name)) as f:
        return f.read().strip()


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
                expected = r" UART at I/O %s, IRQ %s($|;)" % (re.escape(attribute(tty, "port")), attribute(tty, "irq"))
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
        script = 'mount -t tmpfs morvante-none %s && exec "$@"' % TTY_CLASS
        result = h.run(["--list"], wrapper=["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"])
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (h.NO_PORT, b"", b"morvante: no serial ports found\n"))


if __name__ == "__main__":
    unittest.main()
