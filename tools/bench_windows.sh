#!/bin/sh
# tools/bench_windows.sh [RUNS] [--before PATH] [--picture-dir DIR]
# Runs morvante.exe under Wine RUNS times (default 10) on a pseudo-terminal
# mapped to COM9 and prints when its packets were written (Wine's writes to
# the pseudo-terminal for the program, stamped by the tests' preloaded
# logger) and when they reached the far end, against the schedule (0, 50
# and 570 ms), as tools/bench_linux.sh does for the Linux build. --before
# PATH runs an earlier morvante.exe beside this one, run for run. The errors
# of packets 2 and 3 go into the picture of every benchmark,
# DIR/benchmarks.svg (default build/bench), whose path it prints last.
# Needs build/windows/morvante.exe and the Wine prefix the tests make
# (tools/test.sh, or ctest -R windows_wine_prefix in build/).
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/python.sh" "$here/bench_windows.py" "$@"
