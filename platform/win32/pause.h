// The Windows pause's part beyond pause_ms itself (pause.cpp).
#ifndef MORVANTE_WIN32_PAUSE_H
#define MORVANTE_WIN32_PAUSE_H

// Gives back what the pauses took of the system: the 1 ms timer resolution
// they asked for where no high-resolution timer was to be had. Called on the
// way out; harmless when nothing was taken.
void pause_timer_release();

#endif
