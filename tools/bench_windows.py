"""Runs morvante.exe under Wine many times on a pseudo-terminal mapped to
COM9 and reports when its packets were written (Wine's writes to the
pseudo-terminal for the program, stamped by the tests' preloaded logger)
and when they reached the far end, against the schedule, in the same tables
as tools/bench_linux.sh. With --before, an earlier build runs beside this
one, run for run. Called by tools/bench_windows.sh; needs the prefix the
Windows tests make (ctest -R windows_wine_prefix in build/, or
tools/test.sh).

usage: bench_windows.py [RUNS] [--before PATH] [--picture-dir DIR]
"""

import argparse
import os

from bench_linux import picture_row, print_tables, timings
from morvante import bench_picture
from morvante import windows_harness as w
from morvante.write_log import WriteLog, port_write_logger


def one_run(program):
    line = w.Line()
    w.plug("COM9", line)
    writes = WriteLog(line.path)
    try:
        return timings(w.run(["COM9"], writes=writes, build=program), line, writes)
    finally:
        writes.remove()
        w.unplug("COM9")
        line.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    bench_picture.add_arguments(parser, "an earlier build of morvante.exe")
    args = parser.parse_args()
    bench_picture.check_before(args)
    w.skip_unless_ready()
    if not port_write_logger():
        raise SystemExit("no port write logger (tests/linux/port_write_log.cpp): build it with tools/build.sh, "
                         "or set PORT_WRITE_LOGGER")
    builds = [("", w.program())]
    if args.before:
        builds = [("before: ", os.path.abspath(args.before)), ("after: ", w.program())]
    load_average = os.getloadavg()[0]
    results = {name: [] for name, _ in builds}
    server = w.Server()
    try:
        for _ in range(args.runs):
            for name, program in builds:
                results[name].append(one_run(program))
    finally:
        server.stop()

    print("morvante.exe under Wine on a pseudo-terminal as COM9, %d runs%s, one at a time"
          % (args.runs, " each, run for run" if args.before else ""))
    print("(%s%s; load average %.2f at the start)"
          % (bench_picture.shown(w.program()), ", beside the earlier build given by --before" if args.before else "",
             load_average))
    builds_text = bench_picture.builds_note(args.before, w.program()) if args.before else None
    if builds_text:
        print(builds_text)
    print("Writes: Wine's write() calls to the pseudo-terminal for the program, and")
    print("its close, stamped by the tests' preloaded logger with the monotonic clock")
    print("just before each call. Reads: the far end's reads at the master side (a")
    print("pseudo-terminal has no line rate). The prefix's wineserver runs")
    print("throughout, as it does while a Windows session is up.")
    for name, program in builds:
        print()
        if name:
            print(name.rstrip(": ") + ":")
        print_tables(results[name])
    print("(launch and exit as the Linux parent of wine sees them)")
    print()
    for name, program in builds:
        print("%smorvante.exe: %d bytes" % (name, os.path.getsize(program)))

    rows = [picture_row((name or "") + "morvante.exe", results[name]) for name, _ in builds]
    picture = bench_picture.save(
        "windows", "Windows, under Wine (tools/bench_windows.sh %d%s)" % (args.runs, " --before" if args.before else ""),
        "times of Wine's writes to the pseudo-terminal for the program, stamped by a preloaded logger",
        [("pseudo-terminal as COM9", rows)], args.picture_dir, builds_text)
    print()
    print("Picture: %s (these runs, beside the last of each other bench tool there)" % bench_picture.shown(picture))


if __name__ == "__main__":
    main()
