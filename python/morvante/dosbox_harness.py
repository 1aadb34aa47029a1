"""Running DOS programs in headless DOSBox 0.74 with their serial lines captured.

Python 3's standard library only, and the real-time start. The API, in full:

    require_dosbox() -> str
        The dosbox executable (env DOSBOX, else dosbox on PATH). Raises
        DosboxMissing, naming the Debian package, when there is none.

    require_file(env_var, default) -> str
        A built file given by an environment variable (or a default path);
        raises DosboxError saying how to provide it when it does not exist.

    LineCapture()
        A TCP server on 127.0.0.1, on an ephemeral port of its own, that one
        DOSBox null modem connects to. It records every byte that reaches it
        with its arrival time: the kernel's stamp of the segment that
        carried it (SegmentTap), on time.monotonic()'s scale, so a reader
        that gets to the bytes late does not move them. It can talk back:
        send(), send_schedule(), start_stream() / stop_stream();
        at_connection() calls a function the moment DOSBox connects. Use it
        as a context manager, or close() it.

    SegmentTap(port)
        The kernel's stamp of each TCP segment sent to port on 127.0.0.1
        (a packet socket: root, or CAP_NET_RAW); LineCapture uses one where
        it can, and a test can open another to watch the same line.

    run_session(commands, files, serial=None, serial_options=None,
                cycles=DEFAULT_CYCLES, timeout_s=DEFAULT_TIMEOUT_S, floppy=None)
        -> SessionResult
        One DOSBox session running several DOS command lines in turn, each
        with its standard output redirected to a file and its exit status
        recovered. floppy: a 1.44 MB disk image on the host, mounted as A:
        (a copy: the image itself is never written).

    run_program(com_path, args="", serial=None, dos_name=None, **options)
        -> ProgramRun
        One program, one command line, one session (options as for
        run_session: serial_options, cycles, timeout_s).

    split_bursts(events, min_gap_s) -> list of lists of (time, byte)
        Bytes grouped into bursts: a new burst starts after a silence longer
        than min_gap_s.

    send_until_answered(capture, data, interval_s=0.1, timeout_s=30.0) -> bool
        Keeps sending data to the line until something comes back: the far
        end of a program that only answers what it receives.

serial maps a COM port number (1 to 4) to what is wired to that port:
    a LineCapture     a null modem connected to that capture;
    "capture"         the same with a capture the harness makes (returned in
                      ProgramRun.captures / SessionResult.captures);
    "dummy"           a UART with nothing attached;
    "disabled"        no UART at that address.
A port not named gets DOSBox's own default: dummy for COM1 and COM2,
disabled for COM3 and COM4.

serial_options maps a port number to more of DOSBox's options for that
port's line, as DOSBox spells them: {1: "irq:5"} wires COM1's UART to IRQ 5
instead of its own (a card jumpered otherwise). They go after the port's
type on its serialN= line; a disabled port takes none.

How a session runs: the harness makes a temporary directory, copies the
files into it, writes a DOSBox configuration and a batch file, and runs
DOSBox with SDL's dummy video and audio drivers. The autoexec mounts the
directory as C:, runs the batch file with CALL (a batch file started without
CALL never returns to the autoexec) and exits DOSBox. Each command line runs
as "<command> > _OUTn.TXT". DOSBox's shell does not expand %ERRORLEVEL%, so
the status is recovered with a chain of IF ERRORLEVEL lines written by the
harness; before each command a 5-byte helper program sets the status to 255,
so a command that ends no program (a shell command, a program not found)
reads as 255 rather than as the previous command's status. DOSBox starts
at the ordinary priority and is raised to real time when its first captured
line connects (below, at DEFAULT_CYCLES). DOSBox is killed at the timeout
and DosboxTimeout is raised: a test never hangs.
"""

import ctypes
import os
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field

from morvante.real_time import raise_to_lowest_real_time

DOSBOX_PACKAGE = "dosbox"

