// Linux's conventions: text lines end with LF, and the command line takes
// --help and --version, with the usage error of a Linux tool on standard
// error.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include "exit_statuses.h"
#include "version.h"

// Linux text ends each line with LF alone: clib's printf writes "\n" as it
// stands.
constexpr bool CONSOLE_CR_LF = false;

// An argument that begins with '-' and a letter, or "--" and a letter, is
// an option.
constexpr bool PLATFORM_OPTIONS = true;

// After the banner, for an unknown option, a wrong argument count or no
// number.
constexpr const char* PLATFORM_USAGE_TEXT =
    "usage: morvante PORT\n"
    "Try 'morvante --help' for more information.\n";

// --help and -h, with no banner.
constexpr const char* PLATFORM_HELP_TEXT =
    "usage: morvante PORT\n"
    "       morvante --help | --version\n"
    "\n"
    "Sends the three command packets (18 bytes) to the device on a serial port,\n"
    "at 9600 baud, 8 data bits, no parity, 1 stop bit, with pauses of 50 and\n"
    "520 ms between them; a run takes about one and a half seconds. Nothing is\n"
    "read back.\n"
    "\n"
    "PORT is 1 to 4 for /dev/ttyS0 to /dev/ttyS3, or the path of a serial\n"
    "device beginning with '/', such as /dev/ttyUSB0 or a name in\n"
    "/dev/serial/by-id/. A second argument is accepted and ignored.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status:\n" EXIT_STATUSES_LINUX
    "\n"
    "Messages other than the banner and the success line go to standard error.\n"
    "See morvante(1) for more.\n";

// --version, with no banner.
constexpr const char* PLATFORM_VERSION_TEXT = "morvante " MORVANTE_VERSION "\n";

#endif
