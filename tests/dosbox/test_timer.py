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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness  # noqa: E402  (found through the path set just above)
import morvante_expected as expect  # noqa: E402

PORTS = (1, 2, 3, 4)

# name: (PITSET's arguments, the mode it leaves channel 0 in)
TIMER_STATES = {
    "mode 2 at 18.2 Hz": ("2 0", "2"),
    "mode 2 at 1 kHz": ("2 1193", "2"),
    "mode 3 at 18.2 Hz (the BIOS's)": ("3 0", "3"),
}


def parse_pitset(output):
    """PITSET's line as a dict: CH0, MODE, ACCESS, GATE2, SPEAKER."""
    fields = output.decode("ascii").split()
    assert fields[0] == "CH0", output
    return dict(field.partition("=")[::2] for field in fields[1:])


def setUpModule():
    global SESSIONS
    com = expect.morvante_com()
    pitset = expect.dos_tool("PITSET")
    SESSIONS = {}
    for name, (args, _) in TIMER_STATES.items():
        # 0: PITSET reports the state it set; 1-4: MORVANTE on COM1 to
        # COM4; 5: PITSET reports what the runs left; 6: the BIOS's state back.
        commands = ["PITSET " + args] + ["MORVANTE %d" % port for port in PORTS] + ["PITSET", "PITSET 3 0"]
        SESSIONS[name] = dosbox_harness.run_session(commands, {"MORVANTE.COM": com, "PITSET.COM": pitset},
                                                    serial={port: "capture" for port in PORTS})


class TimerTest(expect.LineChecks, unittest.TestCase):
    def test_each_run_reports_the_sequence_sent(self):
        for name, session in SESSIONS.items():
            for port, result in zip(PORTS, session.commands[1:5]):
                with self.subTest(timer=name, port=port):
                    self.assertEqual(result.output, expect.sent_text(port))
                    self.assertEqual(result.errorlevel, expect.SENT)

    def test_each_line_carries_the_three_packets_on_schedule(self):
        for name, session in SESSIONS.items():
            with self.subTest(timer=name):
                self.assert_sequence_on_schedule({port: session.captures[port].events for port in PORTS})

    def test_channel0_and_port61_are_left_as_found(self):
        for name, session in SESSIONS.items():
            with self.subTest(timer=name):
                for result in (session.commands[0], session.commands[5]):
                    self.assertEqual(result.errorlevel, 0, result)
                before = parse_pitset(session.commands[0].output)
                after = parse_pitset(session.commands[5].output)
                sys.stderr.write("%s: before %s, after %s\n" % (name, before, after))
                # PITSET did set the state asked for; the runs kept it.
                self.assertEqual(before["MODE"], TIMER_STATES[name][1], before)
                self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