# The [cpu] cycles setting. Measured with tools/bench_dos.sh (MORVANTE 1, packet
# starts against 50 and 570 ms, spans against 5.21 ms), 8 to 24 runs a
# setting, 1 to 6 sessions at a time, on all cores of a 15-core machine and
# on two of them (taskset -c 0,1); the whole range seen:
#   fixed 20000  starts -2.8 to +1.0 ms off, spans -1.5 to +0.7 ms off
#   auto         starts -1.8 to +0.7 ms off, spans -1.6 to +0.8 ms off
#   max          starts -5.9 to +2.1 ms off, spans -3.1 to +3.0 ms off
# cycles=max keeps retuning the cycle count to use all the host time it
# can get, and the line's timing was the worst with it. auto runs a
# real-mode program at its real-mode default of 3000 cycles a millisecond;
# a fixed 20000 timed as well and leaves the interrupt handlers nearly
# seven times the room at high baud rates, while DOSBox still sleeps
# through the rest of each millisecond, so sessions in parallel do not
# starve each other: a session of MORVANTE 1 took 0.8 s of CPU in 2.1 s.
DEFAULT_CYCLES = "fixed 20000"
DEFAULT_TIMEOUT_S = 60.0

# DOSBox keeps the emulated PC's time from the host's clock, and does each
# millisecond's cycles when the host lets it run: a DOSBox kept waiting by
# a busy host sends the bytes of that moment late, though the program's
# pauses were right. So it runs at the lowest real-time priority where it
# may (real_time), and gets a core as soon as its next millisecond is due;
# with its fixed cycles it sleeps through the rest of each millisecond, so
# it takes no more than before.
#
# But not from its start: DOSBox first shows its start-up screen for about
# 0.6 s, spinning on the clock all the while (0.64 s of CPU for a session
# that runs nothing). At real-time priority each start-up held a core that
# long against every ordinary process and every real-time one of the same
# priority; on two cores, two sessions starting together stopped the rest
# of the machine: the Linux and Wine runs of other tests sent their packets
# hundreds of ms late, and the far ends of their pseudo-terminals read so
# late that the program's flush dropped a packet still unread. The null
# modems connect just after that screen, and just before the autoexec runs,
# so a session is raised to real time when its first captured line
# connects. A session without a captured line times nothing and stays at
# the ordinary priority.

SERIAL_DUMMY = "dummy"
SERIAL_DISABLED = "disabled"
SERIAL_CAPTURE = "capture"

# The status set before each command: mov ax,4CFFh / int 21h.
_STATUS_PRESET = 255
_PRESET_PROGRAM = bytes([0xB8, _STATUS_PRESET, 0x4C, 0xCD, 0x21])
_PRESET_NAME = "_ELSET.COM"
_RUN_BATCH = "_RUN.BAT"
_LEVEL_BATCH = "_EL.BAT"


class DosboxError(RuntimeError):
    """A DOSBox session could not run as asked."""


class DosboxMissing(DosboxError):
    """No dosbox executable on this machine."""


class DosboxTimeout(DosboxError):
    """DOSBox did not finish in time and was killed."""


def require_dosbox():
    """Returns the path of the dosbox executable: env DOSBOX, else PATH.

    Raises DosboxMissing, with the Debian package's name, when there is none.
    """
    candidate = os.environ.get("DOSBOX") or shutil.which("dosbox")
    if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
        return candidate
    raise DosboxMissing(
        "dosbox not found (looked at env DOSBOX and PATH). These tests run "
        "DOS programs in DOSBox 0.74: install the Debian package '%s' "
        "(apt-get install -y %s)." % (DOSBOX_PACKAGE, DOSBOX_PACKAGE))


def require_file(env_var, default):
    """Returns the path in env_var (or default) when that file exists.

    Raises DosboxError naming the variable otherwise, so a test run without
    a built program fails with a reason rather than a missing-file trace.
    """
    path = os.environ.get(env_var) or default
    if not os.path.isfile(path):
        raise DosboxError(
            "%s not found: build it first (cmake --build build) or set %s "
            "to its path." % (path, env_var))
    return path

# The kernel's receive stamps (Linux, <asm-generic/socket.h>): with
# SO_TIMESTAMPNS set, recvmsg hands a struct timespec of CLOCK_REALTIME as
# an SCM_TIMESTAMPNS message, taken when the packet reached the stack.
SO_TIMESTAMPNS = 35
SCM_TIMESTAMPNS = SO_TIMESTAMPNS
SO_ATTACH_FILTER = 26
ETH_P_IP = 0x0800
_TIMESPEC = struct.Struct("@qq")
_STAMP_SPACE = socket.CMSG_SPACE(_TIMESPEC.size)
IPPROTO_TCP = 6
TCP_SYN = 0x02
# How long a capture waits for its tap to get the segments it has just read
# from the socket: the two copies are handed on in the same moment, so this
# is only a bound.
TAP_CATCH_UP_S = 0.5


