// The program's work: open the port, set the line, send the three command
// packets with their pauses, close the port.
#ifndef MORVANTE_COMMAND_SEQUENCE_H
#define MORVANTE_COMMAND_SEQUENCE_H

#include <stdint.h>

// The banner line, "*****   MORVANTE ver N   *****", on standard output.
void banner();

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
