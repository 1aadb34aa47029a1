// The termios driver: the settings com_set_line gives a line, and, on a
// pseudo-terminal, what reaches the device, the input com_flush drops and
// the advice after a refused open. (The whole program on a pseudo-terminal
// is tested by the Python tests beside this.)
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "serial/com.h"
#include "serial/termios/com_termios.h"
#include "tests/linux/pty_pair.h"

namespace {

constexpr tcflag_t FORMAT_BITS = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

struct LineCase {
    uint16_t baud;
    int16_t line_control;  // as the 8250's LCR
    speed_t speed;
    tcflag_t format;  // CSIZE, CSTOPB and the parity bits expected
};

void PrintTo(const LineCase& c, std::ostream* os) {
    char text[32];
    snprintf(text, sizeof text, "%u baud, LCR %02X", c.baud, static_cast<unsigned>(c.line_control));
    *os << text;
}

class LineSettings : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSettings, FollowTheLineControlByteAndTheBaudAndLeaveTheRest) {
    const LineCase& c = GetParam();
    // Every format bit set beforehand, so that each one must be cleared or
    // set on purpose; the other bits must come through untouched.
    termios line{};
    line.c_cflag = FORMAT_BITS | CREAD | CLOCAL | HUPCL;
    line.c_iflag = IXON;
    cfsetispeed(&line, B115200);
    cfsetospeed(&line, B115200);
    com_line_settings(line, c.baud, c.line_control);
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    EXPECT_EQ(cfgetispeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & FORMAT_BITS, c.format);
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL | HUPCL), CREAD | CLOCAL | HUPCL);
    EXPECT_EQ(line.c_iflag, static_cast<tcflag_t>(IXON));
}

INSTANTIATE_TEST_SUITE_P(Formats, LineSettings,
                         ::testing::Values(LineCase{9600, 0x03, B9600, CS8},                  // 8N1
                                           LineCase{110, 0x00, B110, CS5},                    // 5N1
                                           LineCase{57600, 0x02, B57600, CS7},                // 7N1
                                           LineCase{19200, 0x07, B19200, CS8 | CSTOPB},       // 8N2
                                           LineCase{1200, 0x1A, B1200, CS7 | PARENB},         // 7E1
                                           LineCase{300, 0x0B, B300, CS8 | PARENB | PARODD},  // 8O1
                                           LineCase{2400, 0x29, B2400,
                                                    CS6 | PARENB | PARODD | CMSPAR},            // 6, mark parity
                                           LineCase{4800, 0x3B, B4800, CS8 | PARENB | CMSPAR},  // 8, space parity
                                           // Even and stick mean nothing without parity on; bit 6
                                           // (break) is not honoured.
                                           LineCase{38400, 0x73, B38400, CS8},
                                           // No termios speed for 10000: the speed stays.
                                           LineCase{10000, 0x03, B115200, CS8}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             char name[32];
                             snprintf(name, sizeof name, "Baud%u_Lcr%02X", info.param.baud,
                                      static_cast<unsigned>(info.param.line_control));
                             return std::string(name);
                         });

// Every speed a 16-bit baud can name, and a few it cannot.
TEST(LineSpeeds, EachBaudWithATermiosNameGetsThatSpeedAndNoOtherBaudChangesIt) {
    const struct {
        uint16_t baud;
        speed_t speed;
    } named[] = {{50, B50},     {75, B75},       {110, B110},     {134, B134},    {150, B150},   {200, B200},
                 {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},  {2400, B2400}, {4800, B4800},
                 {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}};
    for (const auto& row : named) {
        termios line{};
        cfsetispeed(&line, B115200);
        cfsetospeed(&line, B115200);
        com_line_settings(line, row.baud, 0x03);
        EXPECT_EQ(cfgetospeed(&line), row.speed) << row.baud;
        EXPECT_EQ(cfgetispeed(&line), row.speed) << row.baud;
    }
    for (uint16_t baud : {2, 49, 51, 135, 1799, 2401, 14400, 28800, 57599, 65535}) {
        termios line{};
        cfsetispeed(&line, B300);
        cfsetospeed(&line, B300);
        com_line_settings(line, baud, 0x03);
        EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B300)) << baud;
        EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B300)) << baud;
    }
}

