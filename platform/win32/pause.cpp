// The pause on Windows, and the priority that keeps it on time on a busy
// machine.
//
// Each pause runs to a deadline on the performance counter and never ends
// before it: the waits in between only decide how close to the deadline the
// program wakes. pause_ms counts from its call, pause_until from the
// timeline's start. The wait is a high-resolution waitable timer where the
// system has one (Windows 10 version 1803 and later); elsewhere Sleep, with
// the system's timer resolution raised to 1 ms for the rest of the run, as
// its default of 15.6 ms would make every pause late by up to that much.
//
// A break sets an event of its own (pause_break_event_set), manual-reset:
// pause_until waits on it beside the timer, and ends at once once it is
// set.
#include "platform/win32/pause.h"

#include <windows.h>

#include "platform/os.h"

namespace {

// CreateWaitableTimerExW's flag for a timer with the resolution of the
// performance counter rather than of the system's clock tick.
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
constexpr LONGLONG HUNDRED_NS_PER_SECOND = 10'000'000;

struct PauseTimer {
    bool ready;          // the fields below are set
    LONGLONG frequency;  // performance counter ticks a second
    HANDLE timer;        // the high-resolution timer; null where there is none
    bool period_raised;  // timeBeginPeriod(1) is in force
};
PauseTimer pause_timer = {false, 0, nullptr, false};

// Set by a break, for good; null until break_handler_install makes it.
HANDLE break_event;

void set_up() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    pause_timer.frequency = frequency.QuadPart;
    pause_timer.timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!pause_timer.timer) pause_timer.period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    pause_timer.ready = true;
}

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Counter ticks in the waitable timer's 100 ns units, rounded up, without
// overflowing at a counter that runs at several GHz.
LONGLONG ticks_to_100ns(LONGLONG ticks) {
    const LONGLONG f = pause_timer.frequency;
    return ticks / f * HUNDRED_NS_PER_SECOND + ((ticks % f) * HUNDRED_NS_PER_SECOND + f - 1) / f;
}

// Waits about ticks counter ticks, at most that long give or take the
// system's wake-up; less where break_set, the break event or null, is set.
void wait_for(LONGLONG ticks, HANDLE break_set) {
    if (pause_timer.timer) {
        LARGE_INTEGER due;
        due.QuadPart = -ticks_to_100ns(ticks);  // negative: relative to now
        if (SetWaitableTimer(pause_timer.timer, &due, 0, nullptr, nullptr, FALSE)) {
            const HANDLE ends[] = {pause_timer.timer, break_set};
            WaitForMultipleObjects(break_set ? 2 : 1, ends, FALSE, INFINITE);
            return;
        }
    }
    // A wait of 0 gives up the rest of the time slice for what is left
    // below a millisecond.
    const DWORD ms = static_cast<DWORD>(ticks * 1000 / pause_timer.frequency);
    if (break_set)
        WaitForSingleObject(break_set, ms);
    else
        Sleep(ms);
}

// Counter ticks in ms milliseconds, rounded up.
LONGLONG ms_to_ticks(uint16_t ms) { return (static_cast<LONGLONG>(ms) * pause_timer.frequency + 999) / 1000; }

// Returns at deadline, a counter reading, or after it; at once where it has
// passed. Where break_set is the break event, also as soon as it is set.
void wait_until(LONGLONG deadline, HANDLE break_set) {
    for (LONGLONG left = deadline - counter_now(); left > 0; left = deadline - counter_now()) {
        if (break_set && WaitForSingleObject(break_set, 0) == WAIT_OBJECT_0) return;
        wait_for(left, break_set);
    }
}

// Where the timeline of pause_until starts, a counter reading.
LONGLONG timeline_origin;

}  // namespace

void pause_ms(uint16_t ms) {
    const LONGLONG start = counter_now();
    if (!pause_timer.ready) set_up();
    wait_until(start + ms_to_ticks(ms), nullptr);
}

void timeline_start() {
    if (!pause_timer.ready) set_up();
    timeline_origin = counter_now();
}

void pause_until(uint16_t offset_ms) { wait_until(timeline_origin + ms_to_ticks(offset_ms), break_event); }

void pause_break_event_make() {
    if (!break_event) break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void pause_break_event_set() {
    if (break_event) SetEvent(break_event);
}

void pause_timer_release() {
    if (pause_timer.period_raised) timeEndPeriod(1);
    pause_timer.period_raised = false;
}

// The high priority class puts the program's thread ahead of every ordinary
// program's when it wakes at a deadline. Never the real-time class, whose
// threads run ahead of the system's own input and disk handling. Only the
// program's own process is changed, and only until it exits; a process the
// system does not let raise itself runs on as it was.
void run_priority_raise() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
