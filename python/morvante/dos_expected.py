"""What MORVANTE.COM must print and put on the line, for the DOSBox tests,
and the line and port-state checks they share.
"""

import os
import statistics

from morvante import REPO, build_version, dosbox_harness
from morvante.side_by_side import side_by_side  # noqa: F401  (for the tests)
# The packets, their schedule and the exit statuses (for IF ERRORLEVEL).
from morvante.facts import (  # noqa: F401
    CANNOT_RUN, INTERRUPTED, NO_PORT, PACKET_SPAN_MS, PACKET_STARTS, PACKETS, SCHEDULE_MS, SENT, SEQUENCE, USAGE)


def morvante_com():
    """The built program: env MORVANTE_COM, else build/MORVANTE.COM.

    Also makes sure dosbox is there, so a module without it fails at once
    with the package's name.
    """
    dosbox_harness.require_dosbox()
    return dosbox_harness.require_file("MORVANTE_COM", os.path.join(REPO, "build", "MORVANTE.COM"))


def dos_tool(name):
    """A DOS test tool of tests/dos/ by name (CRITERR): env <NAME>_COM, else
    build/tests/dos/<NAME>.COM."""
    return dosbox_harness.require_file(name + "_COM", os.path.join(REPO, "build", "tests", "dos", name + ".COM"))


# What the program prints, each message from one builder: the DOSBox
# tests hold the program's output to them, and MORVANTE.TXT's list of
# messages is checked against them, given the letter it writes for the
# parts that vary (COMn). The host tests hold the same texts on the
# simulated PC, where the stuck UART and the old processor are made.
BANNER = b"*****   MORVANTE ver %s   *****\r\n" % build_version.version().encode()
USAGE_TEXT = BANNER + b"\r\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4\r\n   such as 'MORVANTE 1'\r\n"
OUT_OF_RANGE_TEXT = BANNER + b"\r\nCOM port out of range, must be 1, 2, 3 or 4\r\n"
# From the start-up, before the banner.
OLD_PROCESSOR_TEXT = b"This program needs an 80386 or later processor.\r\n"
NOT_ENOUGH_MEMORY_TEXT = b"Not enough memory.\r\n"
# After the banner, and a usage or range message where there is one: a
# break before the port was opened.
BREAK_BEFORE_OPEN_TEXT = b"\r\nInterrupted\r\n"


def _text(value):
    return str(value).encode()


def sent_text(port):
    return BANNER + b"Sent '$ $ $' to serial port %s.\r\n" % _text(port)


def no_port_text(port):
    return BANNER + b"\r\nNo serial port found at COM%s\r\n" % _text(port)


def stuck_text(port):
    """A UART that answers and whose interrupt never clears."""
    return BANNER + b"\r\nCOM%s is stuck: its interrupt never clears\r\n" % _text(port)


# The IRQ the program hooks for each port: the PC's assignment.
PORT_IRQ = {1: 4, 2: 3, 3: 4, 4: 3}


def not_sending_text(port, irq=None):
    """Packets 1 and 2 never left: the transmit interrupt did not come. irq:
    where not the port's own (a document's n)."""
    return BANNER + b"\r\nCOM%s is not sending: no interrupt on IRQ%s\r\n" % (_text(port),
                                                                              _text(irq or PORT_IRQ[port]))


def stopped_sending_text(port, unsent):
    """After the banner, and the success line where it came: bytes the close
    found unsent."""
    return b"\r\nCOM%s stopped sending: %s bytes not sent\r\n" % (_text(port), _text(unsent))


def interrupted_text(port, packets):
    """After the banner: a break once the port was open, before the last
    packet, and the whole packets the device got."""
    when = b"after packet %s" % _text(packets) if packets else b"before packet 1"
    return b"\r\nInterrupted %s of 3: COM%s closed\r\n" % (when, _text(port))


