"""What the tests of the Linux and the Windows command share, each system
given by its harness (linux_harness, windows_harness):

  Texts        what the command prints, byte for byte, from one builder
               given the system's line end and its form of a port; the
               help is written out here as a user reads it, from a part
               both systems print and each one's own, never read from the
               program
  Run, finish  a run as a finished process
  FOUND_STATES the states a port may be found in before a run
  TimelineCases the cases that judge a run's schedule by the program's own
               calls on the port, each run made through the harness
               (logged_run)
"""

import os
import termios
import time

from morvante import build_version
from morvante.facts import CLOSE_MS, PACKET_STARTS, SCHEDULE_MS, SENT, SEQUENCE
from morvante.write_log import TimelineChecks, WakeProbe, WriteLog, stop_reader_across, timeline_ms

VERSION = build_version.version()

# How late a packet's start may be against the schedule, judged by the
# program's own writes to the port, where the test does not judge the
# deadlines closely (TimelineCases does). tools/bench_linux.sh finds them
# within 1 ms at real-time priority and within 5 ms at ordinary priority with
# a busy process on every core; the margin is for a test machine loaded
# harder still and a user who may not take real-time priority. Wine adds no
# pause of its own between the program's calls. A pause never ends early.
TOLERANCE_MS = 20.0


# --- the texts -------------------------------------------------------------------

# The help, as a user reads it: the parts both systems print, and each
# one's own between them.
HELP_OPENING = b"""\
Usage: morvante [OPTION] PORT
Send the three command packets to the device on serial port PORT.

The line is set to 9600 baud, 8 data bits, no parity, 1 stop bit, and the
18 bytes go out in three packets with pauses of 50 and 520 ms between
them; a run takes about one and a half seconds. Nothing is read back.

"""
HELP_STATUSES = b"""\
  0  the commands were sent, or the help, the version or the port list
     was shown
  1  usage error (an unknown option, no port or too many arguments, a
     port number out of range or an argument that names no port), or the
     text of --help, --version or --list could not be written
"""
HELP_OPTION_RULES = b"""\
Long options may be shortened as long as no other begins the same way
(--ver for --version). '--' ends the options.
"""
HELP_STREAMS = b"""
The banner and the success line go to standard output, every error to
standard error."""

LINUX_HELP = HELP_OPENING + b"""\
PORT is 1 to 4, or COM1 to COM4 in any case, for /dev/ttyS0 to
/dev/ttyS3, or the path of a serial device beginning with '/', such as
/dev/ttyUSB0 or a name in /dev/serial/by-id/; 'morvante --list' shows
the ports this system has. A port number is decimal digits alone.

""" + HELP_OPTION_RULES + b"""
  -l, --list     list the serial ports, what each one is, and exit
  -h, --help     show this text and exit
      --version  show the version and exit

Exit status:
""" + HELP_STATUSES + b"""\
  2  the device did not get its commands: the port is missing, busy,
     forbidden (see the dialout group) or no serial port, or it is not
     sending or stopped sending, or --list found no serial port
  3  interrupted by SIGINT (Ctrl-C), SIGTERM or SIGHUP before the device
     got all three packets
""" + HELP_STREAMS + b""" A port refused for want of permission is explained there
with the group that may open it (often dialout) and how to join it.
See morvante(1) for more, and WHICH PORT IS MINE there.
"""

WINDOWS_HELP = HELP_OPENING + b"""\
PORT is 1 to 4 for COM1 to COM4, or the port's name as Device Manager
shows it under "Ports (COM & LPT)", COM1 to COM255 in any case, or a
device name written \\\\.\\NAME; 'morvante --list' shows the ports this
system has. A port number is decimal digits alone.

""" + HELP_OPTION_RULES + b"""
  -l, --list      list the serial ports, what each one is, and exit
  -h, --help, /?  show this text and exit
      --version   show the version and exit

Exit status (%ERRORLEVEL% in a batch file, $LASTEXITCODE in PowerShell):
""" + HELP_STATUSES + b"""\
  2  the device did not get its commands: the port is missing, in use by
     another program or no serial port, or it is not sending or stopped
     sending, or --list found no serial port
  3  interrupted by Ctrl-C or Ctrl-Break, or the console window closed,
     before the device got all three packets
""" + HELP_STREAMS + b""" See README.txt for more, and "Which port is mine" there.
"""


