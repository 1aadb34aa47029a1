"""Runs the Linux build of MORVANTE with a pseudo-terminal as its serial
port: the program opens the slave side by its path, and a thread (or a
process of its own) reads the master side, stamping each read with the
monotonic clock, as the far end of the line. Used by the tests beside it and
by tools/bench_linux.sh.

The master side has the bytes only once a kernel worker at ordinary priority
has passed them on, so on a busy machine its stamps come late however fast
the reader is. Where the question is the program's own schedule, a run is
given a WriteLog: the preloaded logger (port_write_log.cpp, built beside
these tests) stamps each of the program's writes to the port, and its close,
where the program makes them; the master's bytes still say what was sent.
PORT_WRITE_LOGGER names the logger for the program's machine; by default
this machine's, in build/tests/linux.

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
import signal
import stat
import struct
import subprocess
import tempfile
import termios
import threading
import sys
import time

from morvante import REPO, build_version
from morvante.side_by_side import side_by_side  # noqa: F401  (for the tests)
# The packets, their schedule and the exit statuses.
from morvante.facts import (  # noqa: F401
    BAUD, CLOSE_MS, FIRST_PACKET_MS, INTERRUPTED, LAST_PAUSE_MS, NO_PORT, PACKET_STARTS, PACKETS, SCHEDULE_MS, SENT,
    SEQUENCE, USAGE)

VERSION = build_version.version()

BANNER = b"*****   MORVANTE ver %s   *****\n" % VERSION.encode()
TRY_HELP = b"Try 'morvante --help' for more information.\n"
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

# How late a packet's start may be against the schedule, judged by the
# program's own writes to the port, where the test does not judge the
# deadlines closely (test_schedule.py does). tools/bench_linux.sh finds them
# within 1 ms at real-time priority and within 5 ms at ordinary priority with
# a busy process on every core; the margin is for a test machine loaded
# harder still and a user who may not take real-time priority. A pause never
# ends early.
TOLERANCE_MS = 20.0

# Whether the program can lock its memory. A build with AddressSanitizer
# (cmake/sanitize.cmake sets MORVANTE_SANITIZED) cannot: the sanitizer makes
# mlockall do nothing, since its shadow memory could never be locked. Its
# pages are then the kernel's to page out while a pause leaves them idle
# (this kind of machine reclaims idle memory of its own accord), and a page
# the close's code needs may have to be read back when the run ends.
LOCKS_MEMORY = os.environ.get("MORVANTE_SANITIZED") != "1"


def morvante():
    path = os.environ.get("MORVANTE_LINUX") or os.path.join(REPO, "build", "morvante")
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


# The master side's reader when it runs as a process of its own: each read
# as a line of its monotonic stamp and the bytes in hex, after a first line
# that says it is reading.
READER_PROCESS = r"""
import os, sys, time
fd = int(sys.argv[1])
sys.stdout.write("reading\n")
sys.stdout.flush()
while True:
    data = os.read(fd, 4096)
    sys.stdout.write("%r %s\n" % (time.monotonic(), data.hex()))
    sys.stdout.flush()
"""


class Line:
    """A pseudo-terminal pair and the reader of its master side.

    The test keeps the slave open too: to look at and set its termios, and
    so that the pair lives on when the program closes its side. With
    reader_process the master is read by a process of its own
    (reader_pid), which a test may stop and continue; otherwise by a thread
    of the test's."""

    def __init__(self, reader_process=False):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.reads = []  # (monotonic seconds, bytes), in order
        self._changed = threading.Condition()
        self._stop = False
        self._reader = None
        if reader_process:
            self._reader = subprocess.Popen([sys.executable, "-c", READER_PROCESS, str(self.master)],
                                            pass_fds=(self.master,), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE)
            if self._reader.stdout.readline() != b"reading\n":
                raise AssertionError("the reader process did not start")
            self.reader_pid = self._reader.pid
        self._thread = threading.Thread(target=self._take_reports if reader_process else self._read, daemon=True)
        self._thread.start()

    def _received(self, stamp, data):
        with self._changed:
            self.reads.append((stamp, data))
            self._changed.notify_all()

    def _read(self):
        while not self._stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            data = os.read(self.master, 4096)
            self._received(time.monotonic(), data)

    def _take_reports(self):
        for report in self._reader.stdout:
            stamp, data = report.split()
            self._received(float(stamp), bytes.fromhex(data.decode()))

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
        if self._reader:
            self._reader.kill()
            self._reader.wait()
        self._thread.join()
        if self._reader:
            self._reader.stdout.close()
        os.close(self.master)
        os.close(self.slave)