# How far the times on the line may stray. DOSBox sends the bytes in
# emulated time, exactly on schedule; what varies is when the host lets
# DOSBox run and hand them to the socket (txdelay gathers them for up to
# 1 ms). From tools/bench_dos.sh with cycles=fixed 20000 and txdelay:1, on two
# cores (taskset -c 0,1), 1, 2 and 6 sessions at a time, 12 runs for each
# of channel 0's three states (the BIOS's mode 3, mode 2, mode 2 at 1 kHz),
# 108 runs: packet 2 started -0.9 to +1.1 ms off 50 ms, packet 3 -1.9 to
# +1.0 ms off 570 ms, the medians of each set of runs -0.7 to +0.2 ms off;
# spans were -1.5 to +1.2 ms off 5.21 ms. The handing on goes by whole
# milliseconds, so a span reads about 5 or 6 ms (-0.2 or +0.8 off) by where
# the packet starts within one: packet 2's span medians were +0.7 to +0.8
# ms, the other packets' -0.5 to -0.3 ms; with two short programs run
# before it in the session, moving its start, the same build's packet 2
# came out at -0.2 ms. With more sessions than the cores can carry (ctest
# -j4 on two cores, the machine busy besides) DOSBox falls behind and
# catches up: single packets were then seen 4.6 ms early and 11.1 ms long,
# and once the median span of a session was 6.25 ms.
#
# So each run's times are checked loosely, for the faults that show in one
# run alone (a pause missing, a byte waiting for a timer tick, 55 ms), and
# the medians over the runs of a session tightly, for the faults that show
# in all of them: a pause a few ms off, or a wrong baud rate (at 4800 the
# spans came out 4.5 to 5.5 ms too long, at 19200 2.6 to 4.1 ms too short).
RUN_TOLERANCE_MS = 10.0
MEDIAN_START_TOLERANCE_MS = 2.0
MEDIAN_SPAN_TOLERANCE_MS = 1.5

# The reference for the pauses, from the same DOSBox session: DOSBox keeps
# its time from the host's clock, so a loaded host slows the emulated PC's
# time and every pause in it. TIMEREF.COM (tests/dos/timeref.cpp) times
# pauses of the program's lengths as the program does, on the 8254's
# channel 2, and marks each start and end on the line with one byte sent
# through the same driver, so a mark meets the same delays on its way out as
# a packet's first byte. A timed session runs TIMEREF on a run's port before
# each run and once more after the last; the packet starts are judged
# against the median of what its pauses measured there, with the
# tolerances above. A control that is itself off its nominal lengths by
# more than those tolerances shows that the machine could not keep time, and
# the test fails saying so.
#
# Each control times the pair of pauses twice over (marks at 0, 50, 570,
# 620 and 1140 ms): each hand-on of a byte may come up to 2 ms early or
# late, and the more samples the reference's median takes, the less of that
# it passes on to the verdict. With one pair a control, in 12 sessions of
# four runs six at a time beside a busy loop on every core, the program's
# median packet 3 start came out as much as 1.6 ms off the controls'.
CONTROL_PAUSES_MS = (SCHEDULE_MS[1] - SCHEDULE_MS[0], SCHEDULE_MS[2] - SCHEDULE_MS[1]) * 2
CONTROL_MARKS = bytes(range(ord("0"), ord("0") + len(CONTROL_PAUSES_MS) + 1))


def control_command(port):
    return "TIMEREF %d %s" % (port, " ".join("%d" % ms for ms in CONTROL_PAUSES_MS))


def control_text(port):
    return b"TIMEREF: COM%d marked %d pauses\r\n" % (port, len(CONTROL_PAUSES_MS))


