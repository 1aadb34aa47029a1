"""tools/run.sh wires the port the program reads from its command tail:
the program in DOSBox sends to the port its tail names, and the tool
captures that port's line, whatever way the tail names it."""

import os
import subprocess
import unittest

from morvante import REPO

RUN = os.path.join(REPO, "tools", "run.sh")


class RunWiresThePortNamed(unittest.TestCase):
    def test_the_line_captured_is_the_one_the_program_sent_on(self):
        # (tail, the port MORVANTE reads from it)
        for tail, port in (("COM3", 3), ("com2 x", 2), ("4x", 4), ('"3"', 3)):
            with self.subTest(tail=tail):
                run = subprocess.run([RUN, tail], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     timeout=60)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("  | Sent '$ $ $' to serial port %d.\n" % port, run.stdout)
                self.assertIn("COM%d: a null modem line to a capture\n" % port, run.stdout)
                self.assertIn("On the line (COM%d), 18 bytes;" % port, run.stdout)
                self.assertIn("the line carried exactly the three packets, in order\n", run.stdout)


if __name__ == "__main__":
    unittest.main()