# The offset of the two clocks is read between two readings of the
# monotonic clock at most this far apart, where a few tries allow.
OFFSET_BRACKET_S = 10e-6
OFFSET_TRIES = 5


def _clock_offset():
    """CLOCK_REALTIME less time.monotonic(), now. A thread kept waiting
    between its readings of the two clocks would put that wait into the
    offset and move every stamp converted with it (seen: a capture's bytes
    0.063 ms off the same segments' stamps in a second tap, on a busy
    machine); the wall clock is read between two monotonic readings, and
    the closest pair of a few tries is taken."""
    best = None
    for _ in range(OFFSET_TRIES):
        before = time.monotonic()
        real = time.clock_gettime(time.CLOCK_REALTIME)
        after = time.monotonic()
        if best is None or after - before < best[0]:
            best = (after - before, real - (before + after) / 2)
        if best[0] <= OFFSET_BRACKET_S:
            break
    return best[1]


def _monotonic_stamp(ancillary):
    """A receive stamp among recvmsg's ancillary data, as time.monotonic()
    would have read then; None without one. The two clocks' offset is read
    now: it moves only when the wall clock is set."""
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == SCM_TIMESTAMPNS and len(data) >= _TIMESPEC.size:
            seconds, nanoseconds = _TIMESPEC.unpack_from(data)
            return seconds + nanoseconds * 1e-9 - _clock_offset()
    return None


def _bpf(code, jump_true, jump_false, k):
    return struct.pack("@HBBI", code, jump_true, jump_false, k)


def _tcp_to_port_filter(port):
    """A classic BPF program for a packet socket without link headers: IPv4
    TCP segments, unfragmented, whose destination port is port."""
    program = [
        _bpf(0x30, 0, 0, 9),            # ldb [9]: the protocol
        _bpf(0x15, 0, 6, IPPROTO_TCP),  # jeq TCP, else drop
        _bpf(0x28, 0, 0, 6),            # ldh [6]: flags and fragment offset
        _bpf(0x45, 4, 0, 0x1FFF),       # jset fragment offset: drop
        _bpf(0xB1, 0, 0, 0),            # ldxb 4*([0]&0xf): the IP header's length
        _bpf(0x48, 0, 0, 2),            # ldh [x+2]: the TCP destination port
        _bpf(0x15, 0, 1, port),         # jeq port, else drop
        _bpf(0x06, 0, 0, 0xFFFF),       # ret: keep the packet
        _bpf(0x06, 0, 0, 0),            # ret: drop it
    ]
    return b"".join(program)


