"""What every judge of a MORVANTE run holds it to: the three packets, when
each starts, the line's format, and the exit statuses. The DOSBox tests
(dos_expected), the Linux and Windows tests (linux_harness,
windows_harness) and the tools that run and time the program
(tools/morvante_line.py) take them from here.

The program keeps the packets and the schedule in app/command_sequence.cpp;
the tests that run it compare what reached the line with what is written
here, so the one cannot change without the other. The statuses are read
from doc/exit_statuses.txt, by the names the sources give them.
"""

from morvante import exit_statuses

# The command packets in the order they go out: a lead byte 24h and five
# data bytes each.
PACKETS = (bytes.fromhex("244644800004"), bytes.fromhex("245220020304"), bytes.fromhex("242424000000"))
# The 18 bytes a run puts on the line, and where each packet begins in them.
SEQUENCE = b"".join(PACKETS)
PACKET_STARTS = tuple(sum(len(packet) for packet in PACKETS[:k]) for k in range(len(PACKETS)))

# When each packet starts, in ms after the first's start: packet 2 50 ms
# after packet 1; packet 3 after a further 500 ms pause, a flush and 20 ms.
SCHEDULE_MS = (0.0, 50.0, 570.0)
# From the port's open to packet 1: two pauses of 200 ms.
FIRST_PACKET_MS = 400.0
# From packet 3's start to the close, for the last packet to leave.
LAST_PAUSE_MS = 500.0
# The close, in ms after packet 1's start.
CLOSE_MS = SCHEDULE_MS[2] + LAST_PAUSE_MS

# 9600 baud, 8N1: a start bit, 8 data bits and a stop bit, 10 bit times a
# byte.
BAUD = 9600
BYTE_MS = 10 * 1000.0 / BAUD
# A packet's bytes go back to back: the last starts five byte times after
# the first.
PACKET_SPAN_MS = (len(PACKETS[0]) - 1) * BYTE_MS

_STATUS = exit_statuses.read()[1]
SENT = _STATUS["EXIT_SENT"]
USAGE = _STATUS["EXIT_USAGE"]
NO_PORT = _STATUS["EXIT_NO_PORT"]  # also: the port is stuck or not sending
INTERRUPTED = _STATUS["EXIT_INTERRUPTED"]
CANNOT_RUN = _STATUS["EXIT_CANNOT_RUN"]  # DOS alone: the processor or the memory too small
