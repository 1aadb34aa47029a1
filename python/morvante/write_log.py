"""The program's own calls on its port, stamped where it makes them: the
preloaded logger (tests/linux/port_write_log.cpp, built beside the Linux
tests) logs each write to the port and its close, for the Linux command
and for the calls Wine makes on a pseudo-terminal for morvante.exe; a run's
timeline is judged from those stamps, which a late reader of the line
cannot move. PORT_WRITE_LOGGER names the logger for the program's machine;
by default this machine's, in build/tests/linux. Beside a run, a probe of
what the machine gives a process at the program's priority (WakeProbe)
tells a late program from a machine that could not keep time.

MORVANTE_EMULATOR, when set, is the command that runs the Linux command
(split at spaces): a build for another architecture under QEMU's user-mode
emulation, such as "qemu-aarch64-static -L /usr/aarch64-linux-gnu", whose
own loader must take the logger."""

import os
import shlex
import signal
import subprocess
import tempfile
import time

from morvante import REPO
from morvante.facts import CLOSE_MS, PACKET_STARTS, SCHEDULE_MS

# The emulator command put before the Linux command, or none for a native
# build.
EMULATOR = tuple(shlex.split(os.environ.get("MORVANTE_EMULATOR", "")))


def port_write_logger():
    """The preloaded logger's library for the program's machine, or None
    where there is none (a build for another machine with no logger made
    for it)."""
    path = os.environ.get("PORT_WRITE_LOGGER")
    if path is None and not EMULATOR:
        path = os.path.join(REPO, "build", "tests", "linux", "port_write_log.so")
    return os.path.abspath(path) if path and os.path.exists(path) else None


class PortCall:
    """One call the logger saw: "start", "write", "close" or "signal", its
    monotonic stamps (seconds) before and after the system's call, its result
    (a signal's number) and errno, the caller's scheduling policy, and the
    bytes a write took."""

    def __init__(self, line):
        call, before, after, result, error, policy, data = line.split()
        self.call = call
        self.before = int(before) / 1e9
        self.after = int(after) / 1e9
        self.result, self.error, self.policy = int(result), int(error), int(policy)
        self.data = b"" if data == "-" else bytes.fromhex(data)


class WriteLog:
    """The program's own writes to the port and its close, stamped by the
    preloaded logger where the program makes them. Passed to
    linux_harness.start or windows_harness.start for the run it is to log;
    delay_ms makes each write return that long after it handed its bytes
    over."""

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

    def signals_taken(self):
        """Each break signal the program took, by its own stamp: (number,
        monotonic seconds), in order."""
        return [(c.result, c.before) for c in self.calls() if c.call == "signal"]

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

    def next_step(self, packets):
        """When the program's step after the pause that follows its first
        packets packets began: the next packet's first write, or after the
        last packet the close; None where it never came."""
        if packets < len(PACKET_STARTS):
            index = PACKET_STARTS[packets]
            return self.written(index) if len(self.data()) > index else None
        return self.closed()

    def ran_real_time(self):
        """Whether the program ran at real-time priority at every write."""
        writes = self.writes()
        return bool(writes) and all(w.policy == os.SCHED_FIFO for w in writes)

    def remove(self):
        os.remove(self.path)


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

    def machine(self):
        """The probe for the timed checks (their machine): itself where it
        ran at real-time priority, else None."""
        return self if self.real_time else None

    def late_ms_around(self, due, came):
        """The most, in ms, that a wake-up of the probe came late from its
        last deadline before due to came (monotonic seconds); 0 where none
        did."""
        return max((late * 1000.0 for deadline, late in self.late if due - self.step <= deadline <= came),
                   default=0.0)


class TimelineChecks:
    """For a unittest.TestCase: a run's schedule, and how soon a signal ended
    it, judged by its WriteLog.

    Each check takes machine: a stopped WakeProbe of the run, which ran at
    real-time priority, or None. Something the program did later than
    allowed is judged against what the machine gave the probe from the
    moment it was due to the moment it came: allowed more than the probe's
    own lateness then; and where the probe itself was later than allowed,
    the machine could not keep time and no verdict on the program is
    given."""

    def assert_kept_time(self, ms, allowed_ms, due, came, machine, what):
        """ms, how late what (words for the messages) came or how long it
        took, at most allowed_ms; more is judged against machine from due
        to came (monotonic seconds)."""
        if ms <= allowed_ms or machine is None:
            self.assertLessEqual(ms, allowed_ms, "%s: %.2f ms" % (what, ms))
            return
        peer_ms = machine.late_ms_around(due, came)
        if peer_ms > allowed_ms:
            self.fail("the machine could not keep time: %s: %.2f ms, and a process at the program's priority woke "
                      "%.2f ms late then" % (what, ms, peer_ms))
        self.assertLessEqual(ms, allowed_ms + peer_ms, "%s: %.2f ms (a process at the program's priority woke at "
                             "most %.2f ms late then)" % (what, ms, peer_ms))

    def assert_on_timeline(self, writes, late_ms, expected=SCHEDULE_MS + (CLOSE_MS,), close_late_ms=None,
                           machine=None):
        """Each packet's start and the close no earlier than expected (ms
        after the first packet) and at most late_ms later (the close
        close_late_ms, where given)."""
        timeline = timeline_ms(writes)
        first = writes.written(PACKET_STARTS[0])
        names = ("packet 1", "packet 2", "packet 3", "the close")
        lates = (late_ms,) * 3 + (late_ms if close_late_ms is None else close_late_ms,)
        for name, moment, due, late in zip(names, timeline, expected, lates):
            self.assertIsNotNone(moment, "%s never came" % name)
            self.assertGreaterEqual(moment, due - EARLY_MS, "%s early: %r ms" % (name, timeline))
            self.assert_kept_time(moment - due, late, first + due / 1000.0, first + moment / 1000.0, machine,
                                  "%s late (timeline %r ms)" % (name, timeline))

    def assert_closed_soon_after_a_signal(self, writes, sent, signal_number, within_ms, machine=None):
        """The program took signal_number, and only that one, no earlier
        than sent (the monotonic moment just before the test sent it), and
        closed the port at most within_ms after taking it, by its own
        stamps (the WriteLog's)."""
        taken = writes.signals_taken()
        self.assertEqual([number for number, _ in taken], [signal_number], "the signals the program took")
        taken_at = taken[0][1]
        self.assertGreaterEqual(taken_at, sent, "the signal was taken before it was sent")
        closed = writes.closed()
        self.assertIsNotNone(closed, "the port was not closed")
        self.assert_kept_time((closed - taken_at) * 1000.0, within_ms, taken_at + within_ms / 1000.0, closed, machine,
                              "the port closed after the signal")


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