class SegmentTap:
    """The kernel's stamp of every TCP segment sent to one port on 127.0.0.1.

    A packet socket on the loopback device, filtered in the kernel to that
    port, gets a copy of each segment stamped (SO_TIMESTAMPNS) when the
    sender's write put it on the device: at once, however late anything
    reads it, and each segment with a stamp of its own. A TCP socket's own
    stamps cannot do that: segments that arrive while earlier ones are still
    unread are merged into one, which keeps only the last one's stamp (seen:
    with a reader 20 ms late, nine one-byte segments sent 2 ms apart all
    came out with the ninth one's time).

    Needs CAP_NET_RAW (root): SegmentTap.available() says whether this
    process may open one. Make it before the connection, so that it sees the
    SYN, from which each byte's place in the stream is counted.

    drain()          reads every segment the kernel holds for the tap.
    time_of(offset)  the stamp (on time.monotonic()'s scale) of the segment
                     that first carried byte offset of the stream, or None.
    segments         (stamp, stream offset, length) of each data segment, in
                     order of arrival.
    """

    _available = None

    @classmethod
    def available(cls):
        if cls._available is None:
            try:
                socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, 0).close()
                cls._available = True
            except (PermissionError, OSError, AttributeError):
                cls._available = False
        return cls._available

    def __init__(self, port):
        # Protocol 0 takes nothing until bind, so no segment of another
        # device or port gets in before the filter is on.
        self._sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, 0)
        try:
            program = ctypes.create_string_buffer(_tcp_to_port_filter(port))
            instructions = len(program.raw) // 8
            self._program = program  # the kernel copies it; kept for the call
            fprog = struct.pack("@HL", instructions, ctypes.addressof(program))
            self._sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, fprog)
            self._sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
            self._sock.bind(("lo", ETH_P_IP))
            self._sock.setblocking(False)
        except OSError:
            self._sock.close()
            raise
        self._first_seq = None  # the sequence number of the stream's byte 0
        self._peer_port = None  # the connecting side's port, from its SYN
        self._times = []
        self.segments = []

    def fileno(self):
        return self._sock.fileno()

    def close(self):
        self._sock.close()

    def drain(self):
        while True:
            try:
                packet, ancillary, _, _ = self._sock.recvmsg(65536, _STAMP_SPACE)
            except OSError:  # nothing more waiting (BlockingIOError among them), or the tap closed
                return
            stamp = _monotonic_stamp(ancillary)
            self._take(packet, stamp)

    def _take(self, packet, stamp):
        ip_length = (packet[0] & 0x0F) * 4
        tcp = packet[ip_length:]
        if len(tcp) < 20:
            return
        source_port, _, seq = struct.unpack_from("!HHI", tcp)
        flags = tcp[13]
        payload = tcp[(tcp[12] >> 4) * 4:]
        if flags & TCP_SYN:
            if self._first_seq is None:
                self._first_seq = (seq + 1) & 0xFFFFFFFF
                self._peer_port = source_port
            return
        if not payload or source_port != self._peer_port or stamp is None:
            return  # an acknowledgement, another connection's, or unstamped
        offset = (seq - self._first_seq) & 0xFFFFFFFF
        if offset >= 1 << 30:  # not of this stream (an old segment, or from before byte 0)
            return
        end = offset + len(payload)
        self.segments.append((stamp, offset, len(payload)))
        if end > len(self._times):
            self._times.extend([None] * (end - len(self._times)))
        for i in range(offset, end):
            if self._times[i] is None:  # a resent byte keeps its first time
                self._times[i] = stamp

    def wait_for(self, start, end, timeout_s):
        """Drains until the tap has a stamp for bytes start to end - 1 of the
        stream, or timeout_s has passed."""
        deadline = time.monotonic() + timeout_s
        while True:
            self.drain()
            if len(self._times) >= end and None not in self._times[start:end]:
                return
            left = deadline - time.monotonic()
            if left <= 0:
                return
            select.select([self._sock], [], [], min(left, 0.01))

    def time_of(self, offset):
        if offset < len(self._times):
            return self._times[offset]
        return None


