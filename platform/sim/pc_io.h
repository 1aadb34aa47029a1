// Port I/O and the interrupt flag on the simulated PC: calls into the
// machine model (platform/sim/sim_platform.cpp), which lets time pass and
// delivers interrupts after each.
#ifndef MORVANTE_PC_IO_H
#define MORVANTE_PC_IO_H

#include <stdint.h>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// A word of the BIOS's data area (segment 40h), and a store to one.
uint16_t bios_data_word(uint16_t offset);
void bios_data_word_set(uint16_t offset, uint16_t value);
void cpu_disable_interrupts();
void cpu_enable_interrupts();
void cpu_spin();
// Recorded for the port's IRQ entry, which the machine's vector binding
// runs (platform/sim/sim_platform.cpp).
void interrupt_pass_on(uint16_t segment, uint16_t offset, uint16_t port, uint8_t value, uint8_t eoi);

// A store to memory that the interrupt handler reads: on a real PC an
// interrupt can come at any instruction, so each one is a point where the
// machine lets time pass and delivers what is pending.
void shared_memory_stored();

// A ring position shared with the interrupt handler: a volatile 16-bit value
// whose every store is such a point.
class RingPosition {
public:
    RingPosition& operator=(uint16_t value) {
        value_ = value;
        shared_memory_stored();
        return *this;
    }
    operator uint16_t() const { return value_; }

private:
    volatile uint16_t value_;
};

#endif