def port_write_logger():
    """The preloaded logger's library for the program's machine, or None
    where there is none (a build for another machine with no logger made
    for it)."""
    path = os.environ.get("PORT_WRITE_LOGGER")
    if path is None and not EMULATOR:
        path = os.path.join(REPO, "build", "tests", "linux", "port_write_log.so")
    return os.path.abspath(path) if path and os.path.exists(path) else None


class PortCall:
    """One call the logger saw: "start", "write" or "close", its monotonic stamps
    (seconds) before and after the system's call, its result and errno, the
    caller's scheduling policy, and the bytes a write took."""

    def __init__(self, line):
        call, before, after, result, error, policy, data = line.split()
        self.call = call
        self.before = int(before) / 1e9
        self.after = int(after) / 1e9
        self.result, self.error, self.policy = int(result), int(error), int(policy)
        self.data = b"" if data == "-" else bytes.fromhex(data)


class WriteLog:
    """The program's own writes to the port and its close, stamped by the
    preloaded logger where the program makes them. Passed to start() (or
    windows_harness.start) for the run it is to log; delay_ms makes each
    write return that long after it handed its bytes over."""

    def __init__(self, device, delay_ms=0.0):
        self.device = device
        self.delay_ms = delay_ms
        self.logger = port_write_logger()
        if not self.logger:
            raise AssertionError("no port write logger for this build (PORT_WRITE_LOGGER)")
        handle, self.path = tempfile.mkstemp(prefix="morvante_port_calls_")
        os.close(handle)

    def environment(self, emulated=False):
        """The variables that load and set the logger. Under the emulator the
        program's own loader must take it, not the emulator's."""
        settings = {"PORT_WRITE_LOG": self.path, "PORT_WRITE_DEVICE": self.device,
                    "PORT_WRITE_DELAY_US": str(int(round(self.delay_ms * 1000)))}
        if emulated:
            settings["QEMU_SET_ENV"] = "LD_PRELOAD=" + self.logger
        else:
            settings["LD_PRELOAD"] = self.logger
        return settings

    def calls(self):
        with open(self.path) as log:
            return [PortCall(line) for line in log if line.strip()]

    def writes(self):
        return [c for c in self.calls() if c.call == "write"]

    def data(self):
        """The bytes the program's writes handed over, in order."""
        return b"".join(c.data for c in self.writes())

    def started(self):
        """When the program's process started (the logger's start-up in it),
        or None."""
        starts = [c.before for c in self.calls() if c.call == "start"]
        return starts[0] if starts else None

    def written(self, index):
        """When the write that carried byte number index began."""
        seen = 0
        for write in self.writes():
            seen += len(write.data)
            if index < seen:
                return write.before
        raise AssertionError("byte %d was never written" % index)

    def closed(self):
        """When the program's close of the port after its last write began,
        or None. (A shell's stty opens and closes the port before.)"""
        calls = self.calls()
        last_write = max((n for n, c in enumerate(calls) if c.call == "write"), default=-1)
        closes = [c.before for c in calls[last_write + 1:] if c.call == "close"]
        return closes[0] if closes else None

    def ran_real_time(self):
        """Whether the program ran at real-time priority at every write."""
        writes = self.writes()
        return bool(writes) and all(w.policy == os.SCHED_FIFO for w in writes)

    def remove(self):
        os.remove(self.path)


class Run:
    """One finished run: exit status, standard output and when it ran."""

    def __init__(self, status, stdout, stderr, launched, ended):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.launched = launched
        self.ended = ended


def start(args, wrapper=(), program=None, writes=None, **popen_args):
    """Starts morvante with these arguments, under the wrapper command if one
    is given (and under the emulator inside it); returns (process, launch
    time). program: a test build of this machine's own in place of
    morvante, run without the emulator. writes: a WriteLog to log the run's
    calls on the port."""
    if writes:
        environment = dict(popen_args.pop("env", None) or os.environ)
        environment.update(writes.environment(emulated=bool(EMULATOR) and not program))
        popen_args["env"] = environment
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


def packet_starts_ms(stamp):
    """Each packet's start after the first's, in milliseconds, where
    stamp(index) is the moment of byte number index: Line.arrival at the
    far end, WriteLog.written at the program's writes."""
    first = stamp(PACKET_STARTS[0])
    return [(stamp(i) - first) * 1000.0 for i in PACKET_STARTS]


def timeline_ms(writes):
    """The run's timeline from its own calls on the port: each packet's start
    and the close, in milliseconds after the first packet's start (the close
    None where none was logged)."""
    first = writes.written(PACKET_STARTS[0])
    closed = writes.closed()
    return packet_starts_ms(writes.written) + [None if closed is None else (closed - first) * 1000.0]


