#!/bin/sh
# tools/bench_windows.sh [RUNS]
# Runs morvante.exe under Wine RUNS times (default 10) on a pseudo-terminal
# mapped to COM9 and prints when its packets reach the far end against the
# schedule (0, 50 and 570 ms), as tools/bench_linux.sh does for the Linux
# build. Needs build/windows/morvante.exe and the Wine prefix the tests make
# (tools/test.sh, or ctest -R windows_wine_prefix in build/).
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v python3 >/dev/null 2>&1; then
    echo "bench_windows.sh: python3 not found: install the Debian package python3" >&2
    exit 125
fi
exec python3 "$here/../tests/windows/bench_wine.py" "$@"
