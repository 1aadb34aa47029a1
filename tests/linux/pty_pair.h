// A pseudo-terminal pair for the termios driver's tests: the driver opens
// the slave side by its name; the test keeps the master side, as the far end
// of the line, and a slave descriptor of its own to look at the settings.
#ifndef MORVANTE_TESTS_PTY_PAIR_H
#define MORVANTE_TESTS_PTY_PAIR_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

// Opens both sides into master and slave; a failure fails the test.
inline void open_pty_pair(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
}

#endif