# The reason the drivers give for a port whose first bytes are still
# queued when the third packet is due, with no error from the system.
OUTPUT_STAYS_QUEUED = "output stays queued"


def _reason(reason):
    """A reason a message gives: the system's text as bytes, a str, or an
    errno of this machine."""
    if isinstance(reason, int):
        reason = os.strerror(reason)
    return reason.encode() if isinstance(reason, str) else reason


def _text(value):
    """A part of a message as bytes: a name, a number, or the word a
    document writes in its place (N, DEVICE)."""
    return value if isinstance(value, bytes) else str(value).encode()


class Texts:
    """What the command prints on one system, each message from one
    builder: the tests hold the program's output to them, and the manuals'
    lists of messages are checked against them, given the words a manual
    writes for the parts that vary (DEVICE, N). line_end ends every line;
    port_form is what a port may be given as besides a number, as the
    port errors name it; help is the --help text with LF line ends."""

    def __init__(self, line_end, port_form, help):
        self.line_end = line_end
        self.port_form = port_form
        self.banner = self.lines(b"*****   MORVANTE ver %s   *****\n" % VERSION.encode())
        self.try_help = self.lines(b"Try 'morvante --help' for more information.\n")
        self.version_text = self.lines(b"morvante %s\n" % VERSION.encode())
        self.help_text = self.lines(help)
        self.missing_port_text = self.usage_error_text(b"missing port")
        self.no_ports_text = self.lines(b"morvante: no serial ports found\n")
        # A break before the port was opened.
        self.break_before_open_text = self.lines(b"morvante: interrupted\n")

    def lines(self, text):
        """text, written with LF line ends, as the system's console gets it."""
        return text.replace(b"\n", self.line_end)

    def sent_text(self, port):
        return self.lines(b"Sent '$ $ $' to serial port %s.\n" % str(port).encode())

    def interrupted_text(self, device, packets):
        """What a break before the last packet says: the whole packets the
        device got."""
        when = b"after packet %s" % _text(packets) if packets else b"before packet 1"
        return self.lines(b"morvante: interrupted %s of 3: %s closed\n" % (when, device.encode()))

    def cannot_open_text(self, device, reason):
        return b"morvante: cannot open '%s': %s%s" % (device.encode(), _reason(reason), self.line_end)

    def not_a_port_text(self, device):
        return self.lines(b"morvante: '%s' is not a serial port\n" % device.encode() +
                          b"morvante: 'morvante --list' shows the serial ports this system has\n")

    def group_advice_text(self, device, group, user):
        """The line after a refused permission where the device's group may
        open it."""
        return self.lines(b"morvante: %s belongs to group '%s': sudo usermod -aG %s %s, then log in again\n"
                          % (device.encode(), group.encode(), group.encode(), user.encode()))

    def not_sending_text(self, device, reason):
        return b"morvante: %s is not sending: %s%s" % (device.encode(), _reason(reason), self.line_end)

    def stopped_sending_text(self, device, unsent):
        return self.lines(b"morvante: %s stopped sending: %s bytes not sent\n" % (device.encode(), _text(unsent)))

    def console_warning_text(self, argument, console, by_number):
        """Before the open, of a port that is a system console: argument as
        the user gave it, by_number where it is a port number."""
        return self.lines(b"morvante: warning: %s%s is a system console (%s): its messages share the line\n"
                          % (b"port " if by_number else b"", argument.encode(), console.encode()))

    def write_error_text(self, reason):
        """A text the user asked for (--help, --version, --list) that could
        not be written."""
        return b"morvante: write error: %s%s" % (_reason(reason), self.line_end)

    def port_line_text(self, name, what, others=()):
        """A line of --list: the name to give the program, what the port is,
        and the other names the system gives it."""
        text = b"%-13s %s" % (name.encode(), what.encode())
        if others:
            text += b"; also " + b", ".join(other.encode() for other in others)
        return self.lines(text + b"\n")

    def usage_error_text(self, line):
        return self.lines(b"morvante: %s\n" % line) + self.try_help

    def unrecognized_option_text(self, option):
        return self.usage_error_text(b"unrecognized option '%s'" % option.encode())

    def invalid_option_text(self, letter):
        return self.usage_error_text(b"invalid option -- '%s'" % letter.encode())

    def extra_operand_text(self, operand):
        return self.usage_error_text(b"extra operand '%s'" % operand.encode())

    def invalid_port_text(self, argument):
        return self.lines(b"morvante: invalid port '%s' (1 to 4, or %s)\n" % (argument.encode(), self.port_form))

    def out_of_range_text(self, argument, named=None):
        """A port number out of range; named, where given, the port's name
        that would do (Windows, above 4)."""
        text = b"morvante: port %s is out of range (1 to 4, or %s)\n" % (argument.encode(), self.port_form)
        if named:
            text += b"morvante: ports above 4 are given by name: morvante %s\n" % named.encode()
        return self.lines(text)


