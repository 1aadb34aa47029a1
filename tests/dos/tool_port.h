// Opening and closing a port with the driver, for the DOS test tools that
// send (ECHO.COM, SEGWAIT.COM).
#ifndef MORVANTE_TOOL_PORT_H
#define MORVANTE_TOOL_PORT_H

#include <stdint.h>

// A sending tool's arguments: TOOL <port 1-4> <baud 2-115200>, nothing more.
struct PortArguments {
    int16_t port_number;
    uint32_t baud;
};

// Reads them from argv. For anything else it prints
// "usage: <tool> <port 1-4> <baud 2-115200>" and exits with status 1.
PortArguments tool_port_arguments(const char* tool, int argc, char** argv);

// Installs the break handler, opens COM<port_number> and sets baud (2 to
// 115200) with 8N1, both rings empty. When no UART answers there it closes
// the port again, prints "<tool>: no UART answers at COM<n>" and exits with
// status 2.
void tool_open_port(const char* tool, int16_t port_number, uint32_t baud);

// Once the transmit ring is empty: lets the last bytes leave the UART, then
// closes the port (which drops whatever is still queued) and removes the
// break handler.
void tool_close_port();

#endif
