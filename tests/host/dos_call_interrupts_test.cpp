// DOS's dispatcher runs with interrupts enabled, so an IRQ can come in the
// middle of the program's vector calls. Once the close has begun giving the
// port back, an IRQ on the port's line must reach neither the program nor
// the handler the vector goes back to: the close masks the IRQ before it
// gives the vector back.
#include <string>

#include "tests/host/run_fixture.h"

namespace {

struct PendingIrq {
    const char* name;
    int raised_by;  // the COM index of the UART that interrupts during the close's vector call
};

void PrintTo(const PendingIrq& p, std::ostream* os) { *os << p.name; }

class IrqDuringTheClose : public RunPc, public ::testing::WithParamInterface<PendingIrq> {};

TEST_P(IrqDuringTheClose, ReachesNeitherTheProgramNorTheEarlierHandler) {
    const PendingIrq& p = GetParam();
    sim::Uart& source = pc.uart(p.raised_by);
    if (p.raised_by != 0) {
        // A second port on the same IRQ line (COM3 shares IRQ 4 with COM1),
        // set up by its own driver: its received data interrupt on.
        source.write(sim::UART_IER, sim::IER_RDA);
        source.write(sim::UART_MCR, sim::MCR_OUT2);
    }
    int set_vector_0c_calls = 0;
    uint32_t isr_runs_at_close = 0;
    bool raised = false;
    pc.dos.during_call = [&](const sim::DosCall& call) {
        if (call.function != sim::DosFunction::SET_VECTOR || call.al != com_vector(0)) return;
        if (++set_vector_0c_calls != 2) return;  // the first hooks the port; the second is the close's
        // A byte from the far end finishes arriving right now.
        source.send_from_far_end(0x55, pc.now_ns());
        source.advance_to(pc.now_ns());
        isr_runs_at_close = pc.isr_runs;
        raised = true;
    };

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);
    pc.run_for(10 * MS);

    ASSERT_TRUE(raised);
    EXPECT_EQ(pc.isr_runs, isr_runs_at_close) << "com_isr entered after the close began";
    EXPECT_EQ(pc.system_interrupts[com_vector(0)], 0u) << "the earlier handler got the port's IRQ";
    EXPECT_EQ(line_values(0), PACKETS);
    expect_port_given_back(0);
}

INSTANTIATE_TEST_SUITE_P(Sources, IrqDuringTheClose,
                         ::testing::Values(PendingIrq{"ThePortItself", 0}, PendingIrq{"Com3OnTheSameLine", 2}),
                         [](const ::testing::TestParamInfo<PendingIrq>& info) { return std::string(info.param.name); });

}  // namespace
