// The platform seam: everything the program needs of the machine and of DOS.
//
// The same app/, serial/ and clib/ sources build against one of three
// providers, chosen by the include path and the link line:
//   platform/dos/    the real PC under MS-DOS (port I/O, CLI/STI, INT 21h)
//   platform/sim/    a simulated PC on the host, for tests
//   platform/linux/  Linux, with the termios driver in place of the UART
//                    driver: only the console, exit, break handler and pause
// Port access and the interrupt flag come from "platform_io.h", which each
// provider supplies: inline instructions on the real PC, calls into the
// machine model on the host, none on Linux. It also says how the console
// ends a line of text (CONSOLE_CR_LF).
#ifndef MORVANTE_PLATFORM_H
#define MORVANTE_PLATFORM_H

#include <stdint.h>

#include "platform_io.h"

// A real-mode address: segment and offset.
struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};

inline bool operator==(FarAddress a, FarAddress b) {
    return a.segment == b.segment && a.offset == b.offset;
}

// Keeps the compiler from caching or moving memory accesses across this
// point. The interrupt handler shares the rings with ordinary code, and the
// order "byte in its slot, then position" must reach memory as written.
inline void compiler_barrier() { asm volatile("" ::: "memory"); }

// INT 21h function 35h: the handler address held by an interrupt vector.
FarAddress dos_get_vector(uint8_t vector);

// INT 21h function 25h: make a vector lead to a handler.
void dos_set_vector(uint8_t vector, FarAddress handler);

// The address a hardware vector must hold for an interrupt to run com_isr
// (on the real PC: the assembly entry that sets up segments and a stack).
FarAddress com_isr_entry_address();

// While installed, a Ctrl-C or Ctrl-Break (on DOS through INT 23h; on
// Linux SIGINT, SIGTERM and SIGHUP) runs break_handler() instead of the
// system's own break handling, and the program goes on where it was
// interrupted. Removing it puts back what was there before.
void break_handler_install();
void break_handler_remove();

// Provided by the front end: what a Ctrl-C or Ctrl-Break does while the
// program's own break handler is installed. It may run inside a DOS call
// or a signal handler, so it only records the break and returns; the
// program acts on it at its next step.
extern "C" void break_handler();

// While installed, a critical error in a DOS call (a device that fails,
// such as a printer off line behind redirected output: INT 24h) is
// answered Fail on DOS 3 and later, Ignore on DOS 2, so the call returns
// and the program goes on; DOS never ends it with the port hooked. On
// Linux a write to a closed pipe is no more fatal than that (SIGPIPE
// ignored). Removing it puts back what was there before.
void critical_error_handler_install();
void critical_error_handler_remove();

// Writes bytes to standard output (INT 21h function 40h, handle 1) and
// returns when DOS has taken them. No translation is done here.
void dos_write_stdout(const char* bytes, uint16_t length);

// Writes the text of an error or interruption message where the platform
// puts such messages, as dos_write_stdout does: on DOS standard output as
// well (handle 1, which a batch file's "> FILE" redirects along with the
// rest), on the simulated PC the same console, on Linux standard error.
void dos_write_errors(const char* bytes, uint16_t length);

// Ends the program with an exit status (INT 21h function 4Ch).
[[noreturn]] void dos_exit(uint8_t status);

#endif
