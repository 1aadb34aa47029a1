// DOS's conventions: text lines end with CR LF, and the command line is the
// port number alone, with no options ("-h" is read as a port number like
// any other argument, and has none); "MORVANTE /?" gives the short help.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

// clib's printf writes every "\n" as CR LF.
constexpr bool CONSOLE_CR_LF = true;

// The DOS command, not a tool (TOOL_COMMAND, platform/os.h): no options.
constexpr bool TOOL_COMMAND = false;

// A flag break_handler sets. INT 23h is an interrupt on the one processor
// that runs the program, so a volatile byte, which a single instruction
// reads or writes whole, is what sig_atomic_t would be here (a freestanding
// build has no <signal.h>).
using BreakFlag = volatile bool;
static_assert(sizeof(BreakFlag) == 1, "one byte, written by one instruction");

#endif
