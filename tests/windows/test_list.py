"""morvante.exe --list under Wine: one line a port of the registry's
SERIALCOMM map, in the order of the COM numbers, with the friendly name of
the port's device where the Ports class has one (as a driver's installation
gives it, here by the tool port_device) and the system's device name; and
the message and status where the map holds no port."""

import re
import subprocess
import unittest

from morvante import windows_harness as w
from morvante.windows_harness import WineTest

SERIALCOMM = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"


def serialcomm():
    """The map as reg shows it: {device: port name}."""
    result = w.wine(["reg", "query", SERIALCOMM], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return dict(re.findall(r"^\s+(\S+)\s+REG_SZ\s+(\S+)\s*$", result.stdout.decode(), re.MULTILINE))


def com_number(name):
    return int(name[3:])


class PortList(WineTest):
    def test_each_port_in_number_order_with_its_friendly_name_and_device(self):
        ports = serialcomm()
        self.assertIn("COM12", ports.values(), "the prefix maps COM12 (make_wine_prefix.py)")
        friendly = {"COM9": "USB Serial Port (COM9)"}
        for port, name in friendly.items():
            self.addCleanup(w.wine, [w.tool("port_device"), "remove", port], stdout=subprocess.DEVNULL)
            w.wine([w.tool("port_device"), "add", port, name], check=True, stdout=subprocess.DEVNULL)
        expected = b"".join(w.port_line_text(name, friendly.get(name, "serial port"), [device])
                            for device, name in sorted(ports.items(), key=lambda item: com_number(item[1])))
        result = w.run(["--list"])
        self.assertEqual((result.status, result.stdout, result.stderr), (w.SENT, expected, b""))

    def test_a_system_with_no_serial_port_says_so_with_status_two(self):
        # The key lives in the volatile HARDWARE tree, where only the
        # system makes keys: its values go, the key stays.
        for device, name in serialcomm().items():
            w.wine(["reg", "delete", SERIALCOMM, "/v", device, "/f"], check=True, stdout=subprocess.DEVNULL)
            self.addCleanup(w.wine, ["reg", "add", SERIALCOMM, "/v", device, "/d", name, "/f"], check=True,
                            stdout=subprocess.DEVNULL)
        self.assertEqual(serialcomm(), {})
        result = w.run(["-l"])
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (w.NO_PORT, b"", w.NO_PORTS_TEXT))


if __name__ == "__main__":
    w.skip_unless_ready()
    unittest.main()
