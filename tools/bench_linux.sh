#!/bin/sh
# tools/bench_linux.sh [RUNS] [--load idle|loaded|both] [--before PATH] [--picture-dir DIR]
# Runs the Linux build (morvante) RUNS times (default 10) on a pseudo-
# terminal, and a plain shell script (stty, printf, sleep) sending the same
# bytes on the same schedule, on the machine as it is (idle: no load of the
# tool's own) and with one busy loop per core (loaded; both by default), and
# prints when the packets were written (each
# sender's own writes to the port, stamped by the tests' preloaded logger,
# tests/linux/port_write_log.cpp) and when they reached the far end, against
# the schedule (0, 50 and 570 ms), and when the first comes after the
# launch. Run as root, morvante takes real-time priority; it is then also
# run without CAP_SYS_NICE, at ordinary priority, for comparison. --before
# PATH runs an earlier build beside this one, run for run. The errors of
# packets 2 and 3 go into the picture of every benchmark, DIR/benchmarks.svg
# (default build/bench), whose path it prints last.
# MORVANTE_LINUX=path uses that build; by default build/morvante.
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/python.sh" "$here/bench_linux.py" "$@"
