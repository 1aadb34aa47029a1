"""Runs the Linux build of MORVANTE many times on a pseudo-terminal, and a
plain shell script that sends the same 18 bytes on the same schedule (stty,
then printf and sleep), side by side, on the machine as it is (--load
idle: no busy loops of the tool's own) and then with every core busy
(loaded), and reports when the packets were written and when they
reached the far end against the schedule. With --before, an earlier build
of the program runs beside the present one, run for run. Called by
tools/bench_linux.sh.

usage: bench_linux.py [RUNS] [--load idle|loaded|both] [--before PATH] [--picture-dir DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

from morvante import bench_picture
from morvante import linux_harness as h

# What a user would write without MORVANTE: the line set with stty, then
# each packet with printf (octal escapes, which every sh's printf knows) and
# the pauses with sleep, the first two pauses (200 ms each) as one. Written
# out from the packets and the schedule, so that it sends what the program
# sends, when the program sends it.
def _printf(packet):
    return "printf '%s' >&3\n" % "".join("\\%03o" % byte for byte in packet)


def _sleep(ms):
    return "sleep %g\n" % (ms / 1000.0)


SHELL_SCRIPT = ("#!/bin/sh\n"
                'stty -F "$1" %d cs8 -parenb -cstopb raw -echo clocal\n' % h.BAUD +
                "exec 3>\"$1\"\n" +
                _sleep(h.FIRST_PACKET_MS) +
                "".join((_sleep(h.SCHEDULE_MS[k] - h.SCHEDULE_MS[k - 1]) if k else "") + _printf(packet)
                        for k, packet in enumerate(h.PACKETS)) +
                _sleep(h.LAST_PAUSE_MS))

# The figures of a run, by where they were taken: (key, row name, expected ms).
WRITE_ROWS = (("start2", "packet 2 start after packet 1", h.SCHEDULE_MS[1]),
              ("start3", "packet 3 start after packet 1", h.SCHEDULE_MS[2]),
              ("close", "close after packet 1 start", h.CLOSE_MS),
              ("first", "packet 1 start after launch", h.FIRST_PACKET_MS))
READ_ROWS = (("start2", "packet 2 start after packet 1", h.SCHEDULE_MS[1]),
             ("start3", "packet 3 start after packet 1", h.SCHEDULE_MS[2]),
             ("first", "packet 1 start after launch", h.FIRST_PACKET_MS),
             ("exit", "exit after packet 3 start", h.LAST_PAUSE_MS),
             ("whole", "launch to exit", h.FIRST_PACKET_MS + h.SCHEDULE_MS[2] + h.LAST_PAUSE_MS))


def timings(result, line, writes):
    """One sound run's figures, in ms: {"writes": {...}, "reads": {...}} by
    the keys of WRITE_ROWS and READ_ROWS. At the writes: the packet starts
    and the close after the first packet (the close None where the sender's
    is not a call, as a shell's at its exit), packet 1 after the launch. At
    the reads: the same starts, packet 1 after the launch, the exit after
    packet 3 and the whole run. Ends the benchmark if the run went wrong."""
    data = line.settle(0.05)
    if result.status != h.SENT or data != h.SEQUENCE or writes.data() != h.SEQUENCE:
        raise SystemExit("run failed: status %d, %d bytes on the line: %s\n%s" % (
            result.status, len(data), data.hex(" "), (result.stdout + result.stderr).decode(errors="replace")))
    timeline = h.timeline_ms(writes)
    written = {"start2": timeline[1], "start3": timeline[2], "close": timeline[3],
               "first": (writes.written(0) - result.launched) * 1000.0}
    starts = h.packet_starts_ms(line.arrival)
    read = {"start2": starts[1], "start3": starts[2],
            "first": (line.arrival(0) - result.launched) * 1000.0,
            "exit": (result.ended - line.arrival(h.PACKET_STARTS[2])) * 1000.0,
            "whole": (result.ended - result.launched) * 1000.0}
    return {"writes": written, "reads": read}


def one_run(command):
    """One run of command with the pseudo-terminal's path after it."""
    line = h.Line()
    writes = h.WriteLog(line.path)
    try:
        environment = dict(os.environ, **writes.environment())
        launched = time.monotonic()
        process = subprocess.Popen(command + [line.path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=environment)
        return timings(h.finish(process, launched), line, writes)
    finally:
        writes.remove()
        line.close()


def row(name, values, expected):
    errors = sorted(v - expected for v in values)
    return "%-34s %9.2f %+9.2f %+8.2f %+8.2f" % (name, expected, errors[0], statistics.median(errors), errors[-1])


def print_tables(results, indent=""):
    """The rows for a set of timings() results: at the writes, then at the reads."""
    for where, rows, heading in (("writes", WRITE_ROWS, "at the sender's writes"),
                                 ("reads", READ_ROWS, "at the far end's reads")):
        print("%s%-34s %9s %9s %8s %8s   (error = measured - expected, ms)"
              % (indent, heading, "expected", "min", "median", "max"))
        for key, name, expected in rows:
            values = [r[where][key] for r in results if r[where][key] is not None]
            if values:
                print(indent + row(name, values, expected))


def picture_row(label, results):
    """A row of the picture: each run's packet 2 and 3 errors at the writes."""
    return {"label": label,
            "packet2": [r["writes"]["start2"] - h.SCHEDULE_MS[1] for r in results],
            "packet3": [r["writes"]["start3"] - h.SCHEDULE_MS[2] for r in results]}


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


def senders(script, before):
    """(name, command) for each way of sending; with before, each way of
    running the program twice, the earlier build first."""
    builds = [("", h.morvante())]
    if before:
        builds = [("before: ", os.path.abspath(before)), ("after: ", h.morvante())]
    out = []
    if os.geteuid() == 0 and shutil.which("setpriv"):
        for tag, program in builds:
            out.append((tag + "morvante, run as root (real-time priority)", [program]))
        # Root without CAP_SYS_NICE may not take real-time priority.
        for tag, program in builds:
            out.append((tag + "morvante at ordinary priority (no CAP_SYS_NICE)",
                        ["setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", program]))
    else:
        for tag, program in builds:
            out.append((tag + "morvante as %s" % os.environ.get("USER", "this user"), [program]))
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


# Each set of runs by what the tool added to the machine's own load: "idle"
# is no load of the tool's, not an idle machine (others' work goes on).
HEADINGS = {"idle": "no busy loops added", "loaded": "every core busy: one busy loop per core added"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    parser.add_argument("--load", choices=("idle", "loaded", "both"), default="both",
                        help="idle: no busy loops of the tool's own; loaded: one per core; both (default): each")
    bench_picture.add_arguments(parser, "an earlier build of morvante")
    args = parser.parse_args()
    bench_picture.check_before(args)
    if not h.port_write_logger():
        raise SystemExit("no port write logger (tests/linux/port_write_log.cpp): build it with tools/build.sh, "
                         "or set PORT_WRITE_LOGGER")
    reader_raised = raise_reader()
    folder = tempfile.mkdtemp(prefix="morvante_bench_")
    script = os.path.join(folder, "send.sh")
    with open(script, "w") as f:
        f.write(SHELL_SCRIPT)
    loads = {"idle": ["idle"], "loaded": ["loaded"], "both": ["idle", "loaded"]}[args.load]
    ways = senders(script, args.before)
    # What else ran on the machine: the 1-minute load average as each set
    # of runs began (before the busy loops of a loaded set start).
    load_average = {}
    results = {}
    try:
        for load in loads:
            for name, _ in ways:
                results[load, name] = []
            load_average[load] = os.getloadavg()[0]

            def measure():
                # Run for run, each way in turn, so that what the machine
                # does meanwhile falls on all of them alike.
                for _ in range(args.runs):
                    for name, command in ways:
                        results[load, name].append(one_run(command))

            if load == "loaded":
                with BusyCores():
                    measure()
            else:
                measure()
    finally:
        shutil.rmtree(folder)

    print("morvante and a shell script on a pseudo-terminal, %d runs each, one at a time, run for run"
          % args.runs)
    print("(%s%s)" % (bench_picture.shown(h.morvante()),
                      ", beside the earlier build given by --before" if args.before else ""))
    builds = bench_picture.builds_note(args.before, h.morvante()) if args.before else None
    if builds:
        print(builds)
    print("Writes: the sender's own write() calls to the port and its close, stamped")
    print("by a preloaded logger (tests/linux/port_write_log.cpp) with the monotonic")
    print("clock just before each call. Reads: the far end's reads at the master")
    print("side, which has the bytes once a kernel worker at ordinary priority")
    print("passes them on (a pseudo-terminal has no line rate). Loaded: one busy")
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
        print("%s (load average %.2f as the runs began):" % (HEADINGS[load].capitalize(), load_average[load]))
        for name, _ in ways:
            print("  " + name)
            print_tables(results[load, name], indent="  ")
    print("(launch and exit as the parent process sees them)")

    groups = [("%s (load average %.1f)" % (HEADINGS[load], load_average[load]),
               [picture_row(name, results[load, name]) for name, _ in ways]) for load in loads]
    picture = bench_picture.save(
        "linux", "Linux, on a pseudo-terminal (tools/bench_linux.sh %d%s)" % (args.runs, " --before" if args.before else ""),
        "times of the senders' own writes to the port, stamped by a preloaded logger", groups, args.picture_dir,
        builds)
    print()
    print("Picture: %s (these runs, beside the last of each other bench tool there)" % bench_picture.shown(picture))


if __name__ == "__main__":
    main()
