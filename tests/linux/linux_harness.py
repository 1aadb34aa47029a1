"""Runs the Linux build of MORVANTE with a pseudo-terminal as its serial
port: the program opens the slave side by its path, and a thread reads the
master side, stamping each read with the monotonic clock, as the far end of
the line. Used by the tests beside it and by tools/bench_linux.sh.

MORVANTE_LINUX names the program; by default build/morvante.
MORVANTE_EMULATOR, when set, is the command that runs it (split at spaces):
a build for another architecture under QEMU's user-mode emulation, such as
"qemu-aarch64-static -L /usr/aarch64-linux-gnu". Its banner and success
line are those of MORVANTE.COM, on standard output; every error is a Linux
tool's, "morvante: " and the message on standard error, with no banner
before it."""

import errno
import fcntl
import os
import re
import select
import shlex
import shutil
import stat
import struct
import subprocess
import termios
import threading
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import build_version  # noqa: E402  (tests/, put on the path just above)

VERSION = build_version.version()

BANNER = b"*****   MORVANTE ver %s   *****\n" % VERSION.encode()
TRY_HELP = b"Try 'morvante --help' for more information.\n"
PACKETS = bytes.fromhex("24 46 44 80 00 04 24 52 20 02 03 04 24 24 24 00 00 00")
PACKET_STARTS = (0, 6, 12)       # where each packet begins in the 18 bytes
SCHEDULE_MS = (0.0, 50.0, 570.0)  # each packet's start after the first's
FIRST_PACKET_MS = 400.0          # the two pauses before the first packet
LAST_PAUSE_MS = 500.0            # after the last packet, before the close

SENT, USAGE, NO_PORT, INTERRUPTED = 0, 1, 2, 3

# asm-generic/ioctls.h: whether the tty is in exclusive mode. Python's
# termios module has TIOCEXCL and TIOCNXCL but not this one.
TIOCGEXCL = 0x80045440


def sent_text(port):
    return b"Sent '$ $ $' to serial port %s.\n" % str(port).encode()


def interrupted_text(device):
    return b"morvante: interrupted: %s closed\n" % device.encode()


def cannot_open_text(device, error):
    return b"morvante: cannot open '%s': %s\n" % (device.encode(), os.strerror(error).encode())


def not_a_port_text(device):
    return (b"morvante: '%s' is not a serial port\n" % device.encode() +
            b"morvante: 'morvante --list' shows the serial ports this system has\n")


def not_sending_text(device, reason):
    """reason: an errno, or the text the program gives."""
    if isinstance(reason, int):
        reason = os.strerror(reason)
    return b"morvante: %s is not sending: %s\n" % (device.encode(), reason.encode())


def out_of_range_text(argument):
    return b"morvante: port %s is out of range (1 to 4, or a device path)\n" % argument.encode()


# The emulator command put before the program, or none for a native build.
EMULATOR = tuple(shlex.split(os.environ.get("MORVANTE_EMULATOR", "")))


def morvante():
    path = os.environ.get("MORVANTE_LINUX") or os.path.join(HERE, "..", "..", "build", "morvante")
    if not os.access(path, os.X_OK):
        raise SystemExit("no Linux build of MORVANTE at %s: build it, or set MORVANTE_LINUX" % path)
    return os.path.abspath(path)


def is_exclusive(fd):
    return struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0] != 0


def is_locked(fd):
    """Whether another open file holds a flock on fd's file."""
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as e:
        if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            return True
        raise
    fcntl.flock(fd, fcntl.LOCK_UN)
    return False


class Line:
    """A pseudo-terminal pair and the reader of its master side.

    The test keeps the slave open too: to look at and set its termios, and
    so that the pair lives on when the program closes its side."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.reads = []  # (monotonic seconds, bytes), in order
        self._changed = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            data = os.read(self.master, 4096)
            stamp = time.monotonic()
            with self._changed:
                self.reads.append((stamp, data))
                self._changed.notify_all()

    def data(self):
        with self._changed:
            return b"".join(d for _, d in self.reads)

    def wait_for(self, count, timeout=5.0):
        """Waits until count bytes have arrived; False if they did not in time."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while sum(len(d) for _, d in self.reads) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def settle(self, seconds=0.1):
        """Gives bytes still on their way time to arrive, then returns them all."""
        time.sleep(seconds)
        return self.data()

    def arrival(self, index):
        """When the read that brought byte number index came in."""
        with self._changed:
            seen = 0
            for stamp, data in self.reads:
                seen += len(data)
                if index < seen:
                    return stamp
        raise AssertionError("byte %d never arrived" % index)

    def termios(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        self._stop = True
        self._thread.join()
        os.close(self.master)
        os.close(self.slave)


class Run:
    """One finished run: exit status, standard output and when it ran."""

    def __init__(self, status, stdout, stderr, launched, ended):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.launched = launched
        self.ended = ended


def start(args, wrapper=(), program=None, **popen_args):
    """Starts morvante with these arguments, under the wrapper command if one
    is given (and under the emulator inside it); returns (process, launch
    time). program: a test build of this machine's own in place of
    morvante, run without the emulator."""
    launched = time.monotonic()
    command = [program] if program else list(EMULATOR) + [morvante()]
    process = subprocess.Popen(list(wrapper) + command + list(args), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen_args)
    return process, launched


def finish(process, launched, timeout=10):
    stdout, stderr = process.communicate(timeout=timeout)
    return Run(process.returncode, stdout, stderr, launched, time.monotonic())


def run(args, **popen_args):
    return finish(*start(args, **popen_args))


def others_may_run(path):
    """Whether a user with no rights beyond everyone's can run path."""
    while path != "/":
        mode = os.stat(path).st_mode
        if not mode & stat.S_IXOTH or (stat.S_ISREG(mode) and not mode & stat.S_IROTH):
            return False
        path = os.path.dirname(path)
    return True


def unshare_works():
    """Whether this process may run a command in a mount namespace of its
    own (root, and unshare -m), for a /dev or /sys the test makes."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def packet_starts_ms(line):
    """Each packet's arrival after the first's, in milliseconds."""
    first = line.arrival(PACKET_STARTS[0])
    return [(line.arrival(i) - first) * 1000.0 for i in PACKET_STARTS]
