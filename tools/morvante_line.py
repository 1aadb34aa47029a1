"""What tools/run.sh and tools/bench_dos.sh share: finding or building
MORVANTE.COM, the DOSBox harness, and reading a captured line against the
schedule the program keeps.
"""

import os
import shutil
import subprocess
import sys

from morvante import REPO, dosbox_harness, exit_statuses
# The three packets MORVANTE sends, when each starts, and the line's byte
# time, as every judge of a run holds the program to them.
from morvante.facts import BYTE_MS, PACKET_SPAN_MS, PACKET_STARTS, PACKETS, SCHEDULE_MS, SEQUENCE  # noqa: F401

BUILD_DIR = os.path.join(REPO, "build")

# Within a packet bytes come about 1 ms apart; packets are 50 ms or more
# apart. A silence longer than this ends a packet.
PACKET_GAP_S = 0.010

# What each ERRORLEVEL of the DOS program means, from doc/exit_statuses.txt,
# and the harness's own 255 for a run that never reached the program.
EXIT_MEANINGS = {**exit_statuses.meanings("dos"), 255: "no status (the program did not run)"}


# The tools' own exit status when they cannot do their job, apart from any
# status of the DOS program.
TOOL_FAILED = 125


def fail(message):
    sys.stderr.write("%s: %s\n" % (os.path.basename(sys.argv[0]), message))
    sys.exit(TOOL_FAILED)


def parse_args(parser):
    """parser.parse_args(), with a usage error ending in the tools' own
    failure status rather than argparse's 2 (which is a program status)."""
    try:
        return parser.parse_args()
    except SystemExit as stop:
        if stop.code:
            sys.exit(TOOL_FAILED)
        raise


def install_packages(packages, why):
    """The Debian packages installed as every tool installs them
    (tools/deps.sh): as root apt-get installs what is missing; otherwise, or
    when that fails, the tool stops, the packages named."""
    if subprocess.run(["bash", os.path.join(REPO, "tools", "deps.sh")] + list(packages)).returncode != 0:
        fail(why)


def com_path():
    """MORVANTE.COM: env MORVANTE_COM as given, else build/MORVANTE.COM, built now.

    The build is cmake's own: configure build/ when it has no build files
    yet, then build the DOS target (make's usual no-op when up to date).
    """
    given = os.environ.get("MORVANTE_COM")
    if given:
        if not os.path.isfile(given):
            fail("MORVANTE_COM=%s: no such file" % given)
        return given
    missing = [package for package, program in (("cmake", "cmake"), ("g++", "g++"), ("binutils", "ld"))
               if not shutil.which(program)]
    if missing:
        install_packages(missing, "building MORVANTE.COM needs %s (or set MORVANTE_COM to a built one)"
                    % " and ".join(missing))
    steps = []
    if not os.path.isfile(os.path.join(BUILD_DIR, "Makefile")) and \
            not os.path.isfile(os.path.join(BUILD_DIR, "build.ninja")):
        steps.append(["cmake", "-S", REPO, "-B", BUILD_DIR])
    steps.append(["cmake", "--build", BUILD_DIR, "--target", "MORVANTE_com"])
    for step in steps:
        done = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.stderr.write(done.stdout.decode("utf-8", "replace"))
            fail("'%s' failed (output above). To use a MORVANTE.COM built some other way, "
                 "set MORVANTE_COM to its path." % " ".join(step))
    path = os.path.join(BUILD_DIR, "MORVANTE.COM")
    if not os.path.isfile(path):
        fail("the build finished but %s is not there" % path)
    return path


def ensure_dosbox():
    """The dosbox path; as root, installs the Debian package when it is missing."""
    try:
        return dosbox_harness.require_dosbox()
    except dosbox_harness.DosboxMissing as missing:
        if os.environ.get("DOSBOX"):  # a path given by hand: nothing to install
            fail(str(missing))
        install_packages([dosbox_harness.DOSBOX_PACKAGE], "dosbox is missing")
    try:
        return dosbox_harness.require_dosbox()
    except dosbox_harness.DosboxMissing as missing:
        fail(str(missing))


def packets_on_line(events):
    """The bursts that reached the line: lists of (ms from the first byte, byte)."""
    if not events:
        return []
    first = events[0][0]
    return [[((t - first) * 1000.0, b) for t, b in burst]
            for burst in dosbox_harness.split_bursts(events, PACKET_GAP_S)]


def sequence_as_sent(events):
    """True when the line carried exactly the three packets, in order."""
    return bytes(b for _, b in events) == SEQUENCE
