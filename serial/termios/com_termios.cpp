// The termios driver: opening, programming, writing and closing a tty.
#include "serial/termios/com_termios.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "serial/com.h"
// The line control byte com_set_line takes is the 8250's: its fields by
// their datasheet names.
#include "hardware/uart_8250.h"

namespace {

// The first four ports, as Linux names the standard PC serial ports.
const char* const PORT_DEVICES[4] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

// The device file com_open(index) opens.
const char* port_device(int16_t index) { return index >= 0 && index <= 2 ? PORT_DEVICES[index] : PORT_DEVICES[3]; }

// The speeds a 16-bit baud can ask for, with their termios names.
struct Speed {
    uint16_t baud;
    speed_t speed;
};
const Speed SPEEDS[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

const tcflag_t WORD_SIZES[4] = {CS5, CS6, CS7, CS8};

// How long com_close lets queued bytes leave before it drops them. A packet
// takes 6.25 ms at 9600 baud and a USB adapter adds a few milliseconds; a
// port whose output has not emptied in this time is held by flow control
// or by a dead adapter, which tcdrain alone would wait on for ever.
constexpr long CLOSE_DRAIN_LIMIT_MS = 250;
constexpr long DRAIN_POLL_MS = 1;

// The reason com_error gives when bytes stay in the kernel's output queue
// and the system reports no error.
const char* const OUTPUT_STAYS_QUEUED = "output stays queued";

// The driver's state, for the device opened last.
struct TtyPort {
    int fd;              // -1 while closed
    termios found;       // the settings at open, put back by com_close
    const char* device;  // the device file opened or tried last
    int open_error;      // errno of the last failed open; 0 after one that worked
    bool not_a_port;     // the last failed open found a file or a device that is no terminal
    int send_error;      // errno of the first failure to send since the open; 0 while none was
    int16_t dropped;     // bytes the close found still queued and dropped
};
TtyPort tty = {-1, {}, nullptr, 0, false, 0, 0};

int16_t as_count(int bytes) { return static_cast<int16_t>(bytes > 0x7FFF ? 0x7FFF : bytes); }

// The first failure to send is the one com_error reports.
void send_failed(int error) {
    if (!tty.send_error) tty.send_error = error;
}

// The bytes in the kernel's output queue (TIOCOUTQ), or -1 once the system
// refuses to say (EIO after a hangup: the adapter unplugged, the far end of
// a pseudo-terminal closed), which counts as a failure to send. A tty that
// does not keep the count says nothing is queued. The count leaves out what
// the UART's FIFO or the adapter already holds.
int output_queued() {
    int queued = 0;
    if (ioctl(tty.fd, TIOCOUTQ, &queued) == 0) return queued;
    if (errno == ENOTTY || errno == EINVAL) return 0;
    send_failed(errno);
    return -1;
}

long milliseconds_since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1'000'000L;
}

// Lets the output leave for at most CLOSE_DRAIN_LIMIT_MS, then drops what
// is left in the kernel's queue and keeps its count for com_unsent. Once the
// queue is empty tcdrain waits for the last bytes to leave the UART or the
// adapter, so that putting back the settings found does not change the line
// under them; a signal ends that wait only once the limit has passed.
void drain_output() {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int queued;
    while ((queued = output_queued()) > 0 && milliseconds_since(start) < CLOSE_DRAIN_LIMIT_MS) {
        const timespec poll = {0, DRAIN_POLL_MS * 1'000'000L};
        nanosleep(&poll, nullptr);
    }
    if (queued < 0) return;
    if (queued > 0) {
        tcflush(tty.fd, TCOFLUSH);
        tty.dropped = as_count(queued);
        return;
    }
    while (tcdrain(tty.fd) != 0) {
        if (errno != EINTR) {
            send_failed(errno);
            return;
        }
        if (milliseconds_since(start) >= CLOSE_DRAIN_LIMIT_MS) return;
    }
}

// Gives up on an open: the exclusive mode this open set is ended, the device
// closed, the reason kept.
int16_t give_up(int fd, bool exclusive_set, int error) {
    if (exclusive_set) ioctl(fd, TIOCNXCL);
    if (fd >= 0) close(fd);
    tty.open_error = error;
    return 1;
}

// Whether path is there and no character device: a file, a folder, a pipe
// or a disk, none of which can be a serial port whatever kept it from
// opening.
bool no_character_device(const char* path) {
    struct stat found;
    return stat(path, &found) == 0 && !S_ISCHR(found.st_mode);
}

int16_t open_device(const char* path) {
    tty.device = path;
    tty.open_error = 0;
    tty.not_a_port = false;
    tty.send_error = 0;
    tty.dropped = 0;
    // Non-blocking so that the open does not wait for carrier (DCD) on a
    // port whose modem lines are honoured; blocking again once open.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        tty.not_a_port = no_character_device(path);
        return give_up(-1, false, error);
    }
    // isatty leaves the system's reason in errno: ENOTTY for a file or a
    // device that is no terminal (/dev/null), EIO for a /dev/ttyS name with
    // no UART.
    if (!isatty(fd)) {
        const int error = errno;
        tty.not_a_port = error == ENOTTY;
        return give_up(fd, false, error);
    }

