// The program's work: open the port, set the line, send the three command
// packets with their pauses, close the port.
#ifndef MORVANTE_COMMAND_SEQUENCE_H
#define MORVANTE_COMMAND_SEQUENCE_H

#include <stdint.h>

// The sequence's timeline from the start of the first packet, in ms: when
// each later step begins. On the line the packets start at 0, 50 and 570 ms,
// whatever the calls between them cost. A tool's --help names the pauses.
constexpr uint16_t SECOND_PACKET_AT = 50;
constexpr uint16_t FLUSH_AT = 550;
constexpr uint16_t THIRD_PACKET_AT = 570;
// Long enough for the last packet (6.25 ms at 9600 baud) to leave.
constexpr uint16_t CLOSE_AT = THIRD_PACKET_AT + 500;

// Runs the whole sequence on COM<port_number> (1 to 4) and ends the program:
// status 0 when sent; 2 when the device did not get its commands (no UART
// answers there or it is stuck, the device cannot be opened, or the port is
// not sending); 3 on a break before the last packet was handed over, which
// ends the pause it falls in and the run at a packet boundary, the port
// closed. A break after that only shortens the wait before the close: the
// run is sent. The break handler must be installed (break_handler_install).
[[noreturn]] void run_command_sequence(int16_t port_number);

// The same on the port named by path, for a driver whose ports have names
// (COM_NAMED_PORTS); the messages name it in place of the number.
[[noreturn]] void run_command_sequence_on_device(const char* path);

#endif
