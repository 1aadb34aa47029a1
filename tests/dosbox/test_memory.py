"""MORVANTE.COM's memory check, in DOSBox: with one paragraph less than its
image, BSS and stack need it prints "Not enough memory." and exits with
status 4 before touching anything; with exactly its need it runs in full.

DOSBox gives a .COM the largest free block, some 600 KiB, so the program
is started by LOWMEM.COM (tests/dos/lowmem.cpp), which leaves the largest
free block exactly as long as asked. The need is the linker's
__paragraphs_needed, read from the link map written beside MORVANTE.COM.
LOWMEM run by LOWMEM shows that the child's block is the size asked for,
measured as the start-up measures it, so that the boundary seen below is
the program's own.

Every run also shows that the program stayed inside its block: LOWMEM
keeps a guard of 4 KiB right after the block, its memory control block at
the block's end, filled before the run and checked after it, and walks the
DOS memory chain after the run. A need figured too small by the linker
would put the stack into the guard.

Built files: env MORVANTE_COM, else build/MORVANTE.COM; env MORVANTE_MAP,
else the .map beside it; env LOWMEM_COM, else build/tests/dos/LOWMEM.COM.
"""

import os
import re
import unittest

from morvante import dos_expected as expect
from morvante import dosbox_harness

PARAGRAPH = 16
PSP_BYTES = 0x100
# Any .COM's image, BSS and stack fit in 64 KiB: the linker script asserts it.
ONE_SEGMENT_PARAGRAPHS = 0x1000

# LOWMEM's first two lines, the child's output, LOWMEM's last three lines.
LOWMEM_OUTPUT = re.compile(
    rb"LOWMEM: own block (\d+) paragraphs\r\n"
    rb"LOWMEM: largest free block (\d+) paragraphs\r\n"
    rb"(.*)"
    rb"LOWMEM: child status (\d+)\r\n"
    rb"LOWMEM: (guard [^\r]*)\r\n"
    rb"LOWMEM: (memory chain [^\r]*)\r\n\Z", re.DOTALL)
INTACT = (b"guard intact", b"memory chain intact")
MAP_SYMBOL = re.compile(rb"^\s*0x([0-9a-fA-F]+)\s+__paragraphs_needed = ", re.MULTILINE)


def paragraphs_needed(map_path):
    with open(map_path, "rb") as f:
        found = MAP_SYMBOL.findall(f.read())
    if len(found) != 1:
        raise AssertionError("%s: %d definitions of __paragraphs_needed" % (map_path, len(found)))
    return int(found[0], 16)


def setUpModule():
    global NEED, SESSION, COMMANDS
    com = expect.morvante_com()
    map_path = os.environ.get("MORVANTE_MAP") or os.path.splitext(com)[0] + ".map"
    NEED = paragraphs_needed(dosbox_harness.require_file("MORVANTE_MAP", map_path))
    lowmem = expect.dos_tool("LOWMEM")
    # The map must belong to this image: the file alone fills part of the need.
    if NEED * PARAGRAPH < PSP_BYTES + os.path.getsize(com):
        raise AssertionError("%s: %d paragraphs do not even hold %s" % (map_path, NEED, com))
    COMMANDS = {
        "short": "LOWMEM %d C:\\MORVANTE.COM 1" % (NEED - 1),
        "usage": "LOWMEM %d C:\\MORVANTE.COM" % NEED,
        "sent": "LOWMEM %d C:\\MORVANTE.COM 1" % NEED,
        "measure": "LOWMEM %d C:\\LOWMEM.COM" % ONE_SEGMENT_PARAGRAPHS,
    }
    SESSION = dosbox_harness.run_session(
        list(COMMANDS.values()), {"MORVANTE.COM": com, "LOWMEM.COM": lowmem}, serial={1: "capture"})


def run(name):
    """(free block LOWMEM left, the child's output, LOWMEM's status, the child's status)."""
    result = SESSION.commands[list(COMMANDS).index(name)]
    match = LOWMEM_OUTPUT.match(result.output)
    if match is None:
        raise AssertionError("%s: not LOWMEM's output: %r" % (result.command, result.output))
    if (match.group(5), match.group(6)) != INTACT:
        raise AssertionError("%s: wrote outside its block: %r" % (result.command, result.output))
    return int(match.group(2)), match.group(3), result.errorlevel, int(match.group(4))


class MemoryCheckTest(unittest.TestCase):
    def test_the_child_gets_a_block_of_the_size_asked_for(self):
        free, child_output, _, _ = run("measure")
        self.assertEqual(free, ONE_SEGMENT_PARAGRAPHS)
        self.assertTrue(child_output.startswith(b"LOWMEM: own block %d paragraphs\r\n" % ONE_SEGMENT_PARAGRAPHS),
                        child_output)

    def test_one_paragraph_short_is_refused_with_status_4(self):
        free, child_output, status, child_status = run("short")
        self.assertEqual(free, NEED - 1)
        self.assertEqual(child_output, expect.NOT_ENOUGH_MEMORY_TEXT)
        self.assertEqual((child_status, status), (expect.CANNOT_RUN, expect.CANNOT_RUN))

    def test_exactly_the_need_runs_the_usage_check(self):
        free, child_output, status, child_status = run("usage")
        self.assertEqual(free, NEED)
        self.assertEqual(child_output, expect.USAGE_TEXT)
        self.assertEqual((child_status, status), (expect.USAGE, expect.USAGE))

    def test_exactly_the_need_sends_the_sequence(self):
        # The whole run, the driver's rings and the stack at the top of the
        # block included, fits; the refused run before it sent nothing.
        free, child_output, status, child_status = run("sent")
        self.assertEqual(free, NEED)
        self.assertEqual(child_output, expect.sent_text(1))
        self.assertEqual((child_status, status), (expect.SENT, expect.SENT))
        self.assertEqual(SESSION.captures[1].data.hex(" "), expect.SEQUENCE.hex(" "))


if __name__ == "__main__":
    unittest.main()
