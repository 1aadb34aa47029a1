// The pause on Linux: a sleep to a deadline on the monotonic clock.
#include <errno.h>
#include <time.h>

#include "platform/os.h"

void pause_ms(uint16_t ms) {
    // An absolute deadline on the monotonic clock: a signal handler that
    // returns, or a change of the wall clock, neither shortens nor
    // stretches the pause.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
