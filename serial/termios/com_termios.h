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

// com_list_ports, on the sysfs under sys_root and the device files under
// dev_root (the program gives "/sys" and "/dev"): each line names the port
// as /dev/NAME whatever dev_root is.
int list_serial_ports(const char* sys_root, const char* dev_root, void (*line)(const char* text));

#endif
