// Linux's conventions: text lines end with LF, and the command line is a
// Linux tool's: options, and each error on standard error as "morvante: "
// and the message.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include <signal.h>

#include "exit_statuses.h"
#include "platform/tool_texts.h"
#include "version.h"

// Linux text ends each line with LF alone: clib's printf writes "\n" as it
// stands.
constexpr bool CONSOLE_CR_LF = false;

// A tool (TOOL_COMMAND, platform/os.h): an argument that begins with '-'
// and a letter, or "--" and a letter, is an option, up to a "--".
constexpr bool TOOL_COMMAND = true;
// "/?" is a path here, not a request for help.
constexpr bool PLATFORM_SLASH_HELP = false;

// After a usage error's line.
constexpr const char* PLATFORM_USAGE_TEXT = TOOL_USAGE_TEXT;

// What a port argument may be, for the message about one that is none.
constexpr const char* PLATFORM_PORT_FORMS = "1 to 4, or a device path";

// --help and -h, with no banner.
constexpr const char* PLATFORM_HELP_TEXT = TOOL_HELP_OPENING
    "PORT is 1 to 4, or COM1 to COM4 in any case, for /dev/ttyS0 to\n"
    "/dev/ttyS3, or the path of a serial device beginning with '/', such as\n"
    "/dev/ttyUSB0 or a name in /dev/serial/by-id/; 'morvante --list' shows\n"
    "the ports this system has. A port number is decimal digits alone.\n"
    "\n" TOOL_OPTION_RULES
    "\n"
    "  -l, --list     list the serial ports, what each one is, and exit\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status:\n" EXIT_STATUSES_LINUX
    "\n"
    "The banner and the success line go to standard output, every error to\n"
    "standard error. A port refused for want of permission is explained there\n"
    "with the group that may open it (often dialout) and how to join it.\n"
    "See morvante(1) for more, and WHICH PORT IS MINE there.\n";

constexpr const char* PLATFORM_VERSION_TEXT = TOOL_VERSION_TEXT;

// A flag break_handler sets, from a signal handler: the type the language
// defines for an object a handler writes and the program then reads.
using BreakFlag = volatile sig_atomic_t;

#endif
