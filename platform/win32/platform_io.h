// Windows has no port I/O or interrupt flag for the program: the Win32
// driver reaches the port through the system. What remains is the console's
// line ends.
#ifndef MORVANTE_PLATFORM_IO_H
#define MORVANTE_PLATFORM_IO_H

// Windows text ends each line with CR LF: clib's printf writes "\n" as both.
constexpr bool CONSOLE_CR_LF = true;

#endif
