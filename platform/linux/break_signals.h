// What the pauses (pause.cpp) share with the break handling
// (linux_platform.cpp).
#ifndef MORVANTE_LINUX_BREAK_SIGNALS_H
#define MORVANTE_LINUX_BREAK_SIGNALS_H

#include <signal.h>

// The break signals whose handler is the program's while the break handler
// is installed (those the parent did not leave ignored); empty otherwise.
extern sigset_t break_signals_handled;

// Set once a break has come since break_handler_install.
extern volatile sig_atomic_t break_came;

// What a break signal does: break_handler(), then break_came set. The
// signal handler; a pause that takes a break signal as it waits calls it
// too.
void break_signal_received(int signal_number);

#endif
