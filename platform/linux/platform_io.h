// Linux has no port I/O or interrupt flag for the program: the termios
// driver reaches the port through the kernel. What remains is the console's
// line ends.
#ifndef MORVANTE_PLATFORM_IO_H
#define MORVANTE_PLATFORM_IO_H

// Linux text ends each line with LF alone: clib's printf writes "\n" as it
// stands.
constexpr bool CONSOLE_CR_LF = false;

#endif
