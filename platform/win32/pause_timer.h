// The timer behind clib's pause on Windows (pause_timer.cpp), beyond
// clib::delay itself.
#ifndef MORVANTE_PAUSE_TIMER_H
#define MORVANTE_PAUSE_TIMER_H

// Gives back what the pauses took of the system: the 1 ms timer resolution
// they asked for where no high-resolution timer was to be had. Called on the
// way out; harmless when nothing was taken.
void pause_timer_release();

#endif
