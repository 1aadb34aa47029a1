// The termios driver against the kernel's answers that a pseudo-terminal
// never gives: bytes that stay in the output queue (a port held by flow
// control, a dead adapter), bytes that leave late, a tcdrain that fails and
// a hangup seen while the port is open. The driver runs on a real
// pseudo-terminal; the linker routes its ioctl, tcdrain and tcflush calls
// through the wrappers below (--wrap), which answer TIOCOUTQ and tcdrain as
// the case says, empty the case's output queue where a flush drops the
// output, and pass everything else to the system.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "serial/com.h"
#include "tests/linux/pty_pair.h"

namespace {

constexpr int FOREVER = -1;

// What the kernel says, in place of the pseudo-terminal.
struct KernelAnswers {
    int queued;              // TIOCOUTQ's count while bytes are queued
    long queued_ms;          // for how long from the case's start (FOREVER: the whole case); then 0
    int output_queue_error;  // errno for every TIOCOUTQ call; 0: none
    int drain_error;         // errno for tcdrain; 0: it succeeds once the queue is empty
};

KernelAnswers kernel = {};
timespec case_start;

long ms_since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1'000'000L;
}

void answer(const KernelAnswers& answers) {
    kernel = answers;
    clock_gettime(CLOCK_MONOTONIC, &case_start);
}

bool bytes_queued() {
    return kernel.queued > 0 && (kernel.queued_ms == FOREVER || ms_since(case_start) < kernel.queued_ms);
}

void sleep_ms(long ms) {
    const timespec pause = {ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" int __real_ioctl(int fd, unsigned long request, ...);
extern "C" int __real_tcdrain(int fd);
extern "C" int __real_tcflush(int fd, int queue);

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
    // The driver's requests without an argument.
    if (request == TIOCEXCL || request == TIOCNXCL) return __real_ioctl(fd, request);
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (request != TIOCOUTQ) return __real_ioctl(fd, request, argument);
    if (kernel.output_queue_error) {
        errno = kernel.output_queue_error;
        return -1;
    }
    *static_cast<int*>(argument) = bytes_queued() ? kernel.queued : 0;
    return 0;
}

extern "C" int __wrap_tcdrain(int fd) {
    // As the kernel does: it waits while the queue holds bytes (here for at
    // most 2 s, so that a driver which waits on a stuck queue shows as slow
    // rather than hanging the test).
    for (int waited = 0; bytes_queued() && waited < 2000; waited += 10) sleep_ms(10);
    if (kernel.drain_error) {
        errno = kernel.drain_error;
        return -1;
    }
    return __real_tcdrain(fd);
}

extern "C" int __wrap_tcflush(int fd, int queue) {
    // As the kernel does: dropping the output empties its queue; dropping
    // the input alone leaves the output where it is.
    if (queue == TCOFLUSH || queue == TCIOFLUSH) kernel.queued = 0;
    return __real_tcflush(fd, queue);
}

namespace {

struct StallCase {
    const char* name;
    KernelAnswers answers;
    int16_t unsent_while_open;
    int16_t unsent_after_close;
    const char* error;  // com_error after the close; null: not looked at
    long close_at_least_ms;
    long close_under_ms;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class TermiosDriverOnAStalledPort : public ::testing::TestWithParam<StallCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_pty_pair(master, slave));
        // Found cooked at 115200, so that the settings put back differ from
        // the ones the driver sets.
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_lflag |= ICANON | ECHO;
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        answer({});
        ASSERT_EQ(com_open_path(ptsname(master)), 0);
    }
    void TearDown() override {
        answer({});
        com_close();
        close(slave);
        close(master);
    }

    int master = -1;
    int slave = -1;
    termios found{};
};

TEST_P(TermiosDriverOnAStalledPort, CloseWaitsABoundedTimeAndReportsWhatDidNotLeave) {
    const StallCase& c = GetParam();
    answer(c.answers);
    EXPECT_EQ(com_unsent(), c.unsent_while_open);

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    com_close();
    const long closing_ms = ms_since(start);
    EXPECT_GE(closing_ms, c.close_at_least_ms);
    EXPECT_LT(closing_ms, c.close_under_ms);

    EXPECT_FALSE(com_is_open());
    EXPECT_EQ(com_unsent(), c.unsent_after_close);
    // What the close counted as not sent is gone from the kernel's queue,
    // not left there for the device to get part of a packet once the line
    // moves again.
    EXPECT_FALSE(bytes_queued());
    if (c.error) {
        EXPECT_STREQ(com_error(), c.error);
    }
    // Whatever the output did, the port is given back as it was found.
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));
    int exclusive = 1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    KernelAnswers, TermiosDriverOnAStalledPort,
    ::testing::Values(
        // Held by flow control or a dead adapter: dropped after 250 ms, and
        // no tcdrain, which would wait on it.
        StallCase{"QueueThatNeverEmpties", {5, FOREVER, 0, 0}, 5, 5, "output stays queued", 250, 1000},
        // Bytes that leave within the limit are let out, however late.
        StallCase{"QueueThatEmptiesLate", {3, 100, 0, 0}, 3, 0, nullptr, 95, 250},
        StallCase{"DrainThatFails", {0, 0, 0, EIO}, 0, COM_SEND_FAILED, "Input/output error", 0, 100},
        // A hangup (the adapter unplugged): the system's reason, no wait.
        StallCase{"HangupWhileOpen", {0, 0, EIO, 0}, COM_SEND_FAILED, COM_SEND_FAILED, "Input/output error", 0, 100},
        // A tty that keeps no count tells of no failure, whichever way it
        // refuses the request.
        StallCase{"TtyWithoutAnOutputCount", {0, 0, ENOTTY, 0}, 0, 0, nullptr, 0, 100},
        StallCase{"TtyThatFindsTheRequestInvalid", {0, 0, EINVAL, 0}, 0, 0, nullptr, 0, 100}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
