"""Runs the Linux build of MORVANTE many times on a pseudo-terminal, and a
plain shell script that sends the same 18 bytes on the same schedule (stty,
then printf and sleep), side by side, on an idle machine and then with
every core busy, and reports when the packets reach the far end against
the schedule. Called by tools/bench_linux.sh.

usage: bench_linux.py [RUNS] [--load idle|loaded|both]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "linux"))
import linux_harness as h  # noqa: E402

# What a user would write without MORVANTE: the line set with stty, then
# each packet with printf (octal escapes, which every sh's printf knows) and
# the pauses with sleep, the first two pauses (200 ms each) as one.
SHELL_SCRIPT = r"""#!/bin/sh
stty -F "$1" 9600 cs8 -parenb -cstopb raw -echo clocal
exec 3>"$1"
sleep 0.4
printf '\044\106\104\200\000\004' >&3
sleep 0.05
printf '\044\122\040\002\003\004' >&3
sleep 0.52
printf '\044\044\044\000\000\000' >&3
sleep 0.5
"""


def timings(result, line):
    """One sound run's figures, in ms: the packet starts after the first,
    the first packet after the launch, the exit after packet 3, and the run
    from launch to exit. Ends the benchmark if the run went wrong."""
    data = line.settle(0.05)
    if result.status != h.SENT or data != h.PACKETS:
        raise SystemExit("run failed: status %d, %d bytes on the line: %s\n%s" % (
            result.status, len(data), data.hex(" "), (result.stdout + result.stderr).decode(errors="replace")))
    starts = h.packet_starts_ms(line.arrival)
    first = (line.arrival(0) - result.launched) * 1000.0
    after_last = (result.ended - line.arrival(h.PACKET_STARTS[2])) * 1000.0
    return starts, first, after_last, (result.ended - result.launched) * 1000.0


def one_run(command):
    """One run of command with the pseudo-terminal's path after it."""
    line = h.Line()
    try:
        launched = time.monotonic()
        process = subprocess.Popen(command + [line.path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        return timings(h.finish(process, launched), line)
    finally:
        line.close()


def row(name, values, expected):
    errors = sorted(v - expected for v in values)
    return "%-34s %9.2f %+9.2f %+8.2f %+8.2f" % (name, expected, errors[0], statistics.median(errors), errors[-1])


def print_table(results, indent=""):
    """The rows for a set of timings() results."""
    print("%s%-34s %9s %9s %8s %8s   (error = measured - expected, ms)"
          % (indent, "", "expected", "min", "median", "max"))
    for p in (1, 2):
        print(indent + row("packet %d start after packet 1" % (p + 1), [r[0][p] for r in results], h.SCHEDULE_MS[p]))
    print(indent + row("packet 1 start after launch", [r[1] for r in results], h.FIRST_PACKET_MS))
    print(indent + row("exit after packet 3 start", [r[2] for r in results], h.LAST_PAUSE_MS))
    print(indent + row("launch to exit", [r[3] for r in results],
                       h.FIRST_PACKET_MS + h.SCHEDULE_MS[2] + h.LAST_PAUSE_MS))


class BusyCores:
    """One busy loop per core, at ordinary priority, while it is held."""

    def __enter__(self):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count())]
        time.sleep(0.5)  # let the scheduler spread them
        return self

    def __exit__(self, *_):
        for loop in self.loops:
            loop.kill()
            loop.wait()


def senders(script):
    """(name, command) for each way of sending."""
    program = [h.morvante()]
    out = []
    if os.geteuid() == 0 and shutil.which("setpriv"):
        out.append(("morvante, run as root (real-time priority)", program))
        # Root without CAP_SYS_NICE may not take real-time priority.
        out.append(("morvante at ordinary priority (no CAP_SYS_NICE)",
                    ["setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice"] + program))
    else:
        out.append(("morvante as %s" % os.environ.get("USER", "this user"), program))
    out.append(("shell script: stty, printf, sleep", ["sh", script]))
    return out


# The far end's reader, where it may take real-time priority: above
# morvante's, so that a busy machine delays neither its reads nor its stamps.
READER_PRIORITY = 2


def raise_reader():
    """Real-time priority for the threads made from here on (the readers of
    the far end), not for the processes started: True where allowed."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(READER_PRIORITY))
        return True
    except (OSError, AttributeError):
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    parser.add_argument("--load", choices=("idle", "loaded", "both"), default="both")
    args = parser.parse_args()
    reader_raised = raise_reader()
    folder = tempfile.mkdtemp(prefix="morvante_bench_")
    script = os.path.join(folder, "send.sh")
    with open(script, "w") as f:
        f.write(SHELL_SCRIPT)
    loads = {"idle": ["idle"], "loaded": ["loaded"], "both": ["idle", "loaded"]}[args.load]
    results = {}
    try:
        for load in loads:
            for name, command in senders(script):
                if load == "loaded":
                    with BusyCores():
                        results[load, name] = [one_run(command) for _ in range(args.runs)]
                else:
                    results[load, name] = [one_run(command) for _ in range(args.runs)]
    finally:
        shutil.rmtree(folder)

    print("morvante and a shell script on a pseudo-terminal, %d runs each, 1 at a time (%s)"
          % (args.runs, h.morvante()))
    print("Times are reads at the master side, which has the bytes as soon as the")
    print("program writes them: a pseudo-terminal has no line rate. Loaded: one busy")
    print("loop per core (%d) at ordinary priority throughout the runs." % os.cpu_count())
    if reader_raised:
        print("The far end's reader runs at real-time priority %d, so that its stamps are" % READER_PRIORITY)
        print("not late on a busy machine; the programs start at ordinary priority.")
    else:
        print("The far end's reader runs at ordinary priority (real-time is not allowed")
        print("here): on a busy machine its stamps may be late, making a packet look")
        print("late, or the one after it early.")
    for load in loads:
        print()
        print({"idle": "Idle machine:", "loaded": "Every core busy:"}[load])
        for name, _ in senders(script):
            print("  " + name)
            print_table(results[load, name], indent="  ")
    print("(launch and exit as the parent process sees them)")


if __name__ == "__main__":
    main()