    // Busy is what the user needs to hear whichever lock says so, rather
    // than flock's "would block".
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return give_up(fd, false, errno == EWOULDBLOCK ? EBUSY : errno);
    // A privileged open gets past another program's exclusive mode; it
    // still finds the port held.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) return give_up(fd, false, EBUSY);
    if (ioctl(fd, TIOCEXCL) != 0) return give_up(fd, false, errno);

    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return give_up(fd, true, errno);
    if (tcgetattr(fd, &tty.found) != 0) return give_up(fd, true, errno);

    // Open from here on, so that a break from now on puts the found
    // settings back.
    tty.fd = fd;
    termios raw = tty.found;
    cfmakeraw(&raw);  // also makes the characters 8 bits without parity
    raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    raw.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int error = errno;
        tty.fd = -1;
        return give_up(fd, true, error);
    }
    return 0;
}

// Whether this process already has group gid: then joining it is no cure.
bool in_group(gid_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    const int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == gid) return true;
    }
    return false;
}

// com_open_advice's text.
char advice[512];

}  // namespace

int16_t com_open(int16_t index) { return open_device(port_device(index)); }

int16_t com_open_path(const char* path) { return open_device(path); }

const char* com_system_console(int16_t index) { return system_console_at(port_device(index), THIS_SYSTEM); }

const char* com_system_console_path(const char* path) { return system_console_at(path, THIS_SYSTEM); }

void com_close() {
    if (tty.fd < 0) return;
    drain_output();
    tcsetattr(tty.fd, TCSANOW, &tty.found);
    ioctl(tty.fd, TIOCNXCL);
    close(tty.fd);
    tty.fd = -1;
}

void com_line_settings(termios& line, uint16_t baud, int16_t line_control) {
    for (const Speed& s : SPEEDS) {
        if (s.baud == baud) {
            cfsetispeed(&line, s.speed);
            cfsetospeed(&line, s.speed);
        }
    }
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    line.c_cflag |= WORD_SIZES[line_control & LCR_WORD_MASK];
    if (line_control & LCR_STOP2) line.c_cflag |= CSTOPB;
    if (line_control & LCR_PARITY) {
        line.c_cflag |= PARENB;
        // Stick parity: the 8250 sends a parity bit of 0 with even, 1 with
        // odd; CMSPAR sends 1 with PARODD, 0 without.
        if (!(line_control & LCR_EVEN)) line.c_cflag |= PARODD;
        if (line_control & LCR_STICK) line.c_cflag |= CMSPAR;
    }
}

void com_set_line(uint16_t baud, int16_t line_control) {
    if (baud <= 1 || tty.fd < 0) return;
    termios line;
    if (tcgetattr(tty.fd, &line) != 0) return;
    com_line_settings(line, baud, line_control);
    tcsetattr(tty.fd, TCSANOW, &line);
}

void com_flush() {
    if (tty.fd >= 0) tcflush(tty.fd, TCIOFLUSH);
}

void com_put_byte(int16_t value) {
    if (tty.fd < 0) return;
    const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    // A device that fails (unplugged) takes nothing more: the first refusal
    // is kept for com_unsent and com_error.
    for (;;) {
        if (write(tty.fd, &byte, 1) >= 0) return;
        if (errno == EINTR) continue;
        send_failed(errno);
        return;
    }
}

int16_t com_unsent() {
    if (tty.send_error) return COM_SEND_FAILED;
    if (tty.fd < 0) return tty.dropped;
    const int queued = output_queued();
    if (queued < 0) return COM_SEND_FAILED;
    return as_count(queued);
}

bool com_is_open() { return tty.fd >= 0; }

const char* com_device_name() { return tty.device; }

// Serial devices belong to a group (dialout on Debian) whose members may
// open them. The advice names the group as the file system gives it, where
// that group may read and write the device and this process is not in it;
// "log in again" because a new member gets the group at the next login.
const char* com_open_advice() {
    if (tty.fd >= 0 || (tty.open_error != EACCES && tty.open_error != EPERM)) return nullptr;
    struct stat device;
    if (stat(tty.device, &device) != 0) return nullptr;
    if ((device.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || in_group(device.st_gid)) return nullptr;
    const group* owners = getgrgid(device.st_gid);
    if (!owners) return nullptr;
    const passwd* user = getpwuid(getuid());
    snprintf(advice, sizeof advice, "%s belongs to group '%s': sudo usermod -aG %s %s, then log in again", tty.device,
             owners->gr_name, owners->gr_name, user ? user->pw_name : "\"$USER\"");
    return advice;
}

bool com_not_a_port() { return tty.fd < 0 && tty.not_a_port; }

const char* com_error() {
    if (tty.send_error) return strerror(tty.send_error);
    if (tty.open_error) return strerror(tty.open_error);
    // Since the open the system has reported nothing: what failed is that
    // bytes stayed in the output queue.
    return OUTPUT_STAYS_QUEUED;
}