class LineCapture:
    """The far end of one serial line: a TCP server DOSBox connects to.

    events     every byte received, as (time, byte), in order. The time is
               the kernel's stamp of the segment that carried the byte, on
               time.monotonic()'s scale: from a SegmentTap when this process
               may open one (stamps), else the TCP socket's own receive
               stamp, which is right while the reader keeps up and gives
               the bytes of segments merged behind a late read the last
               one's time.
    data       the received bytes alone.
    sent       every byte sent to the line, as (time, byte).
    connected_at  time.monotonic() when DOSBox connected, or None.
    port       the TCP port DOSBox must connect to.
    stamps     "segment" (a SegmentTap's) or "socket".
    unstamped  bytes the tap had no stamp for (they took the socket's).

    Sending runs on background threads and starts at the connection: bytes
    given before DOSBox connects wait for it. Sending stops quietly when the
    connection ends. One connection per capture.
    """

    def __init__(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(1)
        self.port = self._listener.getsockname()[1]
        self._tap = SegmentTap(self.port) if SegmentTap.available() else None
        self.stamps = "segment" if self._tap else "socket"
        self.unstamped = 0
        self.connected_at = None
        self._conn = None
        self._lock = threading.Lock()
        self._send_lock = threading.Lock()
        self._connected = threading.Event()
        self._closed = threading.Event()
        self._stream_stop = threading.Event()
        self._events = []
        self._reads = []
        self._sent = []
        self._early = []  # bytes given to send() before the connection
        self._at_connection = []  # what at_connection() asked for; None once connected
        self._threads = []
        self._stall = None
        self.stalled_at = None
        self._reader = threading.Thread(target=self._serve, daemon=True)
        self._reader.start()

    # --- what reached the line ------------------------------------------------

    @property
    def events(self):
        with self._lock:
            return list(self._events)

    @property
    def data(self):
        with self._lock:
            return bytes(b for _, b in self._events)

    @property
    def sent(self):
        with self._lock:
            return list(self._sent)

    @property
    def reads(self):
        """(time.monotonic() after the read, first byte's index, bytes) of
        each read the capture made."""
        with self._lock:
            return list(self._reads)

    def stall_reader(self, after_bytes, seconds):
        """Makes the reader sleep for seconds before its next read once
        after_bytes bytes are in and more are waiting, once (the harness's
        own test of its stamps: stalled_at says when it slept)."""
        self._stall = (after_bytes, seconds)

    @property
    def connected(self):
        return self._connected.is_set()

    def at_connection(self, action):
        """Calls action() as soon as DOSBox connects, from the thread that
        takes the connection, before anything else is done with it; at once
        where it has connected already."""
        with self._lock:
            if self._at_connection is not None:
                self._at_connection.append(action)
                return
        action()

    # --- talking back ------------------------------------------------------------

    def send(self, data):
        """Sends data now, or at the connection if DOSBox is not connected yet."""
        with self._lock:
            if not self._connected.is_set():
                self._early.append(bytes(data))
                return
        self._transmit(bytes(data))

    def send_schedule(self, schedule):
        """Sends each (delay_s, data) of schedule delay_s after the connection."""
        items = sorted(((float(d), bytes(b)) for d, b in schedule), key=lambda item: item[0])

        def run():
            if not self._await_connection():
                return
            for delay_s, data in items:
                if not self._sleep_until(self.connected_at + delay_s, self._closed):
                    return
                if not self._transmit(data):
                    return

        self._spawn(run)

    def start_stream(self, data, interval_s):
        """Sends data every interval_s from the connection until stop_stream()."""
        data = bytes(data)
        self._stream_stop.clear()

        def run():
            if not self._await_connection():
                return
            due = max(time.monotonic(), self.connected_at)
            while not self._stream_stop.is_set() and not self._closed.is_set():
                if not self._transmit(data):
                    return
                due += interval_s
                if not self._sleep_until(due, self._stream_stop):
                    return

        self._spawn(run)

    def stop_stream(self):
        self._stream_stop.set()

    def close(self):
        """Ends the connection and the server; what was recorded stays readable."""
        self._closed.set()
        self._stream_stop.set()
        for sock in (self._listener, self._conn):
            if sock is not None:
                try:
                    sock.close()
                except OSError:
                    pass
        for thread in [self._reader] + self._threads:
            if thread is not threading.current_thread():
                thread.join(timeout=2.0)
        if self._tap is not None:
            self._tap.close()

    def _wait_ended(self, timeout_s):
        """Waits for the reader to see the connection end (all bytes read)."""
        self._reader.join(timeout=timeout_s)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- inside ------------------------------------------------------------------

    def _spawn(self, target):
        thread = threading.Thread(target=target, daemon=True)
        self._threads.append(thread)
        thread.start()

    def _await_connection(self):
        while not self._connected.wait(0.05):
            if self._closed.is_set():
                return False
        return not self._closed.is_set()

    @staticmethod
    def _sleep_until(deadline, stop):
        """Waits until deadline; False when stop was set first."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return not stop.is_set()
            if stop.wait(min(left, 0.05)):
                return False

    def _transmit(self, data):
        """Writes data to the connection; False once it can take no more."""
        conn = self._conn
        if conn is None:
            return False
        with self._send_lock:
            try:
                view = memoryview(data)
                while view:
                    _, writable, _ = select.select([], [conn], [], 0.1)
                    if self._closed.is_set():
                        return False
                    if not writable:
                        continue
                    n = conn.send(view)
                    now = time.monotonic()
                    with self._lock:
                        self._sent.extend((now, b) for b in view[:n])
                    view = view[n:]
            except OSError:
                return False
        return True

    def _serve(self):
        try:
            while True:
                readable, _, _ = select.select([self._listener], [], [], 0.1)
                if self._closed.is_set():
                    return
                if readable:
                    break
            conn, _ = self._listener.accept()
        except OSError:
            return
        with self._lock:
            actions, self._at_connection = self._at_connection, None
        for action in actions:
            action()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        conn.setblocking(False)
        with self._lock:
            self._conn = conn
            self.connected_at = time.monotonic()
        # Bytes given to send() before now go first; send() queues until
        # the connected flag is up, so nothing overtakes them.
        while True:
            with self._lock:
                early, self._early = self._early, []
                if not early:
                    self._connected.set()
                    break
            for data in early:
                self._transmit(data)
        try:
            while not self._closed.is_set():
                readable, _, _ = select.select([conn], [], [], 0.1)
                if not readable:
                    continue
                stall = self._stall
                if stall is not None and len(self._events) >= stall[0]:
                    self._stall = None
                    self.stalled_at = time.monotonic()
                    time.sleep(stall[1])
                chunk, ancillary, _, _ = conn.recvmsg(4096, _STAMP_SPACE)
                read_at = time.monotonic()
                if not chunk:
                    return
                # The socket's own stamp: the kernel's, of the last segment
                # this read took (the segments still queued at a late read
                # are merged into one and take the last one's time).
                stamp = _monotonic_stamp(ancillary)
                read_stamp = read_at if stamp is None else stamp
                first = len(self._events)  # this thread alone adds to them
                if self._tap is not None:
                    # The kernel hands each packet to TCP and to the tap in
                    # one go, but in no set order, so the tap's copy of what
                    # was just read may be a moment behind.
                    self._tap.wait_for(first, first + len(chunk), TAP_CATCH_UP_S)
                    times = [self._tap.time_of(first + i) for i in range(len(chunk))]
                    self.unstamped += times.count(None)
                    times = [read_stamp if t is None else t for t in times]
                else:
                    times = [read_stamp] * len(chunk)
                with self._lock:
                    self._events.extend(zip(times, chunk))
                    self._reads.append((read_at, first, len(chunk)))
        except OSError:
            return


def split_bursts(events, min_gap_s):
    """Groups (time, byte) events into bursts separated by more than min_gap_s."""
    bursts = []
    for event in events:
        if bursts and event[0] - bursts[-1][-1][0] <= min_gap_s:
            bursts[-1].append(event)
        else:
            bursts.append([event])
    return bursts



def send_until_answered(capture, data, interval_s=0.1, timeout_s=30.0):
    """Sends data every interval_s until the line answers; True once it has.

    The far end of a DOS program that only answers what it receives (and so
    cannot say when it is ready): waits for DOSBox to connect, then keeps
    sending data until the capture holds more bytes than when the call
    began. False when nothing came back within timeout_s.
    """
    deadline = time.monotonic() + timeout_s
    while not capture.connected:
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)
    baseline = len(capture.events)
    while time.monotonic() < deadline:
        capture.send(data)
        waited_until = min(time.monotonic() + interval_s, deadline)
        while time.monotonic() < waited_until:
            if len(capture.events) > baseline:
                return True
            time.sleep(0.005)
    return len(capture.events) > baseline

@dataclass
class CommandResult:
    """One command line of a session: its redirected output and exit status."""
    command: str
    output: bytes
    errorlevel: int


@dataclass
class SessionResult:
    """What one DOSBox session left.

    commands   a CommandResult per command line, in order.
    captures   port number -> LineCapture, for every captured port.
    files      every file on C: after the session, path (upper case, from C:\\,
               folders joined by backslashes) -> bytes.
    log        DOSBox's own messages (its stdout and stderr).
    wall_s     how long DOSBox ran.
    """
    commands: list
    captures: dict
    files: dict
    log: str
    wall_s: float


@dataclass
class ProgramRun:
    """One program's run: output, exit status, and the captured lines."""
    output: bytes
    errorlevel: int
    captures: dict
    session: SessionResult = field(repr=False)

    @property
    def capture(self):
        """The one captured port's LineCapture (an error if not exactly one)."""
        if len(self.captures) != 1:
            raise DosboxError("run has %d captured ports, not one" % len(self.captures))
        return next(iter(self.captures.values()))


def _dos_name(name):
    base, _, ext = name.upper().partition(".")
    if not (1 <= len(base) <= 8 and len(ext) <= 3) or any(c in base + ext for c in ' "/\\:*?<>|+,;=[]'):
        raise ValueError("not a DOS 8.3 file name: %r" % name)
    return name.upper()


def _dos_path(path):
    """A path from C:'s root, each part a DOS 8.3 name, as a list of parts."""
    return [_dos_name(part) for part in path.split("\\")]


def _serial_lines(serial, made, serial_options=None):
    """The [serial] lines for the ports, making captures asked for by name."""
    wiring = {1: SERIAL_DUMMY, 2: SERIAL_DUMMY, 3: SERIAL_DISABLED, 4: SERIAL_DISABLED}
    captures = {}
    for port, what in (serial or {}).items():
        if port not in wiring:
            raise ValueError("COM port must be 1 to 4, not %r" % (port,))
        if what == SERIAL_CAPTURE:
            what = LineCapture()
            made.append(what)
        if isinstance(what, LineCapture):
            captures[port] = what
            # transparent:1: only the data crosses, no handshake bytes;
            # txdelay:1: DOSBox gathers outgoing bytes for 1 ms (not its
            # default 12 ms) before it writes them to the socket.
            wiring[port] = "nullmodem server:127.0.0.1 port:%d transparent:1 txdelay:1" % what.port
        elif what in (SERIAL_DUMMY, SERIAL_DISABLED):
            wiring[port] = what
        else:
            raise ValueError("COM%d: expected a LineCapture, 'capture', 'dummy' or 'disabled', not %r"
                             % (port, what))
    for port, options in (serial_options or {}).items():
        if port not in wiring:
            raise ValueError("COM port must be 1 to 4, not %r" % (port,))
        if wiring[port] == SERIAL_DISABLED:
            raise ValueError("COM%d is disabled: it takes no options (%r)" % (port, options))
        if any(c in options for c in "\r\n"):
            raise ValueError("serial options on one line: %r" % (options,))
        wiring[port] += " " + options
    return ["serial%d=%s" % (port, wiring[port]) for port in sorted(wiring)], captures


def _config(cycles, serial_lines, mount_dir, floppy_image=None):
    return "\r\n".join([
        "[sdl]",
        "fullscreen=false",
        "output=surface",
        "[dosbox]",
        "machine=svga_s3",
        "memsize=16",
        "[render]",
        "frameskip=10",
        "[cpu]",
        "core=normal",
        "cputype=auto",
        "cycles=%s" % cycles,
        "[mixer]",
        "nosound=true",
        "[midi]",
        "mpu401=none",
        "mididevice=none",
        "[sblaster]",
        "sbtype=none",
        "[gus]",
        "gus=false",
        "[speaker]",
        "pcspeaker=false",
        "tandy=off",
        "disney=false",
        "[joystick]",
        "joysticktype=none",
        "[serial]",
    ] + serial_lines + [
        "[dos]",
        "keyboardlayout=none",
        "[ipx]",
        "ipx=false",
        "[autoexec]",
        'mount c "%s"' % mount_dir,
    ] + (['imgmount a "%s" -t floppy' % floppy_image] if floppy_image else []) + [
        "c:",
        "CALL %s" % _RUN_BATCH,
        "exit",
        "",
    ])


def _level_batch():
    # CALL _EL.BAT n writes the current status to _ELn.TXT. IF ERRORLEVEL k
    # holds for a status of k or more, so the last SET that runs is the status.
    lines = ["@ECHO OFF", "SET _EL=0"]
    lines += ["IF ERRORLEVEL %d SET _EL=%d" % (k, k) for k in range(1, 256)]
    lines += ["ECHO %_EL% > _EL%1.TXT", "SET _EL=", ""]
    return "\r\n".join(lines)


def _run_batch(commands):
    lines = ["@ECHO OFF"]
    for n, command in enumerate(commands, 1):
        if any(c in command for c in "\r\n"):
            raise ValueError("one command per line: %r" % command)
        lines += [_PRESET_NAME[:-4], "%s > _OUT%d.TXT" % (command, n), "CALL %s %d" % (_LEVEL_BATCH, n)]
    lines.append("")
    return "\r\n".join(lines)


def run_session(commands, files, serial=None, serial_options=None, cycles=DEFAULT_CYCLES,
                timeout_s=DEFAULT_TIMEOUT_S, floppy=None):
    """Runs the DOS command lines in one DOSBox session; returns a SessionResult.

    commands   DOS command lines, run in order from C:\\ (no redirection of
               their own: the harness redirects standard output).
    files      DOS path -> host path (copied) or bytes (written), put on C:
               from its root: an 8.3 name, or 8.3 names of folders and a
               file joined by backslashes (BIN\\MORVANTE.COM).
    serial     port number -> LineCapture, "capture", "dummy" or "disabled".
    serial_options  port number -> more DOSBox options for that port ("irq:5").
    cycles     DOSBox's [cpu] cycles setting.
    timeout_s  DOSBox is killed after this long and DosboxTimeout raised.
    floppy     host path of a 1.44 MB floppy image, mounted (a copy) as A:.

    Raises DosboxMissing without dosbox, DosboxError when DOSBox ends without
    running every command or when a captured port never connected.
    """
    dosbox = require_dosbox()
    commands = list(commands)
    made = []
    try:
        serial_lines, captures = _serial_lines(serial, made, serial_options)
        with tempfile.TemporaryDirectory(prefix="dosbox_") as workdir:
            mount_dir = os.path.join(workdir, "c")
            os.mkdir(mount_dir)
            for name, content in files.items():
                target = os.path.join(mount_dir, *_dos_path(name))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                if isinstance(content, (bytes, bytearray)):
                    with open(target, "wb") as f:
                        f.write(content)
                else:
                    shutil.copyfile(content, target)
            with open(os.path.join(mount_dir, _PRESET_NAME), "wb") as f:
                f.write(_PRESET_PROGRAM)
            with open(os.path.join(mount_dir, _LEVEL_BATCH), "w", newline="") as f:
                f.write(_level_batch())
            with open(os.path.join(mount_dir, _RUN_BATCH), "w", newline="") as f:
                f.write(_run_batch(commands))
            floppy_copy = None
            if floppy:
                floppy_copy = os.path.join(workdir, "floppy.img")
                shutil.copyfile(floppy, floppy_copy)
            conf = os.path.join(workdir, "dosbox.conf")
            with open(conf, "w", newline="") as f:
                f.write(_config(cycles, serial_lines, mount_dir, floppy_copy))

            env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            # -conf alone: -noconsole exists on Windows only, and -exit acts
            # on a program named on DOSBox's command line; the autoexec's own
            # "exit" ends the session.
            started = time.monotonic()
            # In a session of its own: DOSBox sets the nice value of its whole
            # process group as it starts ([sdl] priority, -4 by default),
            # which would reach the test, every other test of the same ctest
            # and the shell's job that started it.
            proc = subprocess.Popen([dosbox, "-conf", conf], cwd=workdir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, start_new_session=True)
            # Raising it again as a second line connects changes nothing.
            for capture in captures.values():
                capture.at_connection(lambda: raise_to_lowest_real_time(proc.pid))
            try:
                log_bytes, _ = proc.communicate(timeout=timeout_s)
            except subprocess.TimeoutExpired:
                proc.kill()
                log_bytes, _ = proc.communicate()
                done = sum(1 for n in range(1, len(commands) + 1)
                           if os.path.exists(os.path.join(mount_dir, "_EL%d.TXT" % n)))
                raise DosboxTimeout(
                    "DOSBox still running after %.0f s, killed; %d of %d commands finished.\n%s"
                    % (timeout_s, done, len(commands), log_bytes.decode("latin-1")[-2000:]))
            wall_s = time.monotonic() - started
            log = log_bytes.decode("latin-1")

            found = {}
            for folder, _, names in os.walk(mount_dir):
                for entry in names:
                    relative = os.path.relpath(os.path.join(folder, entry), mount_dir)
                    with open(os.path.join(folder, entry), "rb") as f:
                        found[relative.replace(os.sep, "\\").upper()] = f.read()
        for port, capture in captures.items():
            # DOSBox's null modem connects while DOSBox starts; the end of
            # the connection, once DOSBox is gone, means every byte is in.
            capture._wait_ended(2.0)
            if not capture.connected:
                raise DosboxError("COM%d never connected to its capture (TCP port %d).\n%s"
                                  % (port, capture.port, log[-2000:]))
            if capture.unstamped:
                raise DosboxError("COM%d: the segment tap missed %d of the %d bytes' segments, so their "
                                  "times are not the kernel's" % (port, capture.unstamped, len(capture.events)))
        results = []
        for n, command in enumerate(commands, 1):
            level = found.get("_EL%d.TXT" % n)
            if level is None:
                raise DosboxError("DOSBox (exit code %s) ended before command %d, %r, finished.\n%s"
                                  % (proc.returncode, n, command, log[-2000:]))
            results.append(CommandResult(command, found.get("_OUT%d.TXT" % n, b""), int(level.strip())))
        return SessionResult(results, captures, found, log, wall_s)
    finally:
        for capture in made:
            capture.close()


def run_program(com_path, args="", serial=None, dos_name=None, **options):
    """Runs one program once, in a session of its own; returns a ProgramRun.

    com_path   the program on the host; copied to C:\\ as dos_name (default:
               its own file name in upper case).
    args       the command tail, as typed after the program's name.
    serial, and the options cycles and timeout_s: as for run_session.
    """
    name = _dos_name(dos_name or os.path.basename(com_path))
    command = name.rsplit(".", 1)[0] + ((" " + args) if args else "")
    session = run_session([command], {name: com_path}, serial=serial, **options)
    result = session.commands[0]
    return ProgramRun(result.output, result.errorlevel, session.captures, session)
