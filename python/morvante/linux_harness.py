"""Runs the Linux build of MORVANTE with a pseudo-terminal as its serial
port (pty_line.Line): the program opens the slave side by its path, and the
test reads the master side as the far end of the line. Where the question
is the program's own schedule, a run is given a write_log.WriteLog, whose
stamps of the program's calls on the port a late reader cannot move. Used
by the tests of tests/linux and by tools/bench_linux.sh, which take from
here, beside the runs, the line, the write log, the texts (command.LINUX)
and the facts, by the names they have had.

MORVANTE_LINUX names the program; by default build/morvante.
MORVANTE_EMULATOR, when set, is the command that runs it (split at spaces):
a build for another architecture under QEMU's user-mode emulation, such as
"qemu-aarch64-static -L /usr/aarch64-linux-gnu". Its banner and success
line are those of MORVANTE.COM, on standard output; every error is a Linux
tool's, "morvante: " and the message on standard error, with no banner
before it unless the port was open."""

import errno
import fcntl
import os
import shutil
import stat
import struct
import subprocess
import time

from morvante import REPO, command
from morvante.command import OUTPUT_STAYS_QUEUED, TOLERANCE_MS, finish  # noqa: F401  (for the tests)
# The packets, their schedule and the exit statuses.
from morvante.facts import (  # noqa: F401
    BAUD, CLOSE_MS, FIRST_PACKET_MS, INTERRUPTED, LAST_PAUSE_MS, NO_PORT, PACKET_STARTS, PACKETS, SCHEDULE_MS, SENT,
    SEQUENCE)
from morvante.pty_line import Line  # noqa: F401
from morvante.side_by_side import side_by_side  # noqa: F401
from morvante.write_log import (  # noqa: F401
    EARLY_MS, EMULATOR, TimelineChecks, WakeProbe, WriteLog, packet_starts_ms, port_write_logger, sleep_until,
    timeline_ms, wait_until)

# What the command prints here, byte for byte.
TEXTS = command.LINUX
BANNER, HELP_TEXT, VERSION_TEXT = TEXTS.banner, TEXTS.help_text, TEXTS.version_text
sent_text, interrupted_text, not_a_port_text = TEXTS.sent_text, TEXTS.interrupted_text, TEXTS.not_a_port_text
cannot_open_text, not_sending_text = TEXTS.cannot_open_text, TEXTS.not_sending_text  # reason: an errno or a text
invalid_port_text, out_of_range_text = TEXTS.invalid_port_text, TEXTS.out_of_range_text
unrecognized_option_text, invalid_option_text, extra_operand_text = (
    TEXTS.unrecognized_option_text, TEXTS.invalid_option_text, TEXTS.extra_operand_text)
MISSING_PORT_TEXT, NO_PORTS_TEXT, BREAK_BEFORE_OPEN_TEXT = (TEXTS.missing_port_text, TEXTS.no_ports_text,
                                                           TEXTS.break_before_open_text)
stopped_sending_text, write_error_text = TEXTS.stopped_sending_text, TEXTS.write_error_text
group_advice_text, console_warning_text = TEXTS.group_advice_text, TEXTS.console_warning_text

# asm-generic/ioctls.h: whether the tty is in exclusive mode. Python's
# termios module has TIOCEXCL and TIOCNXCL but not this one.
TIOCGEXCL = 0x80045440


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
    argv = [program] if program else list(EMULATOR) + [morvante()]
    process = subprocess.Popen(list(wrapper) + argv + list(args), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen_args)
    return process, launched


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


def private_mounts(script):
    """A wrapper (run's wrapper) that runs the command after the shell
    commands of script, in a mount namespace of its own."""
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", script + '\nexec "$@"', "sh"]


def unshare_works():
    """Whether this process may run a command in a mount namespace of its
    own (root, and unshare -m), for a /dev or /sys the test makes."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0
