#!/bin/sh
# tools/run.sh [PORT] [--nothing-attached|--no-uart]
# Builds MORVANTE.COM if needed, runs "MORVANTE PORT" (default 1) in headless
# DOSBox with that COM port's line captured, and shows the console output,
# the ERRORLEVEL and a timeline of the bytes on the line. Exits with the
# program's ERRORLEVEL (125: the run could not be made). MORVANTE_COM=path
# runs that build instead of building build/MORVANTE.COM.
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/python.sh" "$here/morvante_run.py" "$@"
