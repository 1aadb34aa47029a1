// The serial port driver operations the front end calls. Three drivers
// implement them; the include path and the link line take one:
//   serial/uart/     the 8250-family UART itself, interrupt driven (DOS, and
//                    the simulated PC of the host tests)
//   serial/termios/  a tty device through the kernel's termios interface
//                    (Linux)
//   serial/win32/    a communications device through the Win32 API
//                    (Windows)
// Each driver's own "com_driver.h", found on the same include path, says
// what the operations do there and what else the driver offers. Every
// driver defines every operation: in one whose ports have numbers only (the
// UART), those for ports by name (com_names_port, com_open_path,
// com_device_name, com_open_advice, com_not_a_port, com_list_ports,
// com_system_console, com_system_console_path) find no such port, no name,
// no advice, nothing to list and no console.
//
// Calling order: com_open (or com_open_path) first and com_close last,
// strictly alternating; every other operation between the two. com_close
// runs on every path that called com_open, a failed com_open included; a
// failed com_open_path leaves nothing to close.
#ifndef MORVANTE_COM_H
#define MORVANTE_COM_H

#include <stdint.h>

#include "com_driver.h"

// Opens port index: 0, 1 and 2 give the first three ports, any other value
// the fourth. Returns 0 when the port is there and open; COM_OPEN_STUCK when
// it is there but never became ready; another nonzero value when it is not
// there or cannot be opened.
int16_t com_open(int16_t index);
constexpr int16_t COM_OPEN_STUCK = 0x0100;

// Whether a command-line argument names a port the way this driver's
// system names one, for com_open_path: a device file ("/dev/ttyUSB0") with
// termios, "COM7" or "\\.\NAME" on Windows; never with the UART driver,
// whose ports have numbers only. A driver may define this and the other
// operations for ports by name inline in its com_driver.h.
bool com_names_port(const char* argument);

// Opens the port named by path as com_names_port accepts it: the device file
// at path, or the port of that name, in a driver whose ports have names
// (COM_NAMED_PORTS in its com_driver.h). Returns 0 when open; nonzero when
// not, and then nothing is open.
int16_t com_open_path(const char* path);

// Closes the port opened last.
void com_close();

// Sets the line's speed (baud, bits per second) and its character format,
// given as the 8250's line control byte has it: bits 0-1 word length (5 to 8
// bits), bit 2 a second stop bit, bit 3 parity on, bit 4 even parity, bit 5
// stick parity, bit 6 break. Baud 0 or 1 changes nothing.
void com_set_line(uint16_t baud, int16_t line_control);

// Drops every byte still queued for sending and every byte received and not
// yet read.
void com_flush();

// Queues the low 8 bits of value for sending; waits while the driver has no
// room for it.
void com_put_byte(int16_t value);

// True while the port opened last has something for com_close to undo. The
// front end keeps to the calling order and never asks; the tests and the
// DOS tools do.
bool com_is_open();

// The bytes com_put_byte queued that have not left the port: while it is
// open, those still on their way (a few while a packet goes out, none once
// the line has had time for them); after com_close, those the close had to
// drop unsent. COM_SEND_FAILED once the system refused a write or could not
// send what it took; com_error then says why.
int16_t com_unsent();
constexpr int16_t COM_SEND_FAILED = -1;

// For the messages after a failure: the device file com_open or
// com_open_path tried last (null in a driver whose ports have no device
// files), and the reason for the last failure, of an open or of sending.
// After a failed open the UART driver can tell no more than that no UART
// answers (null); when bytes stay queued it names the IRQ that never came.
const char* com_device_name();
const char* com_error();

// The rest matters to the drivers whose system names its ports
// (COM_NAMED_PORTS): the Linux and Windows tools call them, the DOS command
// does not.

// After a failed open, one line of advice where the driver has some: on
// Linux, for a device refused for want of permission, the group that may
// open it and how to join it. Null where there is none.
const char* com_open_advice();

// After a failed open: whether the name led to something that is no serial
// port at all (a file, a folder, a device of another kind such as
// /dev/null or NUL), rather than to a port that is missing or refused.
bool com_not_a_port();

// Lists the serial ports the system has, as names this driver opens: calls
// line once a port, in a stable order, with the name to give the program,
// what the port is, and what else names it. Reads nothing from any port and
// changes no setting. Returns how many ports it listed.
int com_list_ports(void (*line)(const char* text));

// Before an open: where the port com_open(index), or com_open_path(path),
// would open is one the system writes its own console messages to (on
// Linux a tty the kernel was given as console=), the system's name for
// that console, so that a run can warn of it; null where it is none or the
// driver cannot tell. Opens nothing.
const char* com_system_console(int16_t index);
const char* com_system_console_path(const char* path);

#endif
