// A simulated master 8259A as the PC BIOS leaves it: edge-triggered,
// vectors 8 to 15, fully nested priority (IRQ0 highest).
//
// A rising edge on an IR input sets its request bit whether or not the IRQ
// is masked. What becomes of that request when the line falls again before
// the acknowledge differs: the datasheet's 8259A needs the input held high
// until the acknowledge and withdraws a request whose line has fallen,
// while a latch that keeps the edge whatever the line does next is what
// some emulated PCs give. The model offers both (PicRequests).
#ifndef MORVANTE_SIM_PIC_H
#define MORVANTE_SIM_PIC_H

#include <stdint.h>

namespace sim {

// The 8259A's ports and commands as its datasheet gives them, at the
// addresses the PC gives the master: the model's own copy, written from the
// datasheet, never the program's (hardware/pic_8259a.h).
enum : uint16_t {
    PIC_COMMAND = 0x20,  // A0 = 0: ICWs, OCW2, OCW3; IRR or ISR read
    PIC_MASK = 0x21,     // A0 = 1: OCW1, the interrupt mask register
};

// OCW2 and OCW3, told apart by bits 3-4 (00 for OCW2, 01 for OCW3).
enum : uint8_t {
    PIC_OCW_KIND_MASK = 0x18,
    PIC_OCW2 = 0x00,
    PIC_OCW3 = 0x08,
    // OCW2: R, SL and EOI in bits 7-5, the level in bits 2-0.
    PIC_OCW2_COMMAND_MASK = 0xE0,
    PIC_OCW2_LEVEL_MASK = 0x07,
    PIC_EOI = 0x20,           // non-specific end of interrupt
    PIC_SPECIFIC_EOI = 0x60,  // end of interrupt for the level given
    // OCW3: RR and RIS in bits 1-0 pick what a read of port 20h gives.
    PIC_READ_IRR = 0x0A,
    PIC_READ_ISR = 0x0B,
};

// The vector the PC BIOS programs for the master's IRQ 0 (ICW2).
constexpr uint8_t PIC_VECTOR_BASE = 0x08;

// What a request waiting for the acknowledge does when its line falls.
enum class PicRequests {
    KeptUntilAcknowledged,   // the edge stays latched
    WithdrawnWhenLineFalls,  // as the datasheet has it: the input must stay high
};

class Pic {
public:
    explicit Pic(uint8_t imr = 0xB8, PicRequests requests = PicRequests::KeptUntilAcknowledged)
        : imr_(imr), requests_(requests) {}

    // Port 0x20 (command / IRR or ISR by OCW3) and 0x21 (mask).
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    // The level on IRQ n. A rising edge sets the request bit; a falling one
    // withdraws a request not yet acknowledged where PicRequests says so.
    void set_line(int irq, bool level);
    // The level on IRQ n as it stands when the BIOS initialises the chip
    // (ICW1 resets the edge sense): no request, only the level remembered,
    // so that the next request needs a rising edge.
    void initialise_line(int irq, bool level);
    void set_requests(PicRequests requests) { requests_ = requests; }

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
    PicRequests requests_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t lines_ = 0;
    bool read_isr_ = false;
    int unknown_commands_ = 0;
};

}  // namespace sim

#endif
