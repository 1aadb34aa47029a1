"""Runs MORVANTE.COM in DOSBox many times and reports its timing on the line,
its size, and the length of its interrupt path. Called by tools/bench_dos.sh.

usage: bench_dos.py [RUNS] [--parallel N] [--cycles SETTING] [--port P]
                    [--timer bios|mode2|1khz|all] [--before PATH] [--picture-dir DIR]

RUNS runs for each state of the 8254's channel 0 (--timer, default all): as
the BIOS sets it (mode 3, 18.2 Hz), mode 2 at 18.2 Hz, and mode 2 at 1 kHz,
the last two set by PITSET.COM (tests/dos/pitset.cpp) before the program.
With --before, an earlier MORVANTE.COM runs beside this one, run for run.
The errors of packets 2 and 3 go to the picture of all the benchmarks
(morvante.bench_picture).
"""

import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import threading
import time

import morvante_line as line
from morvante import bench_picture, dosbox_harness


# --- timing on the line ---------------------------------------------------------

# name: (what the table heading says, PITSET's arguments or None)
TIMER_STATES = {
    "bios": ("channel 0 as the BIOS sets it: mode 3, 18.2 Hz", None),
    "mode2": ("channel 0 in mode 2, 18.2 Hz (PITSET 2 0)", "2 0"),
    "1khz": ("channel 0 in mode 2, 1 kHz (PITSET 2 1193)", "2 1193"),
}


