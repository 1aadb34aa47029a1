// Linux's conventions: text lines end with LF, and the command line is a
// Linux tool's: options, and each error on standard error as "morvante: "
// and the message.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include <signal.h>

#include "exit_statuses.h"

// Linux text ends each line with LF alone: clib's printf writes "\n" as it
// stands.
constexpr bool CONSOLE_CR_LF = false;

// A tool (TOOL_COMMAND, platform/os.h): an argument that begins with '-'
// and a letter, or "--" and a letter, is an option, up to a "--".
constexpr bool TOOL_COMMAND = true;
// "/?" is a path here, not a request for help.
constexpr bool PLATFORM_SLASH_HELP = false;

// What a port argument may be: in short, for the message about one that is
// none, and in full, for --help.
constexpr const char* PLATFORM_PORT_FORMS = "1 to 4, or a device path";
constexpr const char* PLATFORM_PORT_HELP =
    "PORT is 1 to 4, or COM1 to COM4 in any case, for /dev/ttyS0 to\n"
    "/dev/ttyS3, or the path of a serial device beginning with '/', such as\n"
    "/dev/ttyUSB0 or a name in /dev/serial/by-id/; 'morvante --list' shows\n"
    "the ports this system has.";

// For --help: the exit statuses, what else the texts tell, and where a user
// reads on.
constexpr const char* PLATFORM_STATUS_HELP = "Exit status:\n" EXIT_STATUSES_LINUX;
constexpr const char* PLATFORM_HELP_END =
    "A port refused for want of permission is explained there\n"
    "with the group that may open it (often dialout) and how to join it.\n"
    "See morvante(1) for more, and WHICH PORT IS MINE there.\n";

// A flag break_handler sets, from a signal handler: the type the language
// defines for an object a handler writes and the program then reads.
using BreakFlag = volatile sig_atomic_t;

#endif
