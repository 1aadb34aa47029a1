"""Runs morvante.exe under Wine many times on a pseudo-terminal mapped to
COM9 and reports when its packets reach the far end against the schedule,
in the same table as tools/bench_linux.sh. Called by tools/bench_windows.sh;
needs the prefix the Windows tests make (ctest -R windows_wine_prefix in
build/, or tools/test.sh).

usage: bench_wine.py [RUNS]
"""

import argparse
import os
import sys

import windows_harness as w

sys.path.append(os.path.join(w.HERE, "..", "..", "tools"))
from bench_linux import row  # noqa: E402

h = w.h


def one_run():
    line = w.Line()
    w.plug("COM9", line)
    try:
        result = w.run(["COM9"])
        data = line.settle(0.05)
        if result.status != w.SENT or data != h.PACKETS:
            raise SystemExit("run failed: status %d, %d bytes on the line: %s\n%s" % (
                result.status, len(data), data.hex(" "), (result.stdout + result.stderr).decode(errors="replace")))
        starts = h.packet_starts_ms(line)
        first = (line.arrival(0) - result.launched) * 1000.0
        after_last = (result.ended - line.arrival(h.PACKET_STARTS[2])) * 1000.0
        return starts, first, after_last, (result.ended - result.launched) * 1000.0
    finally:
        w.unplug("COM9")
        line.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    args = parser.parse_args()
    w.skip_unless_ready()
    server = w.Server()
    try:
        results = [one_run() for _ in range(args.runs)]
    finally:
        server.stop()

    print("morvante.exe under Wine on a pseudo-terminal as COM9, %d runs, 1 at a time (%s)" % (args.runs, w.program()))
    print("Times are reads at the master side, which has the bytes as soon as the")
    print("program writes them: a pseudo-terminal has no line rate. The prefix's")
    print("wineserver runs throughout, as it does while a Windows session is up.")
    print()
    print("%-34s %9s %9s %8s %8s   (error = measured - expected, ms)" % ("", "expected", "min", "median", "max"))
    for p in (1, 2):
        print(row("packet %d start after packet 1" % (p + 1), [r[0][p] for r in results], h.SCHEDULE_MS[p]))
    print(row("packet 1 start after launch", [r[1] for r in results], h.FIRST_PACKET_MS))
    print(row("exit after packet 3 start", [r[2] for r in results], h.LAST_PAUSE_MS))
    print(row("launch to exit", [r[3] for r in results], h.FIRST_PACKET_MS + h.SCHEDULE_MS[2] + h.LAST_PAUSE_MS))
    print("(launch and exit as the Linux parent of wine sees them)")
    print()
    print("morvante.exe: %d bytes" % os.path.getsize(w.program()))


if __name__ == "__main__":
    main()
