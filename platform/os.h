// The OS seam: what the program needs of the system it runs under. Every
// build links one provider of these functions:
//   platform/dos/    MS-DOS on the PC (INT 21h), with platform/pc/
//   platform/sim/    the simulated PC of the host tests, with platform/pc/
//   platform/linux/  Linux system calls
//   platform/win32/  the Win32 API
// The provider's "conventions.h", found on the same include path, gives the
// system's facts and no more: how its console ends lines, what its command
// line takes (a tool's: whether "/?" asks for help, and the forms of a
// port, its exit statuses and its manual as --help names them) and the type
// of a flag that break_handler sets (BreakFlag). Its TOOL_COMMAND says which
// command the build is: a Linux or Windows tool takes options
// (app/options.cpp), writes each error as "morvante: " and the message on
// standard error, and its banner only once the port is open; the DOS command
// writes every message to standard output, the banner first in every
// outcome. The program tests it with if constexpr alone, so that each build
// compiles its own command's texts (app/texts.h) and calls and no other.
#ifndef MORVANTE_PLATFORM_OS_H
#define MORVANTE_PLATFORM_OS_H

#include <stdint.h>

#include "conventions.h"

// Provided by the program: its one entry point, which every start-up calls
// with the arguments as the system gives them (argv[0] the program's name,
// argv[argc] null). It never returns: every path ends in program_exit.
[[noreturn]] void program_main(int argc, char** argv);

// Writes bytes to standard output and returns when the system has taken
// them. No translation is done here (clib's printf makes the line ends).
// A failed or short write is not reported here (see console_write_error).
void console_write(const char* bytes, uint16_t length);

// The same for the text of an error or interruption message, where the
// platform puts such messages: standard error on Linux and Windows; on DOS
// standard output, as every message (a batch file's "> FILE" takes them
// all), and the console on the simulated PC.
void error_write(const char* bytes, uint16_t length);

// The system's reason for the first console_write that failed or was cut
// short since the start, or null while none has: for a text the user asked
// for (a tool's --help) a failed write is an error of its own. DOS and the
// simulated PC keep no such reason and always give null: the DOS command
// reports no failed write, as DOS's own commands do not.
const char* console_write_error();

// Ends the program with an exit status. All output has been written.
[[noreturn]] void program_exit(uint8_t status);

// Waits ms milliseconds, never less, without calling DOS and with the
// processor's interrupts left enabled, so that the UART's interrupt handler
// goes on sending. A break does not shorten it (on DOS it may record one:
// below).
void pause_ms(uint16_t ms);

// A timeline of pauses that all count from one moment: timeline_start marks
// it (now), and pause_until waits, as pause_ms does, until offset_ms after
// it, never less unless a break ends it. Offsets come in increasing order.
// Where the work since the previous pause took longer, the calls on Linux
// and Windows (a slow driver, a busy system) cost nothing on the timeline:
// pause_until waits only for what is left, or returns at once when the
// moment has passed, and the later offsets still count from the start. On
// DOS, where the work between pauses takes microseconds, pause_until waits
// the time from the previous offset (0 after timeline_start) to this one.
//
// A break ends pause_until early, where pause_ms runs on (for the wait that
// lets what is queued go out once the program acts on a break). While the
// break handler is installed, a break that comes during pause_until ends it
// within a few milliseconds, once break_handler() has run for it; one that
// came before the call (since the handler was installed) ends it at once.
// Nothing else shortens a pause: no other signal or event, no key but the
// break's. On DOS, whose own break checks are made in DOS calls, every
// pause looks for a break itself as it waits, and the looking neither
// shortens nor stretches it: Ctrl-Break through INT 1Bh, and Ctrl-C at the
// head of the BIOS's keyboard buffer, which it takes out; break_handler()
// runs for each.
void timeline_start();
void pause_until(uint16_t offset_ms);

// For the pauses' timing on a busy machine: where the system allows it, the
// program runs ahead of ordinary programs from here to its exit (on Linux the
// lowest real-time priority, SCHED_FIFO, with its memory locked; on Windows
// the high priority class, never the real-time one). Where it is not
// allowed, and on DOS, which runs nothing else, nothing changes and nothing
// is said. Never changes the priority of any other process.
void run_priority_raise();

// While installed, a Ctrl-C or Ctrl-Break (on DOS INT 23h, and INT 1Bh and
// the keyboard buffer during a pause; on Linux SIGINT, SIGTERM and SIGHUP;
// on Windows the console's control events) runs break_handler() instead of
// the system's own break handling, and the program goes on where it was
// interrupted. Removing it puts back what was there before; once removed,
// removing it again does nothing. On DOS, which takes back only INT 22h to
// 24h when a program ends, program_exit removes it too, so that INT 1Bh is
// given back on every ending.
void break_handler_install();
void break_handler_remove();

// Provided by the program: what a break does while the program's handler is
// installed. It may run inside a DOS call, a signal handler, a pause or a
// thread the system starts, so it only records the break, in a BreakFlag,
// and returns; the program acts on it at its next step.
extern "C" void break_handler();

// While installed, a failing device behind the console (a printer off line
// behind redirected output: INT 24h on DOS; a closed pipe on Linux; the
// system's error box on Windows) fails that write instead of ending or
// stopping the program, and the run goes on to its close. Removing it puts
// back what was there before.
void critical_error_handler_install();
void critical_error_handler_remove();

#endif
