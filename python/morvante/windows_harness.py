"""Runs morvante.exe under Wine with pseudo-terminals as its serial ports.

Wine maps a COM port to a Unix tty through its registry
(HKLM\\Software\\Wine\\Ports). The prefix made by make_prefix() maps each port
of MAPPED_PORTS to a symbolic link of the test's own in PORTS_DIR; a test
points a link at a pseudo-terminal (plug) and the program's CreateFile on
that COM port then opens it. The far end of the line is pty_line.Line,
read and time-stamped as for the Linux build, and the program's own calls
on the pseudo-terminal can be stamped by the same preloaded logger
(write_log.WriteLog). The tests of tests/windows take from here, beside
the runs, the line, the write log, the texts (command.WINDOWS) and the
facts.

A prefix is made once per test run and used by one process at a time;
the tests run side by side on several prefixes (tests/windows/CMakeLists.txt
gives each test its own, or one it shares with other short tests). ctest
holds a lock for each prefix's tests, and each use also holds the prefix's
own lock file (hold_prefix), so that a second test run or a benchmark on
the same build tree waits instead of stopping the wineserver under a
running program (which ends that program at once, with status 1 and
nothing written). The locations come from the environment:
  MORVANTE_WINDOWS     morvante.exe (by default build/windows/morvante.exe)
  MORVANTE_WINE_ROOT   the folder of the prefix, the port links and the home
                       folder Wine is given (by default build/windows/wine,
                       the prefix tools/bench_windows.sh uses)
  SYSTEM_MESSAGE_EXE   the tool that prints FormatMessage's text for a code
  WINDOWS_TOOLS        the folder of the test tools built beside the program
                       (tests/windows/tools; by default build/windows/tests),
                       test builds of the program among them

A test module calls skip_unless_ready() first: without Wine or the program
it exits with SKIP_STATUS, which ctest reports as skipped."""

import ctypes
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from morvante import REPO, command
from morvante.command import OUTPUT_STAYS_QUEUED, TOLERANCE_MS  # noqa: F401  (for the tests)
from morvante.facts import (  # noqa: F401
    CLOSE_MS, FIRST_PACKET_MS, INTERRUPTED, LAST_PAUSE_MS, NO_PORT, SCHEDULE_MS, SENT, SEQUENCE)
from morvante.pty_line import Line
from morvante.real_time import lowest_real_time_priority
from morvante.write_log import TimelineChecks, WriteLog  # noqa: F401

BUILD = os.path.join(REPO, "build", "windows")
WINE_ROOT = os.path.abspath(os.environ.get("MORVANTE_WINE_ROOT") or os.path.join(BUILD, "wine"))
PREFIX = os.path.join(WINE_ROOT, "prefix")
PORTS_DIR = os.path.join(WINE_ROOT, "ports")
MAPPED_PORTS = ("COM1", "COM2", "COM3", "COM4", "COM9", "COM12")
SKIP_STATUS = 77

# From the launch to the first pause: Wine's loader and the program's start
# with the prefix's server already running (about 100 ms idle).
STARTUP_MS = 1000.0

# Win32 error codes (winerror.h) for the texts the tests expect.
ERROR_FILE_NOT_FOUND = 2
ERROR_ACCESS_DENIED = 5
ERROR_DISK_FULL = 112


# What the command prints here, byte for byte; crlf(text) gives a text
# written with LF line ends as a Windows program writes it.
TEXTS = command.WINDOWS
crlf = TEXTS.lines
BANNER, HELP_TEXT, VERSION_TEXT = TEXTS.banner, TEXTS.help_text, TEXTS.version_text
sent_text, interrupted_text, not_a_port_text = TEXTS.sent_text, TEXTS.interrupted_text, TEXTS.not_a_port_text
cannot_open_text, not_sending_text = TEXTS.cannot_open_text, TEXTS.not_sending_text  # reason: the system's text
invalid_port_text, out_of_range_text = TEXTS.invalid_port_text, TEXTS.out_of_range_text
unrecognized_option_text, invalid_option_text, extra_operand_text = (
    TEXTS.unrecognized_option_text, TEXTS.invalid_option_text, TEXTS.extra_operand_text)