class TimedRuns:
    """The command lines of a timed session: each run (a command line and
    the captured port it sends on) with a control on its port before it, one
    more after the last run, and commands of the test's own before and after
    them all.

    commands   every command line of the session, in order.
    files      what the session's C: needs for the controls (TIMEREF.COM).
    """

    def __init__(self, runs, before=(), after=()):
        self.runs = list(runs)
        self._layout = []  # (index in commands, port, what: "control" or "run")
        commands = list(before)
        for command, port in self.runs:
            self._layout.append((len(commands), port, "control"))
            commands.append(control_command(port))
            self._layout.append((len(commands), port, "run"))
            commands.append(command)
        self._layout.append((len(commands), self.runs[-1][1], "control"))
        commands.append(control_command(self.runs[-1][1]))
        self._after_index = len(commands)
        self.commands = commands + list(after)
        self.files = {"TIMEREF.COM": dos_tool("TIMEREF")}

    def run_results(self, session):
        """The CommandResult of each run, in order."""
        return [session.commands[i] for i, _, what in self._layout if what == "run"]

    def before_results(self, session):
        return session.commands[:self._layout[0][0]]

    def after_results(self, session):
        return session.commands[self._after_index:]

    def lines(self, session):
        """Each command's events, split from its port's capture in the order
        the commands ran: [(port, "control" or "run", CommandResult, events)].
        Raises AssertionError, showing the whole line, when a line does not
        carry exactly the marks and packets expected."""
        taken = {}
        expected = {}
        for _, port, what in self._layout:
            expected[port] = expected.get(port, b"") + (CONTROL_MARKS if what == "control" else SEQUENCE)
        for port, line in expected.items():
            carried = session.captures[port].data
            if carried != line:
                raise AssertionError("COM%d: bytes on the line\n%s\nnot the controls' marks and the "
                                     "packets:\n%s" % (port, carried.hex(" "), line.hex(" ")))
        pieces = []
        for index, port, what in self._layout:
            count = len(CONTROL_MARKS if what == "control" else SEQUENCE)
            first = taken.get(port, 0)
            taken[port] = first + count
            pieces.append((port, what, session.commands[index],
                           session.captures[port].events[first:first + count]))
        return pieces


def _ms(events):
    return [t * 1000.0 for t, _ in events]


LCR_DLAB = 0x80


def parse_portchk(output):
    """PORTCHK.COM's line (tests/dos/portcheck.cpp) as a dict, "COM<n>" under
    "PORT"."""
    fields = output.decode("ascii").split()
    state = {"PORT": fields[0]}
    for field in fields[1:]:
        key, _, value = field.partition("=")
        state[key] = value
    return state


class PortChecks:
    """Assertions on PORTCHK's readings, mixed into unittest.TestCase."""

    def assert_port_given_back(self, before, after):
        """The port as every run must leave it: the vector found before, the
        8259A mask as before (the IRQ's bit as found, masked or not), the IRQ
        neither in service nor requested at the 8259A where it was not (a
        request of the run's own left there reaches the next handler), DLAB
        clear, the UART's interrupts off and OUT2 clear."""
        self.assertEqual(after["HANDLER"], before["HANDLER"], "vector not given back")
        self.assertEqual(after["IMR"], before["IMR"], "8259A mask changed")
        self.assertEqual(after["MASKED"], before["MASKED"], "the IRQ's mask bit not as found")
        self.assertEqual(after["IN_SERVICE"], before["IN_SERVICE"], "the IRQ left in service at the 8259A")
        self.assertEqual(after["REQUESTED"], before["REQUESTED"], "a request left waiting at the 8259A")
        self.assertEqual(int(after["LCR"], 16) & LCR_DLAB, 0, "DLAB left set (IER reads as DLM)")
        self.assertEqual(after["IER"], "00", "UART interrupts left enabled")
        self.assertEqual(after["OUT2"], "0", "OUT2 left set")


