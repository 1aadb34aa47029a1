// The port's IRQ as each run finds it and leaves it for the next: masked as
// the BIOS leaves it, or unmasked where a driver of the partner port on the
// same line (COM1 and COM3 share IRQ4, COM2 and COM4 IRQ3) holds it, or
// where some tool cleared the bit with only the BIOS's handler behind it.
// The handler found on the vector may end its interrupts at the 8259A or,
// as some BIOSes' defaults do, leave them in service. However a run ends,
// the next one finds the port as the first did: nothing of the run's own in
// service or requested at the 8259A, the mask bit and the vector as found,
// and the partner's driver served during the run and after it.
#include <string>
#include <vector>

#include "tests/host/run_fixture.h"

namespace {

// Where the partner port's driver sits, resident below the program.
constexpr sim::RealAddress PARTNER_DRIVER = {0x0070, 0x0240};

// The program's port and its partner on the same IRQ line.
constexpr int partner_of(int com_index) { return com_index ^ 2; }

enum class Ending { Sent, NoUart, Stuck, NotSending, Break, CriticalError };

// What holds the port's vector and IRQ when the program starts.
enum class Found {
    MaskedBiosEoi,      // the BIOS's handler, which ends the interrupt
    MaskedBiosNoEoi,    // the BIOS's default, a bare IRET
    UnmaskedBiosNoEoi,  // the bit cleared with nothing but that default behind it
    UnmaskedDriver,     // the partner's driver, which ends its interrupts
};

bool found_unmasked(Found f) { return f != Found::MaskedBiosEoi && f != Found::MaskedBiosNoEoi; }
bool partner_driver(Found f) { return f == Found::UnmaskedDriver; }

class SharedIrqPc : public RunPc {
protected:
    // The partner's driver, as such a driver sets itself up: its handler on
    // the line's vector, its UART at 9600 8N1 with the received-data
    // interrupt on and OUT2 set. The handler looks at its own UART, as a
    // handler on a shared line must, takes every byte it holds, then ends
    // the interrupt at the 8259A.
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

    void set_up(int com_index, Found found) {
        pc.system_irq_handler[sim::COM_IRQ[com_index]] = found == Found::MaskedBiosEoi
                                                             ? sim::Machine::SystemIrqHandler::SendsEoi
                                                             : sim::Machine::SystemIrqHandler::SendsNoEoi;
        if (partner_driver(found)) install_partner_driver(partner_of(com_index));
        if (found_unmasked(found)) pc.pic().write(sim::PIC_MASK, pc.pic().imr() & ~com_irq_bit(com_index));
    }

    // The partner's device sends bytes, one every gap from first on.
    std::vector<uint8_t> partner_sends(int partner, uint64_t first, uint64_t gap, size_t count) {
        std::vector<uint8_t> sent;
        for (size_t i = 0; i < count; ++i) {
            sent.push_back(static_cast<uint8_t>(0x40 + i % 64));
            pc.uart(partner).send_from_far_end(sent.back(), first + i * gap);
        }
        return sent;
    }

