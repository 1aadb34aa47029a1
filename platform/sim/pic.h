// A simulated master 8259A as the PC BIOS leaves it: edge-triggered,
// vectors 8 to 15, fully nested priority (IRQ0 highest).
#ifndef MORVANTE_SIM_PIC_H
#define MORVANTE_SIM_PIC_H

#include <stdint.h>

namespace sim {

class Pic {
public:
    explicit Pic(uint8_t imr = 0xB8) : imr_(imr) {}

    // Port 0x20 (command / IRR or ISR by OCW3) and 0x21 (mask).
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    // The level on IRQ n. A rising edge sets the request latch, which stays
    // set until the request is acknowledged, whatever the line does next.
    void set_line(int irq, bool level);

    // The IRQ the processor would be interrupted for now (requested,
    // unmasked, and of higher priority than any in service), or -1.
    int deliverable() const;

    // The processor's acknowledge: the request moves to in service; returns
    // the vector (8 + IRQ).
    uint8_t acknowledge(int irq);

    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    // Commands this model does not know (the program should send none).
    int unknown_commands() const { return unknown_commands_; }

private:
    uint8_t imr_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t lines_ = 0;
    bool read_isr_ = false;
    int unknown_commands_ = 0;
};

}  // namespace sim

#endif