class LineChecks:
    """Assertions on captured lines, mixed into unittest.TestCase."""

    def assert_runs_on_schedule(self, session, timed):
        """Each run of a TimedRuns session put exactly the 18 bytes on its
        line, packets back to back and starting when the controls of the same
        session say its pauses end; and the controls themselves kept time."""
        pieces = timed.lines(session)
        controls = []
        control_reports = []
        for port, what, result, events in pieces:
            if what != "control":
                continue
            self.assertEqual((result.output, result.errorlevel), (control_text(port), 0),
                             "the control on COM%d did not run" % port)
            times = _ms(events)
            for start in range(0, len(times) - 1, 2):  # the marks of each pair of pauses
                controls.append([times[start + k] - times[start] for k in (1, 2)])
            control_reports.append("COM%d control marks, ms from the first: %s"
                                   % (port, " ".join("%.2f" % (t - times[0]) for t in times)))
        control_report = "\n".join(control_reports)
        reference = {}
        for k in (1, 2):
            measured = [c[k - 1] for c in controls]
            reference[k] = statistics.median(measured)
            worst = max(measured, key=lambda m: abs(m - SCHEDULE_MS[k]))
            if (abs(worst - SCHEDULE_MS[k]) > RUN_TOLERANCE_MS
                    or abs(reference[k] - SCHEDULE_MS[k]) > MEDIAN_START_TOLERANCE_MS):
                self.fail("this machine could not keep time: DOSBox's own %.0f ms pause (TIMEREF, timed as "
                          "MORVANTE times its pauses) measured %.2f ms in the median and %.2f ms at worst "
                          "on the line, so MORVANTE's timing cannot be judged in this run\n%s"
                          % (SCHEDULE_MS[k], reference[k], worst, control_report))
        self.assert_sequence_on_schedule(
            [(port, events) for port, what, _, events in pieces if what == "run"], reference,
            "reference: the controls' median, %.2f and %.2f ms\n%s" % (reference[1], reference[2], control_report))

    def assert_sequence_on_schedule(self, runs, reference, note=""):
        """Each line carried exactly the 18 bytes, packets on time and back to back.

        runs: [(port, the run's events)]; reference: {1: ms, 2: ms}, when
        packets 2 and 3 are due after packet 1's start.
        """
        starts = {1: [], 2: []}
        spans = []
        reports = []
        for port, events in runs:
            self.assertEqual(bytes(b for _, b in events).hex(" "), SEQUENCE.hex(" "),
                             "COM%d: bytes on the line" % port)
            times = _ms(events)
            reports.append("COM%d byte arrivals, ms from the first: %s"
                           % (port, " ".join("%.2f" % (t - times[0]) for t in times)))
            for k in (1, 2):  # packet 1's start is the zero
                starts[k].append(times[PACKET_STARTS[k]] - times[0])
            spans += [times[start + len(packet) - 1] - times[start] for start, packet in zip(PACKET_STARTS, PACKETS)]
        report = "\n".join(reports + ([note] if note else []))
        for k in (1, 2):
            for start in starts[k]:
                self.assertLessEqual(abs(start - reference[k]), RUN_TOLERANCE_MS,
                                     "packet %d starts at %.2f ms, not %.2f ms\n%s"
                                     % (k + 1, start, reference[k], report))
            median = statistics.median(starts[k])
            self.assertLessEqual(abs(median - reference[k]), MEDIAN_START_TOLERANCE_MS,
                                 "packet %d starts at %.2f ms in the median, not %.2f ms\n%s"
                                 % (k + 1, median, reference[k], report))
        for span in spans:
            self.assertLessEqual(abs(span - PACKET_SPAN_MS), RUN_TOLERANCE_MS,
                                 "a packet spans %.2f ms, not %.2f ms\n%s" % (span, PACKET_SPAN_MS, report))
        median = statistics.median(spans)
        self.assertLessEqual(abs(median - PACKET_SPAN_MS), MEDIAN_SPAN_TOLERANCE_MS,
                             "packets span %.2f ms in the median, not %.2f ms\n%s" % (median, PACKET_SPAN_MS, report))
