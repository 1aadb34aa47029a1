"""The full run with the 8254's channel 0 left otherwise than the BIOS sets it,
in DOSBox with every line captured.

PITSET.COM (tests/dos/pitset.cpp) sets channel 0 before the runs: mode 2
at 18.2 Hz (as several BIOSes and multitasking environments leave it) and
mode 2 at 1 kHz (reload 1193, as a resident program that wants a faster
clock sets it), and, as a control, the BIOS's own mode 3. MORVANTE then runs
on COM1 to COM4 and must put its 18 bytes on each line on the same schedule
as on a PC left as the BIOS has it, report them sent and exit 0. PITSET,
run again, reads channel 0's mode back through the 8254's read-back command
and port 61h's bits 0-1: the program must leave both as it found them.

Measured in DOSBox 0.74 (fixed 20000 cycles) with a probe of our own:
channel 2 starts in mode 3 with its gate low and its count standing;
counts two a clock in mode 3 and one in mode 2 on channel 2 as on channel
0; the gate's rising edge reloads channel 2, and the gate low holds its
count; read-back gives the status byte (OUT, null count, access, mode) and
the count as an 8254 does. It differs from a real PC in three ways the
program does not depend on: a count written to channel 2 while its gate is
low stays out of the counter until the gate rises (an 8254 loads it on the
next clock and holds it); a second counter latch before the count is read
replaces the first (an 8254 ignores it); and port 61h bit 5 flips on every
read instead of showing OUT2, so this test reads only bits 0-1.
"""

import os
import sys
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness

PORTS = (1, 2, 3, 4)

# key: (what it is, PITSET's arguments, the mode it leaves channel 0 in)
TIMER_STATES = {
    "mode2": ("mode 2 at 18.2 Hz", "2 0", "2"),
    "1khz": ("mode 2 at 1 kHz", "2 1193", "2"),
    "bios": ("mode 3 at 18.2 Hz (the BIOS's)", "3 0", "3"),
}


def parse_pitset(output):
    """PITSET's line as a dict: CH0, MODE, ACCESS, GATE2, SPEAKER."""
    fields = output.decode("ascii").split()
    assert fields[0] == "CH0", output
    return dict(field.partition("=")[::2] for field in fields[1:])


def timer_states():
    """The states this run covers: env MORVANTE_TIMER_STATE names one (by
    its key in TIMER_STATES, so that ctest can run them side by side), else
    all."""
    chosen = os.environ.get("MORVANTE_TIMER_STATE")
    if not chosen:
        return dict(TIMER_STATES)
    if chosen not in TIMER_STATES:
        raise ValueError("MORVANTE_TIMER_STATE=%r: not one of %s" % (chosen, ", ".join(TIMER_STATES)))
    return {chosen: TIMER_STATES[chosen]}


def setUpModule():
    global SESSIONS, TIMED
    com = expect.morvante_com()
    pitset = expect.dos_tool("PITSET")
    SESSIONS = {}
    TIMED = {}
    for name, (_, args, _) in timer_states().items():
        # PITSET reports the state it set; MORVANTE runs on COM1 to COM4,
        # each after a control; PITSET reports what the runs left; the
        # BIOS's state back.
        TIMED[name] = expect.TimedRuns([("MORVANTE %d" % port, port) for port in PORTS],
                                       before=["PITSET " + args], after=["PITSET", "PITSET 3 0"])
        files = dict(TIMED[name].files, **{"MORVANTE.COM": com, "PITSET.COM": pitset})
        SESSIONS[name] = dosbox_harness.run_session(TIMED[name].commands, files,
                                                    serial={port: "capture" for port in PORTS})


class TimerTest(expect.LineChecks, unittest.TestCase):
    def test_each_run_reports_the_sequence_sent(self):
        for name, session in SESSIONS.items():
            for port, result in zip(PORTS, TIMED[name].run_results(session)):
                with self.subTest(timer=TIMER_STATES[name][0], port=port):
                    self.assertEqual(result.output, expect.sent_text(port))
                    self.assertEqual(result.errorlevel, expect.SENT)

    def test_each_line_carries_the_three_packets_on_schedule(self):
        for name, session in SESSIONS.items():
            with self.subTest(timer=TIMER_STATES[name][0]):
                self.assert_runs_on_schedule(session, TIMED[name])

    def test_channel0_and_port61_are_left_as_found(self):
        for name, session in SESSIONS.items():
            with self.subTest(timer=TIMER_STATES[name][0]):
                set_result = TIMED[name].before_results(session)[0]
                left_result = TIMED[name].after_results(session)[0]
                for result in (set_result, left_result):
                    self.assertEqual(result.errorlevel, 0, result)
                before = parse_pitset(set_result.output)
                after = parse_pitset(left_result.output)
                sys.stderr.write("%s: before %s, after %s\n" % (TIMER_STATES[name][0], before, after))
                # PITSET did set the state asked for; the runs kept it.
                self.assertEqual(before["MODE"], TIMER_STATES[name][2], before)
                self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
