// Windows's conventions: text lines end with CR LF, and the command line
// takes options as the Linux build does, "/?" among them, with each error on
// standard error as "morvante: " and the message.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include <atomic>

#include "exit_statuses.h"
#include "platform/tool_texts.h"
#include "version.h"

// Windows text ends each line with CR LF: clib's printf writes "\n" as both.
constexpr bool CONSOLE_CR_LF = true;

// A tool (TOOL_COMMAND, platform/os.h): an argument that begins with '-'
// and a letter, or "--" and a letter, is an option, up to a "--"; so is
// "/?", as Windows's own commands take it.
constexpr bool TOOL_COMMAND = true;
constexpr bool PLATFORM_SLASH_HELP = true;

// After a usage error's line.
constexpr const char* PLATFORM_USAGE_TEXT = TOOL_USAGE_TEXT;

// What a port argument may be, for the message about one that is none.
constexpr const char* PLATFORM_PORT_FORMS = "1 to 4, or a port name";

// --help, -h and /?, with no banner.
constexpr const char* PLATFORM_HELP_TEXT = TOOL_HELP_OPENING
    "PORT is 1 to 4 for COM1 to COM4, or the port's name as Device Manager\n"
    "shows it under \"Ports (COM & LPT)\", COM1 to COM255 in any case, or a\n"
    "device name written \\\\.\\NAME; 'morvante --list' shows the ports this\n"
    "system has. A port number is decimal digits alone.\n"
    "\n" TOOL_OPTION_RULES
    "\n"
    "  -l, --list      list the serial ports, what each one is, and exit\n"
    "  -h, --help, /?  show this text and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Exit status (%ERRORLEVEL% in a batch file, $LASTEXITCODE in PowerShell):\n" EXIT_STATUSES_WINDOWS
    "\n"
    "The banner and the success line go to standard output, every error to\n"
    "standard error. See README.txt for more, and \"Which port is mine\" there.\n";

constexpr const char* PLATFORM_VERSION_TEXT = TOOL_VERSION_TEXT;

// A flag break_handler sets, from the thread the system starts for a
// console event while the program's own thread reads it: an atomic, and a
// lock-free one, so that setting it can never wait on the reader.
using BreakFlag = std::atomic<bool>;
static_assert(BreakFlag::is_always_lock_free, "a console event must not wait on a lock");

#endif
