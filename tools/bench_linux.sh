#!/bin/sh
# tools/bench_linux.sh [RUNS]
# Runs the Linux build (morvante) RUNS times (default 10) on a pseudo-
# terminal and prints when its packets reach the far end against the
# schedule (0, 50 and 570 ms), and when the first comes after the launch.
# MORVANTE_LINUX=path uses that build; by default build/morvante.
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v python3 >/dev/null 2>&1; then
    echo "bench_linux.sh: python3 not found: install the Debian package python3" >&2
    exit 125
fi
exec python3 "$here/bench_linux.py" "$@"