# A pause never ends before its moment. The first packet's stamp comes a
# few microseconds after the moment the timeline counts from (the write's
# call and the logger's own), which this allows for.
EARLY_MS = 0.5


class WakeProbe:
    """The machine's own lateness beside a run: tests/linux/wake_probe (from
    WAKE_PROBE) at the lowest real-time priority, as the program's pauses
    run, waking at a short step from start to stop. Where WAKE_PROBE is not
    set nothing runs, and the probe is never real_time."""

    def __init__(self):
        path = os.environ.get("WAKE_PROBE")
        self.process = None if not path else subprocess.Popen([path], stdin=subprocess.DEVNULL,
                                                              stdout=subprocess.PIPE, text=True)
        self.real_time = False
        self.step = 0.0  # seconds between its wake-ups
        self.late = []  # (deadline, seconds late), monotonic seconds

    def stop(self):
        if self.process is None:
            return
        self.process.send_signal(signal.SIGTERM)
        output, _ = self.process.communicate(timeout=10)
        lines = output.splitlines()
        if not lines:
            return
        priority, step = lines[0].split()
        self.real_time = priority == "real-time"
        self.step = int(step) / 1e9
        self.late = [(int(d) / 1e9, int(l) / 1e9) for d, l in (line.split() for line in lines[1:])]

    def late_ms_around(self, due, came):
        """The most, in ms, that a wake-up of the probe came late from its
        last deadline before due to came (monotonic seconds); 0 where none
        did."""
        return max((late * 1000.0 for deadline, late in self.late if due - self.step <= deadline <= came),
                   default=0.0)


class TimelineChecks:
    """For a unittest.TestCase: a run's schedule judged by its WriteLog."""

    def assert_on_timeline(self, writes, late_ms, expected=SCHEDULE_MS + (CLOSE_MS,), close_late_ms=None,
                           machine=None):
        """Each packet's start and the close no earlier than expected (ms
        after the first packet) and at most late_ms later (the close
        close_late_ms, where given). machine: a stopped WakeProbe of the
        run, which ran at real-time priority. A moment later than that is
        judged against what the machine gave the probe from the moment due
        to the moment it came: late_ms more than the probe's own lateness
        then; and where the probe itself was more than late_ms late, the
        machine could not keep time and no verdict on the program is
        given."""
        timeline = timeline_ms(writes)
        first = writes.written(PACKET_STARTS[0])
        names = ("packet 1", "packet 2", "packet 3", "the close")
        lates = (late_ms,) * 3 + (late_ms if close_late_ms is None else close_late_ms,)
        for name, moment, due, late in zip(names, timeline, expected, lates):
            self.assertIsNotNone(moment, "%s never came" % name)
            self.assertGreaterEqual(moment, due - EARLY_MS, "%s early: %r ms" % (name, timeline))
            if moment <= due + late or machine is None:
                self.assertLessEqual(moment, due + late, "%s late: %r ms" % (name, timeline))
                continue
            peer_ms = machine.late_ms_around(first + due / 1000.0, first + moment / 1000.0)
            if peer_ms > late:
                self.fail("the machine could not keep time: %s came %.2f ms late, and a process at the "
                          "program's priority woke %.2f ms late then: %r ms" % (name, moment - due, peer_ms, timeline))
            self.assertLessEqual(moment, due + late + peer_ms,
                                 "%s late: %r ms (a process at the program's priority woke at most %.2f ms late "
                                 "then)" % (name, timeline, peer_ms))


def wait_until(condition, timeout=5.0):
    """Polls condition every millisecond; the time it first held, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return time.monotonic()
        time.sleep(0.001)
    return None


def sleep_until(moment):
    """Sleeps until the monotonic clock reads moment; at once where it has
    passed."""
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)


def stop_reader_across(line, writes, packet_at_ms, before_ms, for_ms, timeout=5.0):
    """Stops line's reader process from before_ms ahead of packet_at_ms on the
    run's timeline (counted from the first write the log shows) for for_ms,
    then lets it go on. Returns (stopped, continued), the monotonic moments
    just before each signal was sent."""
    if wait_until(writes.writes, timeout) is None:
        raise AssertionError("the program wrote nothing to the port")
    first = writes.writes()[0].before
    sleep_until(first + (packet_at_ms - before_ms) / 1000.0)
    stopped = time.monotonic()
    os.kill(line.reader_pid, signal.SIGSTOP)
    sleep_until(stopped + for_ms / 1000.0)
    continued = time.monotonic()
    os.kill(line.reader_pid, signal.SIGCONT)
    return stopped, continued