MISSING_PORT_TEXT, NO_PORTS_TEXT, BREAK_BEFORE_OPEN_TEXT = (TEXTS.missing_port_text, TEXTS.no_ports_text,
                                                           TEXTS.break_before_open_text)
stopped_sending_text, write_error_text, port_line_text = (TEXTS.stopped_sending_text, TEXTS.write_error_text,
                                                          TEXTS.port_line_text)


def program():
    return os.path.abspath(os.environ.get("MORVANTE_WINDOWS") or os.path.join(BUILD, "morvante.exe"))


def environment():
    """Wine's environment for the tests: the prefix in the build tree, a home
    folder and a temporary folder there too, no display, no Mono or Gecko
    installers, no menu entries written for the desktop. The wineserver
    makes its folder (its socket and lock) in the temporary folder and
    leaves it there when it ends; in the build tree, the prefix's next
    server takes it again."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    home = os.path.join(WINE_ROOT, "home")
    temporary = os.path.join(WINE_ROOT, "tmp")
    os.makedirs(temporary, exist_ok=True)
    env.update(WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               HOME=home, TMPDIR=temporary, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    return env


def missing():
    """What the Windows tests lack on this machine, or None."""
    for name in ("wine", "wineserver"):
        if not shutil.which(name):
            return "no %s command (Debian packages wine and wine64)" % name
    if not os.path.exists(program()):
        return "no morvante.exe at %s (tools/build.sh builds it where MinGW-w64 is installed)" % program()
    return None


def skip_unless_ready(need_prefix=True):
    reason = missing()
    if not reason and need_prefix and not os.path.exists(os.path.join(PREFIX, "system.reg")):
        reason = "no Wine prefix at %s (the test windows_wine_prefix makes it)" % PREFIX
    if reason:
        print("skipped: %s" % reason)
        sys.exit(SKIP_STATUS)


# personality(2)'s flag that turns off the randomization of a process's
# address space (linux/personality.h); 0xFFFFFFFF only reads the persona.
ADDR_NO_RANDOMIZE = 0x0040000
READ_PERSONALITY = 0xFFFFFFFF


def fixed_layout():
    """Run in a Wine process before it starts (preexec_fn): its address
    space laid out without randomization. Debian's Wine has no preloader to
    take the fixed addresses Windows programs expect before anything else is
    mapped, and the heap of its loader (at 0x7d000000) starts at random up to
    1 GB past it; now and then it lands on the range where Wine then maps
    the shared user data (0x7ffe0000), and the process ends at once with
    status 1: "failed to map the shared user data: c0000018" (seen four
    times in some 45 suites, at the start of any Wine program). Without
    randomization the heap starts just past the loader, far below."""
    libc = ctypes.CDLL(None, use_errno=True)
    persona = libc.personality(READ_PERSONALITY)
    if persona != -1:
        libc.personality(persona | ADDR_NO_RANDOMIZE)


def timely_wine():
    """preexec_fn for a timed Wine process: fixed_layout and timely."""
    fixed_layout()
    timely()


def wine(args, timeout=120, timely_start=False, **run_args):
    """Runs a Wine program to its end (subprocess.run), laid out as
    fixed_layout says, and where timely_start, as the timed runs are."""
    return subprocess.run(["wine"] + list(args), env=environment(), stdin=subprocess.DEVNULL, timeout=timeout,
                          preexec_fn=timely_wine if timely_start else fixed_layout, **run_args)


def wine_saying(args, timeout=120):
    """Runs a Wine program whose failure would stop the tests before they
    begin: (its status, the last of what Wine said, its errors included).
    The output goes to a file, not a pipe: the services a first program
    starts inherit it and run on, and a pipe would not end before they
    do."""
    with tempfile.TemporaryFile() as said:
        run = subprocess.run(["wine"] + list(args), env=dict(environment(), WINEDEBUG="err+all"),
                             stdin=subprocess.DEVNULL, stdout=said, stderr=said, timeout=timeout,
                             preexec_fn=fixed_layout)
        said.seek(0)
        return run.returncode, said.read().decode(errors="replace")[-4000:]


def hold_prefix():
    """Waits until no other process uses the prefix, then holds it until the
    returned file is closed. The lock file stands beside WINE_ROOT, which
    make_prefix removes and makes again."""
    os.makedirs(os.path.dirname(WINE_ROOT), exist_ok=True)
    lock = open(WINE_ROOT + ".lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def make_prefix():
    """A new prefix with MAPPED_PORTS mapped to the links in PORTS_DIR."""
    with hold_prefix() as lock:
        _make_prefix(lock)


def _make_prefix(lock):
    subprocess.run(["wineserver", "-k"], env=environment(), stderr=subprocess.DEVNULL)
    shutil.rmtree(WINE_ROOT, ignore_errors=True)
    os.makedirs(PORTS_DIR)
    os.makedirs(environment()["HOME"])
    status, said = wine_saying(["wineboot", "-i"], timeout=300)
    if status != 0:
        raise RuntimeError("wineboot -i made no prefix at %s (status %d); Wine said:\n%s" % (PREFIX, status, said))
    # The mapping goes in through one server that stays up (Server says
    # why; it stops the one wineboot started); it takes effect when a
    # server starts again.
    server = Server(lock)
    try:
        for port in MAPPED_PORTS:
            status, said = wine_saying(["reg", "add", r"HKLM\Software\Wine\Ports", "/v", port, "/d", port_link(port),
                                        "/f"])
            if status != 0:
                raise RuntimeError("reg add of %s in %s ended with status %d; Wine said:\n%s"
                                   % (port, PREFIX, status, said))
    finally:
        server.stop()


def port_link(port):
    return os.path.join(PORTS_DIR, port.lower())


def plug(port, line):
    """Makes COM port `port` lead to the pseudo-terminal of line."""
    link = port_link(port)
    staged = link + ".new"
    if os.path.lexists(staged):
        os.remove(staged)
    os.symlink(line.path, staged)
    os.replace(staged, link)


def unplug(port):
    if os.path.lexists(port_link(port)):
        os.remove(port_link(port))


# On Windows the program raises itself to the high priority class for its
# run; Wine does not carry that to the Linux scheduler, and under Wine the
# program's pauses end through the wineserver, so on a busy host both would
# wait for a core behind every ordinary process while a deadline passes.
# The wineserver and the program run at the lowest real-time priority where
# this process may give it (root, or CAP_SYS_NICE), as a high-priority
# process on Windows would be served; elsewhere as they are started.
timely = lowest_real_time_priority


# /proc/net/unix's flag of a socket that listens (__SO_ACCEPTCON).
UNIX_LISTENING = 0x10000
# How long a wineserver may take to put up its socket.
SERVER_START_S = 30.0


def listening(pid):
    """Whether process pid holds a Unix socket that takes connections: for
    a wineserver, that its master socket is up and a program will reach
    it rather than start a server of its own."""
    try:
        held = {os.readlink(os.path.join("/proc/%d/fd" % pid, fd)) for fd in os.listdir("/proc/%d/fd" % pid)}
    except OSError:
        return False
    with open("/proc/net/unix") as table:
        next(table)  # the heading
        for line in table:
            fields = line.split()
            if len(fields) >= 7 and int(fields[3], 16) & UNIX_LISTENING and "socket:[%s]" % fields[6] in held:
                return True
    return False


class Server:
    """The prefix's wineserver, kept running between the program's runs so
    that each start takes a tenth of a second, not several. Not a session
    leader, so that opening a pseudo-terminal never makes it the server's
    controlling terminal. Holds the prefix from start to stop.

    No program runs before the server takes connections. A program that
    finds no server starts one of its own, with Debian's persistence of 0:
    that one ends whenever no program is running, and each next program
    boots a new session, in which what a test changed in the registry's
    volatile HARDWARE tree (the SERIALCOMM map) is gone and made anew. On a
    busy host the first program used to get there first: this server then
    found the prefix taken and ended, with status 2.

    lock: the prefix's lock, where the caller holds it already (a second
    hold_prefix in one process would wait for itself); stop() leaves it
    held then."""

    def __init__(self, lock=None):
        env = environment()
        self.lock = lock or hold_prefix()
        self._own_lock = lock is None
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        self.process = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=timely)
        try:
            self._wait_until_listening()
            self._first_program()
        except BaseException:
            self.stop()
            raise

    def _wait_until_listening(self):
        deadline = time.monotonic() + SERVER_START_S
        while not listening(self.process.pid):
            if self.process.poll() is not None:
                raise RuntimeError("the wineserver of %s ended (status %d) before it took connections"
                                   % (PREFIX, self.process.returncode))
            if time.monotonic() > deadline:
                raise RuntimeError("the wineserver of %s took no connections in %.0f s" % (PREFIX, SERVER_START_S))
            time.sleep(0.005)

    def _first_program(self):
        """The first program starts Wine's own services; that is done before
        anything is timed."""
        status, said = wine_saying(["cmd", "/c", "exit"])
        if self.process.poll() is not None:
            raise RuntimeError("the wineserver of %s ended (status %d) as the first program ran: another "
                               "server has the prefix\n%s" % (PREFIX, self.process.returncode, said))
        if status != 0:
            raise RuntimeError("the first program on the wineserver of %s ended with status %d; Wine said:\n%s"
                               % (PREFIX, status, said))

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=environment(), stderr=subprocess.DEVNULL)
        self.process.wait(timeout=30)
        if self._own_lock:
            self.lock.close()


def tool(name):
    """The test tool name.exe of tests/windows/tools."""
    return os.path.join(os.environ.get("WINDOWS_TOOLS") or os.path.join(BUILD, "tests"), name + ".exe")


def system_message(code):
    """FormatMessage's text for a Win32 error code, on this Wine, without the
    line end it comes with."""
    path = os.environ.get("SYSTEM_MESSAGE_EXE") or tool("system_message")
    result = wine([path, str(code)], check=True, stdout=subprocess.PIPE)
    return result.stdout.rstrip(b"\r\n ")


def start(args, writes=None, test_build=None, variables=None, build=None):
    """Starts morvante.exe with these arguments; returns (process, launch
    time). writes: a WriteLog to log the run's calls on the
    port, which Wine makes on the pseudo-terminal from the program's own
    process (WriteFile's write, CloseHandle's close). test_build: a test
    tool of tests/windows/tools built from the program, in its place;
    variables: more of the environment, for it. build: another
    morvante.exe (an earlier one, for the benchmark) in the program's
    place."""
    env = environment()
    env.update(variables or {})
    if writes:
        env.update(writes.environment())
    path = tool(test_build) if test_build else build or program()
    launched = time.monotonic()
    process = subprocess.Popen(["wine", path] + list(args), env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=timely_wine)
    return process, launched


def finish(process, launched, timeout=20):
    return command.finish(process, launched, timeout)


def run(args, writes=None, test_build=None, variables=None, build=None):
    return finish(*start(args, writes, test_build, variables, build))


class WineTest(unittest.TestCase):
    """Tests that run the program: the prefix's server up for the class, and
    lines plugged into COM ports for a test."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def line_on(self, port, reader_process=False):
        line = Line(reader_process=reader_process)
        self.addCleanup(line.close)
        plug(port, line)
        self.addCleanup(unplug, port)
        return line