LINUX = Texts(b"\n", b"a device path", LINUX_HELP)
WINDOWS = Texts(b"\r\n", b"a port name", WINDOWS_HELP)


# --- a run --------------------------------------------------------------------

class Run:
    """One finished run: exit status, standard output and when it ran."""

    def __init__(self, status, stdout, stderr, launched, ended):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.launched = launched
        self.ended = ended


def finish(process, launched, timeout=10):
    stdout, stderr = process.communicate(timeout=timeout)
    return Run(process.returncode, stdout, stderr, launched, time.monotonic())


# --- the states a port is found in -----------------------------------------------

# termios.tcgetattr's list, by place.
IFLAG, OFLAG, CFLAG, LFLAG, ISPEED, OSPEED, CC = range(7)
CMSPAR = 0o10000000000  # bits/termios-c_cflag.h: stick parity; not in Python's termios


def cooked_with_flow_control(attrs):
    """A terminal as a login session leaves it, then hardware and software
    flow control, modem lines honoured, HUPCL, two stop bits, the odd and
    stick parity bits and 115200 baud on top. (A pseudo-terminal always
    says 8 bits without parity, so those two are not tried here.)"""
    attrs[IFLAG] |= termios.ICRNL | termios.INLCR | termios.IXON | termios.IXOFF | termios.IXANY
    attrs[OFLAG] |= termios.OPOST | termios.ONLCR
    attrs[LFLAG] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
    attrs[CFLAG] &= ~termios.CLOCAL
    attrs[CFLAG] |= termios.CSTOPB | termios.PARODD | CMSPAR | termios.CRTSCTS | termios.HUPCL
    attrs[ISPEED] = attrs[OSPEED] = termios.B115200
    return attrs


def raw_without_hupcl(attrs):
    """Already raw at 9600 8N1, modem lines ignored, HUPCL off."""
    attrs[IFLAG] = attrs[OFLAG] = attrs[LFLAG] = 0
    attrs[CFLAG] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[ISPEED] = attrs[OSPEED] = termios.B9600
    return attrs


# (name, the state made from a line's termios attributes)
FOUND_STATES = [("cooked, flow control, HUPCL, two stop bits at 115200", cooked_with_flow_control),
                ("raw 9600 8N1 without HUPCL", raw_without_hupcl)]


# --- the schedule judged by the program's own calls --------------------------------

# Each of the six writes of packet 1 returning 15 ms after it handed its
# byte over takes 90 ms, past packet 2's moment at 50 ms.
OVERRUN_DELAY_MS = 15.0
# The far end's reader, stopped from 25 ms before packet 2 for 40 ms,
# stands at least this long after packet 2's write, so that its read of
# packet 2 is held up.
HELD_UP_MS = 10.0


