#include "sim/pic.h"

#include <cassert>

namespace sim {

uint8_t Pic::read(uint16_t port) {
    if (port == PIC_MASK) return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic::write(uint16_t port, uint8_t value) {
    if (port == PIC_MASK) {
        imr_ = value;
        return;
    }
    const bool ocw2 = (value & PIC_OCW_KIND_MASK) == PIC_OCW2;
    if (ocw2 && (value & PIC_OCW2_COMMAND_MASK) == PIC_EOI) {
        // Non-specific EOI: the highest-priority bit in service is done.
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                isr_ &= static_cast<uint8_t>(~(1u << irq));
                break;
            }
        }
    } else if (ocw2 && (value & PIC_OCW2_COMMAND_MASK) == PIC_SPECIFIC_EOI) {
        isr_ &= static_cast<uint8_t>(~(1u << (value & PIC_OCW2_LEVEL_MASK)));
    } else if (value == PIC_READ_IRR || value == PIC_READ_ISR) {
        read_isr_ = value == PIC_READ_ISR;  // OCW3: which register port 0x20 reads
    } else {
        ++unknown_commands_;
    }
}

void Pic::set_line(int irq, bool level) {
    assert(irq >= 0 && irq < 8);
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (level && !(lines_ & bit)) irr_ |= bit;
    if (!level && requests_ == PicRequests::WithdrawnWhenLineFalls) irr_ &= static_cast<uint8_t>(~bit);
    lines_ = level ? (lines_ | bit) : (lines_ & static_cast<uint8_t>(~bit));
}

void Pic::initialise_line(int irq, bool level) {
    assert(irq >= 0 && irq < 8);
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    lines_ = level ? (lines_ | bit) : (lines_ & static_cast<uint8_t>(~bit));
}

int Pic::deliverable() const {
    for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (isr_ & bit) return -1;  // this or a higher priority is in service
        if ((irr_ & bit) && !(imr_ & bit)) return irq;
    }
    return -1;
}

uint8_t Pic::acknowledge(int irq) {
    assert(irq == deliverable());
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    return static_cast<uint8_t>(PIC_VECTOR_BASE + irq);
}

}  // namespace sim
