// The front end's endings outside the command sequence, and the flag of the
// break that some of them end on.
#ifndef MORVANTE_EXITS_H
#define MORVANTE_EXITS_H

#include "platform/os.h"

// Set by break_handler, which may run inside a DOS call, a signal handler
// or a thread the system starts; read by the front end between its steps.
// False at program start.
extern BreakFlag break_seen;

// Before the port is opened: a break recorded so far ends the program with
// "Interrupted" and status 3; otherwise returns.
void check_break_before_open();

// After a usage or range message: ends the program with status 1, or with
// 3 where a break came during the message.
[[noreturn]] void end_refused();

#endif
