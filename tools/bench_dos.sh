#!/bin/sh
# tools/bench_dos.sh [RUNS] [--parallel N] [--timer bios|mode2|1khz|all] [--before PATH] [--picture-dir DIR]
# Runs "MORVANTE 1" in headless DOSBox RUNS times (default 10) for each state
# of the 8254's channel 0 (as the BIOS sets it, mode 2, and mode 2 at 1 kHz,
# the last two set by PITSET.COM first) and prints the packets' timing on
# the line against the schedule and the line rate, the size of
# MORVANTE.COM, and the instruction count of the longest interrupt path.
# --before PATH runs an earlier MORVANTE.COM beside this one, run for run.
# The errors of packets 2 and 3 go into the picture of every benchmark,
# DIR/benchmarks.svg (default build/bench), whose path it prints last.
# MORVANTE_COM=path (and MORVANTE_OBJ_DIR=its objects) uses that build,
# PITSET_COM=path that PITSET.COM.
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/python.sh" "$here/bench_dos.py" "$@"
