// Windows's conventions: text lines end with CR LF, and the command line
// takes options as the Linux build does, "/?" among them, with each error on
// standard error as "morvante: " and the message.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

#include <atomic>

#include "exit_statuses.h"

// Windows text ends each line with CR LF: clib's printf writes "\n" as both.
constexpr bool CONSOLE_CR_LF = true;

// A tool (TOOL_COMMAND, platform/os.h): an argument that begins with '-'
// and a letter, or "--" and a letter, is an option, up to a "--"; so is
// "/?", as Windows's own commands take it.
constexpr bool TOOL_COMMAND = true;
constexpr bool PLATFORM_SLASH_HELP = true;

// What a port argument may be: in short, for the message about one that is
// none, and in full, for --help.
constexpr const char* PLATFORM_PORT_FORMS = "1 to 4, or a port name";
constexpr const char* PLATFORM_PORT_HELP =
    "PORT is 1 to 4 for COM1 to COM4, or the port's name as Device Manager\n"
    "shows it under \"Ports (COM & LPT)\", COM1 to COM255 in any case, or a\n"
    "device name written \\\\.\\NAME; 'morvante --list' shows the ports this\n"
    "system has.";

// For --help: the exit statuses as a batch file and PowerShell read them,
// and where a user reads on.
constexpr const char* PLATFORM_STATUS_HELP =
    "Exit status (%ERRORLEVEL% in a batch file, $LASTEXITCODE in PowerShell):\n" EXIT_STATUSES_WINDOWS;
constexpr const char* PLATFORM_HELP_END = "See README.txt for more, and \"Which port is mine\" there.\n";

// A flag break_handler sets, from the thread the system starts for a
// console event while the program's own thread reads it: an atomic, and a
// lock-free one, so that setting it can never wait on the reader.
using BreakFlag = std::atomic<bool>;
static_assert(BreakFlag::is_always_lock_free, "a console event must not wait on a lock");

#endif
