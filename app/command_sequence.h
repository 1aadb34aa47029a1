// The program's work: open the port, set the line, send the three command
// packets with their pauses, close the port.
#ifndef MORVANTE_COMMAND_SEQUENCE_H
#define MORVANTE_COMMAND_SEQUENCE_H

#include <stdint.h>

// Queues one command packet: the lead byte 0x24 and the low 8 bits of each
// of the five data values. Returns once the six bytes are queued.
void send_command_packet(int16_t data1, int16_t data2, int16_t data3, int16_t data4, int16_t data5);

// Runs the whole sequence on COM<port_number> (1 to 4) and ends the program:
// status 0 when sent, 2 when no UART answers there, 3 on a break.
[[noreturn]] void run_command_sequence(int16_t port_number);

#endif
