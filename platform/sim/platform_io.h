// Port I/O and the interrupt flag on the simulated PC: calls into the
// machine model, which lets time pass and delivers interrupts after each.
// The console's line ends are those of DOS.
#ifndef MORVANTE_PLATFORM_IO_H
#define MORVANTE_PLATFORM_IO_H

#include <stdint.h>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void cpu_disable_interrupts();
void cpu_enable_interrupts();
void cpu_spin();

// DOS text ends each line with CR LF: clib's printf writes every "\n" so.
constexpr bool CONSOLE_CR_LF = true;

#endif
