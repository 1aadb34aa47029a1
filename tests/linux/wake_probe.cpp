// A peer of the program's on the machine: at the lowest real-time
// priority, as the program runs its pauses, it wakes every quarter of a
// millisecond on absolute deadlines of the monotonic clock until it is sent
// SIGTERM, then writes each wake-up that came late. When a run's packet is
// late, the test asks what this peer met at the same moment: a machine
// whose cores were all taken by others of that priority makes every such
// process late, whatever the program does.
//
//   wake_probe
//
// Output, once ended: "real-time" or "ordinary" (the priority it got) and
// the step between its wake-ups, then one line per wake-up at least LATE_NS
// late: DEADLINE LATE; all in nanoseconds, the deadlines on CLOCK_MONOTONIC
// (Python's time.monotonic() reads the same clock).
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr long STEP_NS = 250'000;
constexpr long LATE_NS = 100'000;
constexpr long long NS_PER_S = 1'000'000'000LL;

volatile sig_atomic_t stop = 0;

void on_term(int) { stop = 1; }

long long nanoseconds(const timespec& t) { return t.tv_sec * NS_PER_S + t.tv_nsec; }

struct Wake {
    long long deadline;
    long long late;
};

}  // namespace

int main() {
    struct sigaction action = {};
    action.sa_handler = on_term;
    sigaction(SIGTERM, &action, nullptr);

    sched_param param = {};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    const bool real_time = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
    std::vector<Wake> late;
    late.reserve(1 << 16);
    mlockall(MCL_CURRENT | MCL_FUTURE);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop) {
        next.tv_nsec += STEP_NS;
        if (next.tv_nsec >= NS_PER_S) {
            next.tv_nsec -= NS_PER_S;
            ++next.tv_sec;
        }
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) continue;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long behind = nanoseconds(now) - nanoseconds(next);
        if (behind >= LATE_NS && late.size() < late.capacity()) late.push_back({nanoseconds(next), behind});
    }
    std::printf("%s %ld\n", real_time ? "real-time" : "ordinary", STEP_NS);
    for (const Wake& w : late) std::printf("%lld %lld\n", w.deadline, w.late);
    return 0;
}
