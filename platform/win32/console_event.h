// The Windows provider's answer to the console's control events, which
// break_handler_install hands to the system; declared here so that a test
// tool can call it with each event as the system would.
#ifndef MORVANTE_WIN32_CONSOLE_EVENT_H
#define MORVANTE_WIN32_CONSOLE_EVENT_H

#include <windows.h>

// Ctrl-C and Ctrl-Break: break_handler() runs and the answer is TRUE at
// once. The console closed, the user logging off, the system shutting down:
// break_handler() runs, and the answer, TRUE, comes only after a wait that
// gives the program time to put the port back, since the system ends the
// process as soon as it has it. Any other event: FALSE, for the system's own
// handling.
BOOL WINAPI on_console_event(DWORD event);

#endif
