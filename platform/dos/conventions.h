// DOS's conventions: text lines end with CR LF, and the command line is the
// port number alone, with no options ("-h" is read as a port number like
// any other argument, and has none); "MORVANTE /?" gives the short help.
// The usage message is the DOS command's.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include "exit_statuses.h"

// clib's printf writes every "\n" as CR LF.
constexpr bool CONSOLE_CR_LF = true;

constexpr bool PLATFORM_OPTIONS = false;

// After the banner, for a wrong argument count or no number.
constexpr const char* PLATFORM_USAGE_TEXT =
    "\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4"
    "\n   such as 'MORVANTE 1'\n";

// After the banner, for "MORVANTE /?": at most 20 lines of at most 79
// columns with the banner.
constexpr const char* PLATFORM_HELP_TEXT =
    "\n"
    "Sends the device on a serial port its three command packets, at 9600\n"
    "baud, 8 data bits, no parity, 1 stop bit. Nothing is read back.\n"
    "\n"
    "MORVANTE port      port: 1 to 4, or COM1 to COM4\n"
    "\n"
    "ERRORLEVEL:\n" EXIT_STATUSES_DOS "See MORVANTE.TXT for more.\n";

// With no options this is never printed.
constexpr const char* PLATFORM_VERSION_TEXT = "";

// A flag break_handler sets. INT 23h is an interrupt on the one processor
// that runs the program, so a volatile byte, which a single instruction
// reads or writes whole, is what sig_atomic_t would be here (a freestanding
// build has no <signal.h>).
using BreakFlag = volatile bool;
static_assert(sizeof(BreakFlag) == 1, "one byte, written by one instruction");

#endif
