"""Runs "MORVANTE PORT" in headless DOSBox with that COM port's line captured
and shows what happened: the console output, the ERRORLEVEL and its
meaning, and a timeline of every byte that reached the line against the
schedule the program keeps. Called by tools/run.sh.

The exit status is the program's ERRORLEVEL, or 125 when the run could not
be made (no build, no dosbox).
"""

import argparse
import re
import sys

import morvante_line as line
from morvante import dosbox_harness


def port_read(tail):
    """The port to wire: the one MORVANTE will open for this command tail.
    As the program reads it: the first argument (blanks and tabs
    separate, double quotes group and are dropped), "COM" before it in any
    case, then a decimal number where the reading starts ("3x" is 3). A
    tail that names no port 1 to 4 still runs, to show the program's
    message, with COM1 wired."""
    argument, quoted = "", False
    for c in tail.lstrip(" \t"):
        if c in " \t" and not quoted:
            break
        if c == '"':
            quoted = not quoted
        else:
            argument += c
    if argument[:3].lower() == "com":
        argument = argument[3:]
    number = re.match(r"\s*([+-]?\d+)", argument)
    port = int(number.group(1)) if number else 0
    return port if 1 <= port <= 4 else 1


def show_console(output):
    print("Console output (redirected, %d bytes):" % len(output))
    rows = output.decode("latin-1").split("\r\n")
    if rows[-1] == "":
        rows.pop()  # the text's last CR LF
    for row in rows:
        print("  | " + row)
    if output and not output.endswith(b"\r\n"):
        print("  (the output does not end in CR LF)")
    stray = output.replace(b"\r\n", b"")
    if b"\r" in stray or b"\n" in stray:
        print("  (the output holds a CR or LF that is not part of a CR LF pair)")


def show_line(port, events):
    print("On the line (COM%d), %d byte%s; times in ms from the first byte:"
          % (port, len(events), "" if len(events) == 1 else "s"))
    if not events:
        print("  nothing")
        return
    print("  (DOSBox hands the bytes over on its own clock, by whole milliseconds: spans and starts may read"
          " 1 to 2 ms off; doc/benchmarks.md)")
    packets = line.packets_on_line(events)
    for k, packet in enumerate(packets):
        start = packet[0][0]
        span = packet[-1][0] - start
        data = bytes(b for _, b in packet)
        if k < len(line.PACKETS):
            expected = line.SCHEDULE_MS[k]
            print("  packet %d: starts %8.2f ms, schedule %4.0f ms, error %+6.2f ms;"
                  " span %5.2f ms for %d bytes (back to back at 9600 baud: %.2f ms for 6)"
                  % (k + 1, start, expected, start - expected, span, len(data), line.PACKET_SPAN_MS))
            if data != line.PACKETS[k]:
                print("    expected bytes %s" % line.PACKETS[k].hex(" "))
        else:
            print("  burst %d: starts %8.2f ms, not in the schedule; span %5.2f ms for %d bytes"
                  % (k + 1, start, span, len(data)))
        previous = None
        for t, b in packet:
            gap = "" if previous is None else "  (+%.2f)" % (t - previous)
            print("    %8.2f  %02X%s" % (t, b, gap))
            previous = t
    if len(packets) < len(line.PACKETS):
        print("  missing: %d of the %d packets never came" % (len(line.PACKETS) - len(packets), len(line.PACKETS)))
    print("  the line carried %s" % ("exactly the three packets, in order" if line.sequence_as_sent(events)
                                     else "something other than the three packets"))


def main():
    parser = argparse.ArgumentParser(
        description="Run MORVANTE.COM in DOSBox with its serial line captured.",
        epilog="MORVANTE_COM=path uses that build instead of building build/MORVANTE.COM.")
    parser.add_argument("port", nargs="?", default="1",
                        help="the command tail, normally the port number 1 to 4 (default 1)")
    wiring = parser.add_mutually_exclusive_group()
    wiring.add_argument("--nothing-attached", action="store_true",
                        help="a UART at the port with no line attached (DOSBox 'dummy')")
    wiring.add_argument("--no-uart", action="store_true",
                        help="no UART at the port at all (DOSBox 'disabled')")
    parser.add_argument("--cycles", default=dosbox_harness.DEFAULT_CYCLES, help=argparse.SUPPRESS)
    args = line.parse_args(parser)

    port = port_read(args.port)
    if args.no_uart:
        what = dosbox_harness.SERIAL_DISABLED
    elif args.nothing_attached:
        what = dosbox_harness.SERIAL_DUMMY
    else:
        what = dosbox_harness.SERIAL_CAPTURE

    com = line.com_path()
    line.ensure_dosbox()
    try:
        run = dosbox_harness.run_program(com, args.port, serial={port: what}, dos_name="MORVANTE.COM",
                                         cycles=args.cycles)
    except dosbox_harness.DosboxError as error:
        line.fail(str(error))

    wired = {dosbox_harness.SERIAL_DISABLED: "no UART (disabled)",
             dosbox_harness.SERIAL_DUMMY: "a UART with nothing attached (dummy)",
             dosbox_harness.SERIAL_CAPTURE: "a null modem line to a capture"}[what]
    print("MORVANTE %s in DOSBox (%s, %.1f s); COM%d: %s" % (args.port, com, run.session.wall_s, port, wired))
    print()
    show_console(run.output)
    print()
    print("ERRORLEVEL %d: %s" % (run.errorlevel, line.EXIT_MEANINGS.get(run.errorlevel, "not a status MORVANTE sets")))
    print()
    if what == dosbox_harness.SERIAL_CAPTURE:
        show_line(port, run.capture.events)
    else:
        print("On the line: not captured (COM%d has %s)" % (port, wired))
    return run.errorlevel


if __name__ == "__main__":
    sys.exit(main())