def pitset_path(com):
    """PITSET.COM: env PITSET_COM, else beside the build's MORVANTE.COM, built now."""
    given = os.environ.get("PITSET_COM")
    if given:
        if not os.path.isfile(given):
            line.fail("PITSET_COM=%s: no such file" % given)
        return given
    build_dir = os.path.dirname(os.path.abspath(com))
    path = os.path.join(build_dir, "tests", "dos", "PITSET.COM")
    if os.path.abspath(build_dir) == os.path.abspath(line.BUILD_DIR):
        done = subprocess.run(["cmake", "--build", build_dir, "--target", "PITSET_com"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.stderr.write(done.stdout.decode("utf-8", "replace"))
            line.fail("building PITSET.COM failed (output above); or set PITSET_COM to its path")
    if not os.path.isfile(path):
        line.fail("%s not found: build it (target PITSET_com) or set PITSET_COM to its path" % path)
    return path


def one_run(com, port, cycles, pitset=None, timer_args=None):
    command = "MORVANTE %d" % port
    files = {"MORVANTE.COM": com}
    commands = [command]
    if timer_args:
        files["PITSET.COM"] = pitset
        commands.insert(0, "PITSET " + timer_args)
    session = dosbox_harness.run_session(commands, files, serial={port: "capture"}, cycles=cycles)
    result = session.commands[-1]
    events = session.captures[port].events
    if timer_args and session.commands[0].errorlevel != 0:
        return None, "PITSET %s: ERRORLEVEL %d" % (timer_args, session.commands[0].errorlevel)
    if result.errorlevel != 0 or not line.sequence_as_sent(events):
        return None, "ERRORLEVEL %d, %d bytes on the line: %s" % (
            result.errorlevel, len(events), bytes(b for _, b in events).hex(" "))
    # The bytes are known to be the three packets in order.
    times = [t * 1000.0 for t, _ in events]
    starts = [times[start] for start in line.PACKET_STARTS]
    spans = [times[start + len(packet) - 1] - times[start] for start, packet in zip(line.PACKET_STARTS, line.PACKETS)]
    return {"start2": starts[1] - starts[0], "start3": starts[2] - starts[0],
            "span1": spans[0], "span2": spans[1], "span3": spans[2]}, None


def run_all(coms, runs, parallel, port, cycles, pitset=None, timer_args=None):
    """Runs each program of coms runs times, run for run; for each, the
    figures of its sound runs and the failures."""
    jobs = [(n, com) for n in range(runs) for com in coms]
    results = [None] * len(jobs)
    failures = {com: [] for com in coms}
    lock = threading.Lock()
    next_job = [0]

    def worker():
        while True:
            with lock:
                k = next_job[0]
                if k >= len(jobs):
                    return
                next_job[0] += 1
            n, com = jobs[k]
            figures, problem = one_run(com, port, cycles, pitset, timer_args)
            with lock:
                results[k] = figures
                if problem:
                    failures[com].append("run %d: %s" % (n + 1, problem))

    threads = [threading.Thread(target=worker) for _ in range(max(1, parallel))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return {com: ([r for (_, c), r in zip(jobs, results) if c == com and r is not None], failures[com])
            for com in coms}


def timing_table(measured):
    rows = [
        ("packet 2 start after packet 1", "start2", line.SCHEDULE_MS[1]),
        ("packet 3 start after packet 1", "start3", line.SCHEDULE_MS[2]),
        ("packet 1 span, first to last byte", "span1", line.PACKET_SPAN_MS),
        ("packet 2 span, first to last byte", "span2", line.PACKET_SPAN_MS),
        ("packet 3 span, first to last byte", "span3", line.PACKET_SPAN_MS),
    ]
    out = ["%-34s %9s   %8s %8s %8s   (error = measured - expected, ms)"
           % ("", "expected", "min", "median", "max")]
    for label, key, expected in rows:
        errors = sorted(m[key] - expected for m in measured)
        out.append("%-34s %9.2f   %+8.2f %+8.2f %+8.2f"
                   % (label, expected, errors[0], statistics.median(errors), errors[-1]))
    return "\n".join(out)


# --- the interrupt path, counted over the disassembly ------------------------------

INSN = re.compile(r"^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+)\s*(.*)$")
LABEL = re.compile(r"^([0-9a-f]+) <([^>]+)>:$")
TERMINAL = {"ret", "retw", "retl", "iret", "iretw", "iretl"}


def disassemble(obj_dir, symbol):
    """The instructions of symbol, as [(address, mnemonic, operands)], and the object file."""
    for obj in sorted(glob.glob(os.path.join(obj_dir, "*.o"))):
        # -m i8086: the code is 16-bit (.code16 / g++ -m16) inside 32-bit ELF.
        text = subprocess.run(["objdump", "-d", "-m", "i8086", obj], stdout=subprocess.PIPE,
                              check=True).stdout.decode()
        insns, inside = [], False
        for row in text.splitlines():
            m = LABEL.match(row)
            if m:
                if inside:
                    break
                inside = m.group(2) == symbol
                continue
            m = INSN.match(row) if inside else None
            if m:
                insns.append((int(m.group(1), 16), m.group(2), m.group(3)))
        if insns:
            return insns, obj
    raise SystemExit("no %s in the objects in %s" % (symbol, obj_dir))


def successors(insns, i):
    address, mnemonic, operands = insns[i]
    follow = [i + 1] if i + 1 < len(insns) else []
    if mnemonic in TERMINAL:
        return []
    if mnemonic.startswith("j") or mnemonic.startswith("loop"):
        target = re.match(r"([0-9a-f]+) <", operands)
        if not target:
            raise SystemExit("indirect jump at %x: %s %s" % (address, mnemonic, operands))
        index = [k for k, insn in enumerate(insns) if insn[0] == int(target.group(1), 16)]
        if not index:
            raise SystemExit("jump out of the function at %x" % address)
        return index if mnemonic == "jmp" else follow + index
    return follow


def all_paths(insns):
    """Every path from the first instruction to a return, as lists of indexes."""
    paths = []

    def walk(i, path):
        if i in path:
            raise SystemExit("loop at %x: no longest path" % insns[i][0])
        path = path + [i]
        nexts = successors(insns, i)
        if not nexts:
            paths.append(path)
        for n in nexts:
            walk(n, path)

    walk(0, [])
    return paths


def ranges(insns, path):
    """A path as address ranges of straight runs, e.g. 0-b, 3b-3d."""
    spans, start, prev = [], None, None
    for i in path:
        if start is None or i != prev + 1:
            if start is not None:
                spans.append((start, prev))
            start = i
        prev = i
    spans.append((start, prev))
    return ", ".join("%x-%x" % (insns[a][0], insns[b][0]) if a != b else "%x" % insns[a][0]
                     for a, b in spans)


def isr_report(obj_dir):
    entry, entry_obj = disassemble(obj_dir, "com_isr_entry")
    # The entry is straight code: everything from its label to its IRET.
    end = next(k for k, insn in enumerate(entry) if insn[1] in TERMINAL)
    entry = entry[:end + 1]
    branches = [insn for insn in entry if insn[1].startswith("j") or insn[1].startswith("loop")]
    if branches:
        raise SystemExit("com_isr_entry branches at %x: count it by hand" % branches[0][0])
    calls = [insn for insn in entry if insn[1].startswith("call")]
    body, body_obj = disassemble(obj_dir, "com_isr")
    inner_calls = [insn for insn in body if insn[1].startswith("call")]
    paths = all_paths(body)
    lengths = sorted(len(p) for p in paths)
    longest = max(paths, key=len)
    lines = [
        "Interrupt path (static count over 'objdump -d -m i8086' of the objects in %s):" % bench_picture.shown(obj_dir),
        "  com_isr_entry (%s): %d instructions from its label to IRET, one of them the call"
        % (os.path.basename(entry_obj), len(entry)),
        "    (%d call%s; no branches: every interrupt runs all of them)" % (len(calls), "" if len(calls) == 1 else "s"),
        "  com_isr (%s): %d instructions, %d paths from entry to RET, %s"
        % (os.path.basename(body_obj), len(body), len(paths),
           "no calls" if not inner_calls else "CALLS %d function(s): not counted" % len(inner_calls)),
        "    path lengths: %s" % ", ".join(str(n) for n in lengths),
        "    longest: %d instructions, addresses %s" % (len(longest), ranges(body, longest)),
        "  longest path, entry plus com_isr: %d + %d = %d instructions"
        % (len(entry), len(longest), len(entry) + len(longest)),
        "  Method: each instruction leads to the next one, a conditional jump also to its",
        "  target, JMP only to its target, RET/IRET nowhere; every path through com_isr",
        "  is walked (a loop would stop the count) and the longest taken. Instructions",
        "  are counted, not clocks; the processor's own interrupt entry is not counted.",
    ]
    return "\n".join(lines)


def object_dir(com):
    given = os.environ.get("MORVANTE_OBJ_DIR")
    if given:
        return given
    beside = os.path.join(os.path.dirname(os.path.abspath(com)), "dos", "MORVANTE")
    if os.path.isdir(beside):
        return beside
    return os.path.dirname(os.path.abspath(com))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("runs", nargs="?", type=int, default=10)
    parser.add_argument("--parallel", type=int, default=1, help="DOSBox sessions at a time (default 1)")
    parser.add_argument("--cycles", default=dosbox_harness.DEFAULT_CYCLES)
    parser.add_argument("--port", type=int, default=1, choices=(1, 2, 3, 4))
    parser.add_argument("--timer", default="all", choices=sorted(TIMER_STATES) + ["all"],
                        help="channel 0's state for the runs (default: each in turn)")
    bench_picture.add_arguments(parser, "an earlier MORVANTE.COM")
    args = line.parse_args(parser)
    if args.runs < 1:
        line.fail("RUNS must be 1 or more")

    com = line.com_path()
    line.ensure_dosbox()
    builds = [("", com)]
    bench_picture.check_before(args, line.fail)
    if args.before:
        builds = [("before: ", os.path.abspath(args.before)), ("after: ", com)]
    states = list(TIMER_STATES) if args.timer == "all" else [args.timer]
    pitset = pitset_path(com) if any(TIMER_STATES[s][1] for s in states) else None
    started = time.monotonic()
    results = {s: run_all([c for _, c in builds], args.runs, args.parallel, args.port, args.cycles, pitset,
                          TIMER_STATES[s][1])
               for s in states}
    elapsed = time.monotonic() - started

    print("MORVANTE %d in DOSBox, %d run%s for each of %d timer state%s%s, %d at a time, cycles=%s, %.1f s in all"
          % (args.port, args.runs, "" if args.runs == 1 else "s", len(states), "" if len(states) == 1 else "s",
             " and each of 2 builds, run for run" if args.before else "", args.parallel, args.cycles, elapsed))
    builds_text = bench_picture.builds_note(args.before, com) if args.before else None
    if builds_text:
        print(builds_text)
    print("Line: null modem to a TCP capture, txdelay:1 (DOSBox passes bytes on within about 1 ms);")
    print("times are arrivals at the capture. Expected span: 5 byte times of %.3f ms at 9600 8N1."
          % line.BYTE_MS)
    failed = False
    for s in states:
        for name, c in builds:
            measured, failures = results[s][c]
            print()
            print("%s%s:" % (name, TIMER_STATES[s][0]))
            if measured:
                print(timing_table(measured))
            for failure in failures:
                print("FAILED " + failure)
            failed = failed or bool(failures)
    print()
    for name, c in builds:
        print("%sMORVANTE.COM: %d bytes" % (name, os.path.getsize(c)))
    print()
    print(isr_report(object_dir(com)))

    groups = []
    for s in states:
        rows = []
        for name, c in builds:
            measured = results[s][c][0]
            rows.append({"label": name + "MORVANTE 1",
                         "packet2": [m["start2"] - line.SCHEDULE_MS[1] for m in measured],
                         "packet3": [m["start3"] - line.SCHEDULE_MS[2] for m in measured]})
        groups.append((TIMER_STATES[s][0], rows))
    picture = bench_picture.save(
        "dosbox", "DOS, in DOSBox (tools/bench_dos.sh %d%s)" % (args.runs, " --before" if args.before else ""),
        "arrivals at a TCP capture wired to COM1 (DOSBox hands the bytes on by whole milliseconds)", groups,
        args.picture_dir, builds_text)
    print()
    print("Picture: %s (these runs, beside the last of each other bench tool there)" % bench_picture.shown(picture))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
