// The simulated 8259A on its own: edge-triggered requests, priority and the
// in-service register, as the BIOS leaves the master.
#include <gtest/gtest.h>

#include "sim/pic.h"

namespace {

constexpr uint8_t ALL_UNMASKED = 0x00;

class SimPic : public ::testing::Test {
protected:
    SimPic() : pic(ALL_UNMASKED) {}

    // The acknowledge the processor gives when it takes an interrupt.
    uint8_t take() {
        const int irq = pic.deliverable();
        EXPECT_GE(irq, 0);
        return irq < 0 ? 0 : pic.acknowledge(irq);
    }
    uint8_t read_isr() {
        pic.write(sim::PIC_COMMAND, sim::PIC_READ_ISR);
        return pic.read(sim::PIC_COMMAND);
    }

    sim::Pic pic;
};

TEST_F(SimPic, ALineHeldHighRequestsOnceAndAgainOnlyAfterFallingAndRising) {
    pic.set_line(4, true);
    pic.set_line(4, true);  // still high: no new edge
    EXPECT_EQ(pic.irr(), 0x10);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 4);
    EXPECT_EQ(pic.irr(), 0x00);

    // Held high through the acknowledge and the end of interrupt.
    pic.set_line(4, true);
    pic.write(sim::PIC_COMMAND, sim::PIC_EOI);
    pic.set_line(4, true);
    EXPECT_EQ(pic.irr(), 0x00);
    EXPECT_EQ(pic.deliverable(), -1);

    pic.set_line(4, false);
    EXPECT_EQ(pic.deliverable(), -1);
    pic.set_line(4, true);
    EXPECT_EQ(pic.irr(), 0x10);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 4);
}

TEST_F(SimPic, ALowerPriorityRequestWaitsWhileAHigherOneIsInService) {
    pic.set_line(0, true);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 0);
    pic.set_line(4, true);
    EXPECT_EQ(pic.deliverable(), -1);
    pic.write(sim::PIC_COMMAND, sim::PIC_EOI);
    EXPECT_EQ(pic.deliverable(), 4);
}

TEST_F(SimPic, NonSpecificEoiEndsTheHighestPriorityLevelInService) {
    // IRQ0 (the timer) interrupts IRQ4's handler before it has sent its EOI.
    pic.set_line(4, true);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 4);
    pic.set_line(0, true);
    EXPECT_EQ(pic.deliverable(), 0);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 0);
    EXPECT_EQ(read_isr(), 0x11);

    pic.write(sim::PIC_COMMAND, sim::PIC_EOI);  // the timer handler's
    EXPECT_EQ(read_isr(), 0x10);
    pic.write(sim::PIC_COMMAND, sim::PIC_EOI);  // IRQ4's
    EXPECT_EQ(read_isr(), 0x00);
    EXPECT_EQ(pic.unknown_commands(), 0);
}

// A rising edge while the IRQ is masked is requested all the same; what the
// request does when the line falls before the acknowledge is the chip's.
TEST_F(SimPic, AnEdgeWhileMaskedWaitsAndAFallingLineWithdrawsItOnlyWhereTheChipDoes) {
    for (const auto requests : {sim::PicRequests::KeptUntilAcknowledged, sim::PicRequests::WithdrawnWhenLineFalls}) {
        sim::Pic chip(0x10, requests);
        chip.set_line(4, true);
        EXPECT_EQ(chip.irr(), 0x10);
        EXPECT_EQ(chip.deliverable(), -1);
        chip.set_line(4, false);
        const bool kept = requests == sim::PicRequests::KeptUntilAcknowledged;
        EXPECT_EQ(chip.irr(), kept ? 0x10 : 0x00);
        chip.write(sim::PIC_MASK, 0x00);
        EXPECT_EQ(chip.deliverable(), kept ? 4 : -1);
    }
}

TEST_F(SimPic, ALineFoundHighAtInitialisationNeedsARisingEdgeToRequest) {
    pic.initialise_line(3, true);
    EXPECT_EQ(pic.irr(), 0x00);
    pic.set_line(3, true);
    EXPECT_EQ(pic.irr(), 0x00);
    pic.set_line(3, false);
    pic.set_line(3, true);
    EXPECT_EQ(pic.irr(), 0x08);
}

TEST_F(SimPic, SpecificEoiEndsItsOwnLevelAndNothingElse) {
    pic.set_line(4, true);
    EXPECT_EQ(take(), sim::PIC_VECTOR_BASE + 4);
    pic.write(sim::PIC_COMMAND, sim::PIC_SPECIFIC_EOI | 3);  // a level not in service: nothing
    EXPECT_EQ(read_isr(), 0x10);
    pic.write(sim::PIC_COMMAND, sim::PIC_SPECIFIC_EOI | 4);
    EXPECT_EQ(read_isr(), 0x00);
    pic.write(sim::PIC_COMMAND, sim::PIC_SPECIFIC_EOI | 4);  // again: still nothing in service
    EXPECT_EQ(read_isr(), 0x00);
}

}  // namespace
