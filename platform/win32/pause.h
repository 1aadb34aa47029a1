// The Windows pause's part beyond pause_ms itself (pause.cpp).
#ifndef MORVANTE_WIN32_PAUSE_H
#define MORVANTE_WIN32_PAUSE_H

// Makes the event a break sets, which ends the pauses from then on
// (platform/os.h): called by break_handler_install before the console
// handler is in place. Where it cannot be made, pauses run whole.
void pause_break_event_make();

// Sets it: called for every break, after break_handler(), from the thread
// the system starts for the console event. Nothing where there is none.
void pause_break_event_set();

// Gives back what the pauses took of the system: the 1 ms timer resolution
// they asked for where no high-resolution timer was to be had. Called on the
// way out; harmless when nothing was taken.
void pause_timer_release();

#endif
