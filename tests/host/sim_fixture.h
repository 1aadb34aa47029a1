// A fresh simulated PC for each test, and short ways to say what a test
// expects to see on the bus and on the line.
#ifndef MORVANTE_TESTS_SIM_FIXTURE_H
#define MORVANTE_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "serial/uart/com_uart.h"

// One expected port access: a read or a write of value at port.
struct Io {
    char dir;  // 'r' or 'w'
    uint16_t port;
    uint8_t value;
    bool operator==(const Io& o) const { return dir == o.dir && port == o.port && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Io& io) {
    char text[32];
    std::snprintf(text, sizeof text, "%c %03X %02X", io.dir, io.port, io.value);
    return os << text;
}

inline Io R(uint16_t port, uint8_t value) { return Io{'r', port, value}; }
inline Io W(uint16_t port, uint8_t value) { return Io{'w', port, value}; }

// The vector COM<n>'s IRQ arrives on, and its bit in the 8259A's mask, as
// the simulated board wires the port (sim::COM_IRQ).
constexpr uint8_t com_vector(int com_index) {
    return static_cast<uint8_t>(sim::PIC_VECTOR_BASE + sim::COM_IRQ[com_index]);
}
constexpr uint8_t com_irq_bit(int com_index) { return static_cast<uint8_t>(1u << sim::COM_IRQ[com_index]); }

constexpr uint16_t COM1 = sim::COM_BASE[0];
constexpr uint64_t MS = 1'000'000;  // simulated time is counted in ns

// COM1's registers, where most tests look, at the simulated UART's own
// offsets (sim/uart.h), never the program's.
constexpr uint16_t RBR = COM1 + sim::UART_RBR;
constexpr uint16_t THR = COM1 + sim::UART_THR;
constexpr uint16_t IER = COM1 + sim::UART_IER;
constexpr uint16_t IIR = COM1 + sim::UART_IIR;
constexpr uint16_t LCR = COM1 + sim::UART_LCR;
constexpr uint16_t MCR = COM1 + sim::UART_MCR;
constexpr uint16_t LSR = COM1 + sim::UART_LSR;
constexpr uint16_t MSR = COM1 + sim::UART_MSR;

// The 8254's ports, whose accesses the pause makes at every step.
constexpr bool timer_port(uint16_t port) { return port >= sim::PIT_CHANNEL0 && port <= sim::PIT_CONTROL; }

class SimPc : public ::testing::Test {
protected:
    SimPc() {
        // The driver's record is static: start each test from the all-zero
        // state that program start gives.
        std::memset(static_cast<void*>(&com_state), 0, sizeof com_state);
    }

    // The accesses since mark (an index into pc.accesses), leaving out the
    // timer's, as Io values.
    std::vector<Io> bus_since(size_t mark, bool include_isr = true) const {
        std::vector<Io> out;
        for (size_t i = mark; i < pc.accesses.size(); ++i) {
            const sim::PortAccess& a = pc.accesses[i];
            if (timer_port(a.port)) continue;
            if (a.in_isr && !include_isr) continue;
            out.push_back(Io{a.write ? 'w' : 'r', a.port, a.value});
        }
        return out;
    }
    size_t mark() const { return pc.accesses.size(); }

    // The bytes written to COM1's THR since mark, in order.
    std::vector<uint8_t> thr_bytes_since(size_t mark) const {
        std::vector<uint8_t> out;
        for (const Io& io : bus_since(mark))
            if (io.dir == 'w' && io.port == THR) out.push_back(io.value);
        return out;
    }

    // The port as every ending leaves it: vector and INT 23h/24h/1Bh back, the
    // IRQ masked as the BIOS leaves it (a test that clears that bit first
    // checks the mask itself), the UART's interrupts off and OUT2 clear.
    void expect_port_given_back(int com_index) {
        EXPECT_EQ(pc.vector(com_vector(com_index)), sim::system_vector(com_vector(com_index)));
        EXPECT_TRUE(pc.pic().imr() & com_irq_bit(com_index));
        EXPECT_EQ(pc.uart(com_index).peek_ier(), 0x00);
        EXPECT_FALSE(pc.uart(com_index).peek_mcr() & sim::MCR_OUT2);
        EXPECT_EQ(pc.vector(sim::DOS_BREAK_VECTOR), sim::system_vector(sim::DOS_BREAK_VECTOR));
        EXPECT_EQ(pc.vector(sim::DOS_CRITICAL_ERROR_VECTOR), sim::system_vector(sim::DOS_CRITICAL_ERROR_VECTOR));
        EXPECT_EQ(pc.vector(sim::BIOS_CTRL_BREAK_VECTOR), sim::system_vector(sim::BIOS_CTRL_BREAK_VECTOR));
    }

    // The values that went out on COM<n>'s line.
    std::vector<uint8_t> line_values(int com_index) {
        std::vector<uint8_t> out;
        for (const sim::LineByte& b : pc.uart(com_index).sent()) out.push_back(b.value);
        return out;
    }

    // The rings moved by the driver's own operations, for a test's starting
    // state: com_isr entered by hand on COM1 (com_select_port(0) first) with
    // interrupts off, as the processor enters it, and IIR, and RBR for a
    // received byte, held at what the UART would show.
    void isr_receives(uint8_t value) {
        pc.stick_port(RBR, value);
        isr_for(sim::IIR_RDA);
    }
    void isr_transmits() { isr_for(sim::IIR_THRE); }
    void isr_for(uint8_t iir) {
        pc.stick_port(IIR, iir);
        pc.set_interrupt_flag(false);
        com_isr();
    }
    // count bytes through both rings: received and read, queued and sent on.
    void pass_through_rings(uint16_t count) {
        for (uint16_t i = 0; i < count; ++i) {
            isr_receives(0x11);
            com_get_byte();
            com_put_byte(0x22);
            isr_transmits();
        }
    }

    ProgramPc pc;
};

// A UART model under one THR-empty rule, named for a test case.
struct UartCase {
    const char* name;
    sim::UartModel model;
    sim::ThreRule rule;
};

inline void PrintTo(const UartCase& c, std::ostream* os) { *os << c.name; }

// The three chips under both rules.
const UartCase EVERY_UART[] = {
    {"Uart8250_OnEnableEdge", sim::UartModel::U8250, sim::ThreRule::OnEnableEdge},
    {"Uart8250_OnEveryWrite", sim::UartModel::U8250, sim::ThreRule::OnEveryWrite},
    {"Uart16450_OnEnableEdge", sim::UartModel::U16450, sim::ThreRule::OnEnableEdge},
    {"Uart16450_OnEveryWrite", sim::UartModel::U16450, sim::ThreRule::OnEveryWrite},
    {"Uart16550A_OnEnableEdge", sim::UartModel::U16550A, sim::ThreRule::OnEnableEdge},
    {"Uart16550A_OnEveryWrite", sim::UartModel::U16550A, sim::ThreRule::OnEveryWrite},
};

// The test name of a case that has a name column.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

#endif
