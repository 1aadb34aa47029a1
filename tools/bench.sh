#!/bin/sh
# tools/bench.sh [RUNS] [--parallel N]
# Runs "MORVANTE 1" in headless DOSBox RUNS times (default 10) and prints the
# packets' timing on the line against the schedule and the line rate, the
# size of MORVANTE.COM, and the instruction count of the longest interrupt
# path. MORVANTE_COM=path (and MORVANTE_OBJ_DIR=its objects) uses that build.
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v python3 >/dev/null 2>&1; then
    echo "bench.sh: python3 not found: install the Debian package python3" >&2
    exit 125
fi
exec python3 "$here/morvante_bench.py" "$@"
