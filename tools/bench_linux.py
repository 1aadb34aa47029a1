"""Runs the Linux build of MORVANTE many times on a pseudo-terminal and
reports when its packets reach the far end against the schedule. Called by
tools/bench_linux.sh.

usage: bench_linux.py [RUNS]
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "linux"))
import linux_harness as h  # noqa: E402


def timings(result, line):
    """One sound run's figures, in ms: the packet starts after the first,
    the first packet after the launch, the exit after packet 3, and the run
    from launch to exit. Ends the benchmark if the run went wrong."""
    data = line.settle(0.05)
    if result.status != h.SENT or data != h.PACKETS:
        raise SystemExit("run failed: status %d, %d bytes on the line: %s\n%s" % (
            result.status, len(data), data.hex(" "), (result.stdout + result.stderr).decode(errors="replace")))
    starts = h.packet_starts_ms(line)
    first = (line.arrival(0) - result.launched) * 1000.0
    after_last = (result.ended - line.arrival(h.PACKET_STARTS[2])) * 1000.0
    return starts, first, after_last, (result.ended - result.launched) * 1000.0


def one_run():
    line = h.Line()
    try:
        return timings(h.run([line.path]), line)
    finally:
        line.close()


def row(name, values, expected):
    errors = sorted(v - expected for v in values)
    return "%-34s %9.2f %+9.2f %+8.2f %+8.2f" % (name, expected, errors[0], statistics.median(errors), errors[-1])


def print_table(results):
    """The rows for a set of timings() results."""
    print("%-34s %9s %9s %8s %8s   (error = measured - expected, ms)" % ("", "expected", "min", "median", "max"))
    for p in (1, 2):
        print(row("packet %d start after packet 1" % (p + 1), [r[0][p] for r in results], h.SCHEDULE_MS[p]))
    print(row("packet 1 start after launch", [r[1] for r in results], h.FIRST_PACKET_MS))
    print(row("exit after packet 3 start", [r[2] for r in results], h.LAST_PAUSE_MS))
    print(row("launch to exit", [r[3] for r in results], h.FIRST_PACKET_MS + h.SCHEDULE_MS[2] + h.LAST_PAUSE_MS))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    args = parser.parse_args()
    results = [one_run() for _ in range(args.runs)]

    print("morvante on a pseudo-terminal, %d runs, 1 at a time (%s)" % (args.runs, h.morvante()))
    print("Times are reads at the master side, which has the bytes as soon as the")
    print("program writes them: a pseudo-terminal has no line rate.")
    print()
    print_table(results)
    print("(launch and exit as the parent process sees them)")


if __name__ == "__main__":
    main()