class TimelineCases(TimelineChecks):
    """The cases that judge a run's schedule by the times of the program's
    own calls on the port (the preloaded logger's stamps): packets 2 and 3
    start 50 and 570 ms after the first and the port closes 500 ms after
    packet 3, each on its deadline however long the writes before it took
    and however late the far end reads.

    A test class takes TimelineCases beside its TestCase and gives it
    HARNESS, the system's harness module (its start, finish and TEXTS);
    ON_TIME_MS and CLOSE_ON_TIME_MS, how late a packet and the close may
    be; and line_for_run(reader_process), a fresh line for one run and the
    port argument that reaches it. Beside each run a WakeProbe runs where
    the environment names one (WAKE_PROBE), and a moment later than allowed
    is judged against it."""

    def setUp(self):
        super().setUp()
        self.probes = {}  # a run's WriteLog path -> its WakeProbe where it ran at real-time priority, else None

    def machine_during(self, writes):
        return self.probes.get(writes.path)

    def logged_run(self, delay_ms=0.0, reader_process=False, during=None):
        """One run on a fresh line with its calls logged (each write
        returning delay_ms late), checked to have sent the packets; returns
        (line, writes, what during(line, writes), called while the program
        runs, returned)."""
        line, port = self.line_for_run(reader_process)
        writes = WriteLog(line.path, delay_ms=delay_ms)
        self.addCleanup(writes.remove)
        probe = WakeProbe()
        process, launched = self.HARNESS.start([port], writes=writes)
        try:
            seen = during(line, writes) if during else None
        finally:
            result = self.HARNESS.finish(process, launched)
            probe.stop()
        self.probes[writes.path] = probe.machine()
        texts = self.HARNESS.TEXTS
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (SENT, texts.banner + texts.sent_text(port), b""))
        self.assertEqual(writes.data(), SEQUENCE, "what the program wrote")
        self.assertEqual(line.settle(), SEQUENCE, "what reached the far end")
        return line, writes, seen

    def on_timeline(self, writes, expected=SCHEDULE_MS + (CLOSE_MS,)):
        self.assert_on_timeline(writes, self.ON_TIME_MS, expected, close_late_ms=self.CLOSE_ON_TIME_MS,
                                machine=self.machine_during(writes))

    def test_slow_writes_cost_nothing_on_the_timeline(self):
        # Every write slowed. Were each pause counted from the end of the
        # calls before it, 5 ms a write would put packet 2 30 ms and packet
        # 3 60 ms late.
        for delay_ms in (0.0, 5.0):
            with self.subTest(delay_ms=delay_ms):
                _, writes, _ = self.logged_run(delay_ms)
                self.on_timeline(writes)

    def test_a_step_past_its_moment_goes_at_once_and_the_later_deadlines_stay(self):
        _, writes, _ = self.logged_run(OVERRUN_DELAY_MS)
        calls = writes.writes()
        # Packet 2 follows the return of packet 1's last write at once, with
        # no pause of its own.
        packet_1_done = calls[5].after + OVERRUN_DELAY_MS / 1000.0
        self.assertGreater(packet_1_done, calls[0].before + SCHEDULE_MS[1] / 1000.0)
        gap_ms = (calls[6].before - packet_1_done) * 1000.0
        self.assertGreaterEqual(gap_ms, 0.0)
        self.assert_kept_time(gap_ms, self.ON_TIME_MS, packet_1_done, calls[6].before, self.machine_during(writes),
                              "packet 2 waited after packet 1's writes")
        # Packet 3 and the close on their deadlines all the same.
        packet_2 = timeline_ms(writes)[1]
        self.on_timeline(writes, (0.0, packet_2) + SCHEDULE_MS[2:] + (CLOSE_MS,))

    def test_a_reader_stopped_across_packet_2_delays_its_reads_not_the_judged_schedule(self):
        # The far end's reader stopped (SIGSTOP) from 25 ms before packet 2
        # for 40 ms: the bytes wait in the pseudo-terminal meanwhile.
        def stop_reader(line, writes):
            return stop_reader_across(line, writes, SCHEDULE_MS[1], before_ms=25.0, for_ms=40.0)

        line, writes, (stopped, continued) = self.logged_run(reader_process=True, during=stop_reader)
        self.on_timeline(writes)
        # Packet 2 on time, the reader stood from before it to more than
        # HELD_UP_MS after it; or the test's own stop came too late or
        # ended too soon.
        packet_2 = writes.written(PACKET_STARTS[1])
        if not stopped < packet_2 < continued - HELD_UP_MS / 1000.0:
            self.fail("the test could not stop the reader across packet 2 (the machine could not keep time): "
                      "stopped %.1f ms and continued %.1f ms after packet 2"
                      % ((stopped - packet_2) * 1000.0, (continued - packet_2) * 1000.0))
        read = line.arrival(PACKET_STARTS[1])
        self.assertGreaterEqual(read, continued, "packet 2 read while the reader stood")
