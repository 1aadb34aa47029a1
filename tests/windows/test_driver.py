"""The Win32 driver where Wine's pseudo-terminals cannot show it: the
settings it gives a port, every field of the DCB, checked by a test tool
(dcb_settings), since a pseudo-terminal always says 8 data bits without
parity, whatever it is given."""

import subprocess
import unittest

import windows_harness as w
from windows_harness import WineTest


class PortSettings(WineTest):
    def test_every_field_of_the_dcb_at_open_and_for_each_line_format(self):
        result = w.wine([w.tool("dcb_settings")], stdout=subprocess.PIPE)
        report = result.stdout.decode().splitlines()
        differing = [line for line in report if not line.endswith(": as expected")]
        self.assertEqual((result.returncode, differing), (0, []), "\n".join(report))
        # The program's own line among the cases.
        self.assertIn("line 9600 baud LCR 03, found a terminal program's: as expected", report)


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
