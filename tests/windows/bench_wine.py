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
from bench_linux import print_table, timings  # noqa: E402

h = w.h


def one_run():
    line = w.Line()
    w.plug("COM9", line)
    try:
        return timings(w.run(["COM9"]), line)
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
    print_table(results)
    print("(launch and exit as the Linux parent of wine sees them)")
    print()
    print("morvante.exe: %d bytes" % os.path.getsize(w.program()))


if __name__ == "__main__":
    main()
