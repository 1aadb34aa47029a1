// The termios driver's own part beyond the operations in com.h.
#ifndef MORVANTE_COM_TERMIOS_H
#define MORVANTE_COM_TERMIOS_H

#include <stdint.h>
#include <termios.h>

// Changes line to the speed for baud, when termios names one (50 to 57600
// fit in the argument; any other leaves the speed as it is), and to the
// character format of bits 0-5 of line_control, as com.h lays them out.
// Bit 6 (break) is not honoured. Touches no device.
void com_line_settings(termios& line, uint16_t baud, int16_t line_control);

// Where the driver reads what the kernel says of its ttys: sysfs, the
// device files and procfs. The program's are THIS_SYSTEM; a test gives
// trees of its own.
struct SystemFiles {
    const char* sys;
    const char* dev;
    const char* proc;
};
constexpr SystemFiles THIS_SYSTEM = {"/sys", "/dev", "/proc"};

// com_list_ports, on system's files: each line names the port as /dev/NAME
// whatever system.dev is, and a port that is an active system console
// says so after what it is.
int list_serial_ports(const SystemFiles& system, void (*line)(const char* text));

// The system consoles are the ttys the kernel writes its console messages
// to now (console= on its command line): the names in
// sys/class/tty/console/active, or where that file is missing, the enabled
// ones in proc/consoles. The name of the one the device file at path is,
// found by its device number (so any name or link that leads to it does);
// null where path is no character device or none of them. Opens no device.
const char* system_console_at(const char* path, const SystemFiles& system);

#endif
