#!/bin/sh
# tools/python.sh ARG...
# Runs python3 with ARG... (a tool's script and its arguments, or -m and a
# module of the package) and the Python the tests and the tools share
# (python/, the package morvante) on the module path: the one place the
# tools set it. Exits with status 125 where there is no python3.
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v python3 >/dev/null 2>&1; then
    echo "python.sh: python3 not found: install the Debian package python3" >&2
    exit 125
fi
PYTHONPATH="$(dirname "$here")/python${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONPATH
exec python3 "$@"
