// The IRQ line a port shares with its partner (COM1 and COM3 on IRQ4, COM2
// and COM4 on IRQ3), where the partner's own driver (a mouse driver, say)
// may have unmasked it before the run. However the run ends, the 8259A's
// mask is left as the run found it; and where the line was unmasked, the
// partner's driver gets its UART's interrupts again once the run is over.
#include <string>
#include <vector>

#include "tests/host/run_fixture.h"

namespace {

// Where the partner port's driver sits, resident below the program.
constexpr sim::RealAddress PARTNER_DRIVER = {0x0070, 0x0240};

// The program's port and its partner on the same IRQ line.
constexpr int partner_of(int com_index) { return com_index ^ 2; }

enum class Ending { Sent, NoUart, Stuck, NotSending, Break, CriticalError };

struct SharedIrqCase {
    std::string name;
    int com_index;  // the program's port
    Ending ending;
    bool found_unmasked;
};

void PrintTo(const SharedIrqCase& c, std::ostream* os) { *os << c.name; }

class SharedIrq : public RunPc, public ::testing::WithParamInterface<SharedIrqCase> {
protected:
    // The partner's driver, as such a driver sets itself up: its handler on
    // the line's vector, its UART at 9600 8N1 with the received-data
    // interrupt on and OUT2 set. The handler takes every byte its UART
    // holds, then ends the interrupt at the 8259A.
    void install_partner_driver(int partner) {
        const uint16_t base = sim::COM_BASE[partner];
        pc.vectors.bind(PARTNER_DRIVER, [this, base](sim::Registers&) {
            while ((pc.io_read(base + sim::UART_IIR) & sim::IIR_ID_MASK) == sim::IIR_RDA)
                partner_received.push_back(pc.io_read(base + sim::UART_RBR));
            pc.io_write(sim::PIC_COMMAND, sim::PIC_EOI);
        });
        pc.vectors.set(com_vector(partner), PARTNER_DRIVER);
        sim::Uart& uart = pc.uart(partner);
        uart.write(sim::UART_LCR, sim::LCR_DLAB);
        uart.write(sim::UART_DLL, 12);
        uart.write(sim::UART_DLM, 0);
        uart.write(sim::UART_LCR, 0x03);
        uart.write(sim::UART_IER, sim::IER_RDA);
        uart.write(sim::UART_MCR, sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT2);
    }

    // Sets up how the run on com_index is to end; returns its status and
    // what it prints after the banner.
    std::pair<int, std::string> arrange(int com_index, Ending ending) {
        const std::string n = std::to_string(com_index + 1);
        const std::string irq = std::to_string(sim::COM_IRQ[com_index]);
        switch (ending) {
            case Ending::Sent: return {0, sent_line(com_index + 1)};
            case Ending::NoUart:
                pc.install_uart(com_index, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
                return {2, "\r\nNo serial port found at COM" + n + "\r\n"};
            case Ending::Stuck:
                pc.stick_port(sim::COM_BASE[com_index] + sim::UART_IIR, sim::IIR_THRE);
                return {2, "\r\nCOM" + n + " is stuck: its interrupt never clears\r\n"};
            case Ending::NotSending:
                pc.wire_uart_irq(com_index, sim::Machine::UART_NOT_WIRED);
                return {2, "\r\nCOM" + n + " is not sending: no interrupt on IRQ" + irq + "\r\n"};
            case Ending::Break:
                pc.at(300 * MS, [this] { pc.dos.type_ctrl_c(); });
                return {3, "\r\nInterrupted before packet 1 of 3: COM" + n + " closed\r\n"};
            case Ending::CriticalError:
                pc.dos.critical_error_at_write = 2;  // the success line fails; the run goes on
                return {0, ""};
        }
        return {};
    }

    std::vector<uint8_t> partner_received;
};

TEST_P(SharedIrq, TheMaskIsLeftAsFoundAndThePartnersDriverServedAgain) {
    const SharedIrqCase& c = GetParam();
    const int partner = partner_of(c.com_index);
    const uint8_t bit = com_irq_bit(c.com_index);
    install_partner_driver(partner);
    if (c.found_unmasked) pc.pic().write(sim::PIC_MASK, pc.pic().imr() & ~bit);
    const uint8_t imr = pc.pic().imr();
    const auto [status, text] = arrange(c.com_index, c.ending);

    EXPECT_EQ(pc.run({"MORVANTE", std::to_string(c.com_index + 1)}), status);

    EXPECT_EQ(pc.dos.console, BANNER + text);
    EXPECT_EQ(pc.pic().imr(), imr);
    EXPECT_EQ(pc.vector(com_vector(c.com_index)), PARTNER_DRIVER);
    if (c.ending != Ending::NoUart) {
        EXPECT_EQ(pc.uart(c.com_index).peek_ier(), 0x00);
        EXPECT_FALSE(pc.uart(c.com_index).peek_mcr() & sim::MCR_OUT2);
    }

    // The partner's device sends once the run is over: its driver gets each
    // byte where it had the line unmasked, and none where the BIOS's mask
    // still holds it off.
    const std::vector<uint8_t> mouse = {0x4D, 0x33, 0x0A};
    pc.run_for(20 * MS);
    for (size_t i = 0; i < mouse.size(); ++i)
        pc.uart(partner).send_from_far_end(mouse[i], pc.now_ns() + (i + 1) * 3 * MS);
    pc.run_for(20 * MS);
    EXPECT_EQ(partner_received, c.found_unmasked ? mouse : std::vector<uint8_t>{});
}

std::vector<SharedIrqCase> shared_irq_cases() {
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"Sent", Ending::Sent},   {"NoUart", Ending::NoUart},
                   {"Stuck", Ending::Stuck}, {"NotSending", Ending::NotSending},
                   {"Break", Ending::Break}, {"CriticalError", Ending::CriticalError}};
    std::vector<SharedIrqCase> out;
    for (int com_index = 0; com_index < 4; ++com_index)
        for (const auto& e : endings)
            for (bool unmasked : {false, true})
                out.push_back({"Com" + std::to_string(com_index + 1) + "WithCom" +
                                   std::to_string(partner_of(com_index) + 1) + "_" + e.name +
                                   (unmasked ? "_FoundUnmasked" : "_FoundMasked"),
                               com_index, e.ending, unmasked});
    return out;
}

INSTANTIATE_TEST_SUITE_P(PortsAndEndings, SharedIrq, ::testing::ValuesIn(shared_irq_cases()), CaseName());

}  // namespace
