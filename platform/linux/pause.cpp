// The pauses on Linux: sleeps to deadlines on the monotonic clock, which a
// break ends early, and the priority that keeps them on time on a busy
// machine.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <time.h>

#include "platform/linux/break_signals.h"
#include "platform/os.h"

namespace {
// Where the timeline of pause_until starts.
timespec timeline_origin;

timespec later_by(timespec moment, uint16_t ms) {
    moment.tv_sec += ms / 1000;
    moment.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (moment.tv_nsec >= 1'000'000'000L) {
        moment.tv_sec += 1;
        moment.tv_nsec -= 1'000'000'000L;
    }
    return moment;
}

// From now to deadline, where that is still ahead.
bool time_left(const timespec& deadline, timespec& left) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
        left.tv_sec -= 1;
        left.tv_nsec += 1'000'000'000L;
    }
    return left.tv_sec > 0 || (left.tv_sec == 0 && left.tv_nsec > 0);
}

// An absolute deadline on the monotonic clock: a signal handler that
// returns, or a change of the wall clock, neither shortens nor stretches the
// wait, and a deadline already past returns at once.
void sleep_whole_until(const timespec& deadline) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// The same, ended by a break (platform/os.h). The break signals are held
// from the look at break_came to the wait, which takes them as they come, so
// that one arriving in between ends the wait at once instead of its handler
// running just before a sleep it could no longer end. Any other signal only
// wakes the wait, which goes on to the deadline; a signal the process had
// blocked stays blocked.
void sleep_until(const timespec& deadline) {
    sigset_t earlier;
    sigprocmask(SIG_BLOCK, &break_signals_handled, &earlier);
    sigset_t taken_here = break_signals_handled;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (sigismember(&earlier, signal_number) == 1) sigdelset(&taken_here, signal_number);
    timespec left;
    while (!break_came && time_left(deadline, left)) {
        const int taken = sigtimedwait(&taken_here, nullptr, &left);
        if (taken > 0) break_signal_received(taken);
    }
    sigprocmask(SIG_SETMASK, &earlier, nullptr);
}
}  // namespace

void pause_ms(uint16_t ms) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    sleep_whole_until(later_by(now, ms));
}

void timeline_start() { clock_gettime(CLOCK_MONOTONIC, &timeline_origin); }

void pause_until(uint16_t offset_ms) { sleep_until(later_by(timeline_origin, offset_ms)); }

namespace {
// The stack the rest of the run may use, touched before the memory is
// locked so that its pages are among those locked: many times what the
// program's calls need.
constexpr size_t STACK_TOUCHED = 64 * 1024;
constexpr size_t PAGE_STEP = 4096;

__attribute__((noinline)) void touch_stack() {
    char area[STACK_TOUCHED];
    for (size_t i = 0; i < STACK_TOUCHED; i += PAGE_STEP) area[i] = 0;
    asm volatile("" : : "r"(area) : "memory");  // the writes are made, not optimised away
}
}  // namespace

// The lowest real-time priority puts the program ahead of every ordinary
// process and behind every real-time one the system already has. The kernel
// allows it to root, to a process with CAP_SYS_NICE and within an
// RLIMIT_RTPRIO above 0; anywhere else the call fails and the run goes on as
// it would have. SCHED_RESET_ON_FORK: nothing the program starts inherits it.
//
// With real-time priority, a page fault (a page swapped out, or one read
// back from disk) would cost the time the priority wins, so the pages the
// program has, and the stack it will use, are locked where the system
// allows that too. MCL_ONFAULT: pages not yet in are locked as they come,
// not all brought in first, which for a process with a large reserved
// address space (as under an emulator) would take longer than the pauses.
// MCL_FUTURE is not asked for: past RLIMIT_MEMLOCK a process whose future
// mappings must be locked cannot even grow its stack.
void run_priority_raise() {
    sched_param param = {};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) return;
    touch_stack();
    mlockall(MCL_CURRENT | MCL_ONFAULT);
}