// A pseudo-terminal pair with the driver holding its slave side. The test
// keeps a slave descriptor of its own to look at the line's settings. A
// pseudo-terminal keeps the speed and the stop bits it is given, but always
// says 8 bits without parity.
class TermiosDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_pty_pair(master, slave));
        ASSERT_EQ(com_open_path(ptsname(master)), 0);
    }
    void TearDown() override {
        com_close();
        close(slave);
        close(master);
    }
    termios line() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    int waiting_input() const {
        int count = 0;
        ioctl(slave, FIONREAD, &count);
        return count;
    }

    int master = -1;
    int slave = -1;
};

TEST_F(TermiosDriver, SetLineReachesTheDeviceAndBaudBelowTwoChangesNothing) {
    com_set_line(19200, 0x07);
    termios t = line();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    for (uint16_t baud : {0, 1}) {
        com_set_line(baud, 0x03);
        t = line();
        EXPECT_EQ(cfgetospeed(&t), B19200) << baud;
        EXPECT_TRUE(t.c_cflag & CSTOPB) << baud;
    }
}

TEST_F(TermiosDriver, FlushDropsTheInputWaitingToBeRead) {
    ASSERT_EQ(write(master, "abc", 3), 3);
    // The pseudo-terminal passes the bytes on a moment later.
    for (int i = 0; i < 1000 && waiting_input() < 3; ++i) {
        const timespec pause = {0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_EQ(waiting_input(), 3);
    com_flush();
    EXPECT_EQ(waiting_input(), 0);
}

TEST_F(TermiosDriver, FlushDropsTheOutputToo) {
    // In packet mode a read of the master reports each flush of the slave's
    // queues as a status byte of its own.
    int on = 1;
    ASSERT_EQ(ioctl(master, TIOCPKT, &on), 0);
    com_flush();
    int seen = 0;
    for (int i = 0; i < 100 && seen != (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE); ++i) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 10) != 1) continue;
        unsigned char packet[64];
        const ssize_t got = read(master, packet, sizeof packet);
        ASSERT_GT(got, 0);
        seen |= packet[0];  // 0 (TIOCPKT_DATA) ahead of data bytes
    }
    EXPECT_EQ(seen, TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
}

// A user who has the device's group and is refused all the same (by a
// security module, a nodev mount; here by the owner's bits, which rule out
// the owner whatever the group may do) is not told to join that group.
TEST(TermiosDriverAdvice, NoneForAUserWhoHasTheDevicesGroupAlready) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to open the device as another user";
    const group* dialout = getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout";
    const gid_t device_group = dialout->gr_gid;
    constexpr uid_t NOBODY = 65534;  // and nogroup, its group
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_pty_pair(master, slave));
    const char* path = ptsname(master);
    ASSERT_EQ(chown(path, NOBODY, device_group), 0);
    ASSERT_EQ(chmod(path, 0060), 0);

    // As nobody, with the device's group as its own group or among its
    // others. The child's status: 0 when the open is refused for want of
    // permission and there is no advice, 1 when there is, 2 when the open
    // is not refused so.
    const struct {
        const char* how;
        gid_t own;
        int other_count;
    } ways[] = {{"own group", device_group, 0}, {"supplementary group", NOBODY, 1}};
    for (const auto& way : ways) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgroups(way.other_count, &device_group) != 0 || setgid(way.own) != 0 || setuid(NOBODY) != 0) _exit(3);
            if (com_open_path(path) == 0 || strcmp(com_error(), strerror(EACCES)) != 0) _exit(2);
            _exit(com_open_advice() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << way.how;
        EXPECT_EQ(WEXITSTATUS(status), 0) << way.how;
    }
    close(slave);
    close(master);
}

}  // namespace