    std::vector<uint8_t> partner_received;
};

// --- run after run, every ending ---------------------------------------------

struct RunAfterRunCase {
    std::string name;
    int com_index;  // the program's port
    Ending ending;
    Found found;
    bool pulled_up;  // the board's idle IRQ lines float high
    sim::PicRequests requests;
};

void PrintTo(const RunAfterRunCase& c, std::ostream* os) { *os << c.name; }

class RunAfterRun : public SharedIrqPc, public ::testing::WithParamInterface<RunAfterRunCase> {
protected:
    // Sets up how the next run on com_index is to end (the machine's faults
    // stay for every run); returns its status and what it prints after the
    // banner.
    std::pair<int, std::string> arrange(int com_index, Ending ending, bool first_run) {
        const std::string n = std::to_string(com_index + 1);
        const std::string irq = std::to_string(sim::COM_IRQ[com_index]);
        switch (ending) {
            case Ending::Sent: return {0, sent_line(com_index + 1)};
            case Ending::NoUart:
                if (first_run) pc.install_uart(com_index, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
                return {2, "\r\nNo serial port found at COM" + n + "\r\n"};
            case Ending::Stuck:
                pc.stick_port(sim::COM_BASE[com_index] + sim::UART_IIR, sim::IIR_THRE);
                return {2, "\r\nCOM" + n + " is stuck: its interrupt never clears\r\n"};
            case Ending::NotSending:
                pc.wire_uart_irq(com_index, sim::Machine::UART_NOT_WIRED);
                return {2, "\r\nCOM" + n + " is not sending: no interrupt on IRQ" + irq + "\r\n"};
            case Ending::Break:
                // In the pause after packet 1.
                pc.at(pc.now_ns() + 425 * MS, [this] { pc.dos.type_ctrl_c(); });
                return {3, "\r\nInterrupted after packet 1 of 3: COM" + n + " closed\r\n"};
            case Ending::CriticalError:
                // The success line fails; the run goes on.
                pc.dos.critical_error_at_write = pc.dos.console_writes + 2;
                return {0, ""};
        }
        return {};
    }
};

TEST_P(RunAfterRun, EachRunFindsThePortAsTheFirstDidAndThePartnerIsServedAfter) {
    const RunAfterRunCase& c = GetParam();
    const int partner = partner_of(c.com_index);
    const uint8_t bit = com_irq_bit(c.com_index);
    pc.set_idle_irq_lines_high(c.pulled_up);
    pc.pic().set_requests(c.requests);
    set_up(c.com_index, c.found);
    const uint8_t imr = pc.pic().imr();
    const sim::RealAddress vector = pc.vector(com_vector(c.com_index));
    const uint8_t requested = pc.pic().irr() & bit;
    ASSERT_EQ(pc.pic().isr(), 0x00);

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto [status, text] = arrange(c.com_index, c.ending, run == 1);
        const size_t console_before = pc.dos.console.size();
        const size_t line_before = pc.uart(c.com_index).sent().size();

        EXPECT_EQ(run_program({"MORVANTE", std::to_string(c.com_index + 1)}), status);
        pc.run_for(20 * MS);

        EXPECT_EQ(pc.dos.console.substr(console_before), BANNER + text);
        const size_t line_bytes = pc.uart(c.com_index).sent().size() - line_before;
        const bool sends = c.ending == Ending::Sent || c.ending == Ending::CriticalError;
        EXPECT_EQ(line_bytes, sends ? PACKETS.size() : c.ending == Ending::Break ? 6u : 0u);
        EXPECT_EQ(pc.pic().isr(), 0x00) << "an IRQ left in service";
        EXPECT_EQ(pc.pic().irr() & bit, requested) << "a request of the run's own left waiting";
        EXPECT_EQ(pc.pic().imr(), imr);
        EXPECT_EQ(pc.vector(com_vector(c.com_index)), vector);
        if (c.ending != Ending::NoUart) {
            EXPECT_EQ(pc.uart(c.com_index).peek_ier(), 0x00);
            EXPECT_FALSE(pc.uart(c.com_index).peek_mcr() & sim::MCR_OUT2);
        }
    }

    // The partner's device sends once the runs are over: where a driver of
    // its own holds the line, that driver gets each byte.
    if (partner_driver(c.found)) {
        const std::vector<uint8_t> mouse = partner_sends(partner, pc.now_ns() + 3 * MS, 3 * MS, 3);
        pc.run_for(20 * MS);
        EXPECT_EQ(partner_received, mouse);
    }
}

std::vector<RunAfterRunCase> run_after_run_cases() {
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"Sent", Ending::Sent},   {"NoUart", Ending::NoUart},
                   {"Stuck", Ending::Stuck}, {"NotSending", Ending::NotSending},
                   {"Break", Ending::Break}, {"CriticalError", Ending::CriticalError}};
    const struct {
        const char* name;
        Found found;
    } founds[] = {{"MaskedBiosEoi", Found::MaskedBiosEoi},
                  {"MaskedBiosNoEoi", Found::MaskedBiosNoEoi},
                  {"UnmaskedBiosNoEoi", Found::UnmaskedBiosNoEoi},
                  {"UnmaskedDriver", Found::UnmaskedDriver}};
    std::vector<RunAfterRunCase> out;
    // Every ending under every kind of earlier handler, on a board whose IRQ
    // lines are pulled up (the close's OUT2 write then makes a request), on
    // COM1 and on COM4, each with its partner.
    for (int com_index : {0, 3})
        for (const auto& e : endings)
            for (const auto& f : founds)
                out.push_back({"Com" + std::to_string(com_index + 1) + "_" + e.name + "_" + f.name + "_PulledUp",
                               com_index, e.ending, f.found, true, sim::PicRequests::KeptUntilAcknowledged});
    // The other wirings and 8259As, for a run that sends.
    for (const auto& f : founds) {
        out.push_back({std::string("Com1_Sent_") + f.name + "_IdleLow", 0, Ending::Sent, f.found, false,
                       sim::PicRequests::KeptUntilAcknowledged});
        out.push_back({std::string("Com1_Sent_") + f.name + "_PulledUpRequestsWithdrawn", 0, Ending::Sent, f.found,
                       true, sim::PicRequests::WithdrawnWhenLineFalls});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EndingsAndEarlierHandlers, RunAfterRun, ::testing::ValuesIn(run_after_run_cases()),
                         CaseName());

// --- the partner's device busy during the run --------------------------------

struct PartnerBusyCase {
    std::string name;
    int com_index;
    bool pulled_up;
    uint64_t first_byte_ns;  // when the partner's device starts
};

void PrintTo(const PartnerBusyCase& c, std::ostream* os) { *os << c.name; }

class PartnerBusy : public SharedIrqPc, public ::testing::WithParamInterface<PartnerBusyCase> {};

// The partner's device sends a byte every 7 ms (as a serial mouse moved
// about) from before the run to after it. Its driver gets every byte, none
// lost to an overrun, while the program sends its own: on a line that ORs
// the two UARTs' outputs, a request of the partner's that rises while the
// program's holds the line high makes no edge of its own, and must still
// reach its driver.
TEST_P(PartnerBusy, ThePartnersDriverGetsEveryByteWhileTheRunSends) {
    const PartnerBusyCase& c = GetParam();
    const int partner = partner_of(c.com_index);
    pc.set_idle_irq_lines_high(c.pulled_up);
    set_up(c.com_index, Found::UnmaskedDriver);
    const std::vector<uint8_t> mouse = partner_sends(partner, c.first_byte_ns, 7 * MS, 250);

    EXPECT_EQ(run_program({"MORVANTE", std::to_string(c.com_index + 1)}), 0);
    pc.run_for(300 * MS);

    EXPECT_EQ(pc.dos.console, BANNER + sent_line(c.com_index + 1));
    EXPECT_EQ(line_values(c.com_index), PACKETS);
    EXPECT_EQ(pc.uart(partner).far_end_pending(), 0u);
    EXPECT_EQ(pc.uart(partner).overruns(), 0u);
    EXPECT_EQ(partner_received, mouse);
    EXPECT_EQ(pc.pic().isr(), 0x00);
    EXPECT_EQ(pc.vector(com_vector(c.com_index)), PARTNER_DRIVER);
}

std::vector<PartnerBusyCase> partner_busy_cases() {
    std::vector<PartnerBusyCase> out;
    for (int com_index : {0, 1, 2, 3})
        for (bool pulled_up : {false, true})
            out.push_back({"Com" + std::to_string(com_index + 1) + "WithCom" +
                               std::to_string(partner_of(com_index) + 1) + (pulled_up ? "_PulledUp" : "_IdleLow"),
                           com_index, pulled_up, 5 * MS});
    // Moments at which, before passing every interrupt on while the other
    // UART drives the line, a byte of the partner's rose under the
    // program's own request and both UARTs fell silent for good.
    for (uint64_t first : {5'156'537ull, 7'243'697ull, 10'078'756ull})
        out.push_back({"Com3WithCom1_RisingUnderTheProgramsRequestAt" + std::to_string(first) + "ns", 2, false, first});
    return out;
}

INSTANTIATE_TEST_SUITE_P(PortsAndDrivers, PartnerBusy, ::testing::ValuesIn(partner_busy_cases()), CaseName());

}  // namespace
