// The simulated PC: an I/O bus with the master 8259A, the 8254 timer and
// four COM port UARTs, the processor's interrupt flag, the interrupt vector
// table with the DOS services the program uses, standard output and exit.
//
// Time passes only when the program under test touches the platform: each
// port access and each pass of a busy wait costs a bus cycle, and each store
// of a ring position shared with the interrupt handler a memory cycle.
// Interrupts are delivered after every such step, when the processor's
// interrupt flag is set, so the driver meets them wherever real hardware
// could put them.
#ifndef MORVANTE_SIM_MACHINE_H
#define MORVANTE_SIM_MACHINE_H

#include <stdint.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pic.h"
#include "pit.h"
#include "platform.h"
#include "uart.h"

namespace sim {

// What the program's exit does on the simulated PC: it ends the program
// under test, unwinding back to Machine::run.
struct ProgramExit {
    uint8_t status;
};

// The simulated PC can tell that the program would hang on real hardware
// (a wait that never ends, an interrupt that never stops coming).
struct Hang : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PortAccess {
    uint64_t time_ns;
    bool write;
    uint16_t port;
    uint8_t value;
    bool in_isr;              // made by the interrupt handler
    bool interrupts_enabled;  // the processor's interrupt flag at the time
};

constexpr uint16_t COM_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int COM_IRQ[4] = {4, 3, 4, 3};

// The program's own code segment and its two entry points.
constexpr uint16_t PROGRAM_SEGMENT = 0x1F00;
constexpr FarAddress ISR_ENTRY = {PROGRAM_SEGMENT, 0x0180};
constexpr FarAddress BREAK_ENTRY = {PROGRAM_SEGMENT, 0x01A0};
constexpr FarAddress CRITICAL_ERROR_ENTRY = {PROGRAM_SEGMENT, 0x01C0};

// What a vector held before the program ran: a handler of the system's own.
constexpr FarAddress system_vector(uint8_t vector) {
    return FarAddress{0xF000, static_cast<uint16_t>(0xE000 + vector * 8)};
}

class Machine {
public:
    // COM1 to COM4 hold a 16450 each unless a test says otherwise.
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- the devices ---------------------------------------------------
    Uart& uart(int com_index) { return uarts_[com_index]; }
    void install_uart(int com_index, UartModel model, ThreRule rule);
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    SystemControl& system_control() { return system_control_; }  // port 61h

    // --- the processor ---------------------------------------------------
    uint64_t now_ns() const { return now_ns_; }
    bool interrupt_flag() const { return interrupt_flag_; }
    void set_interrupt_flag(bool on);
    uint8_t io_read(uint16_t port);
    void io_write(uint16_t port, uint8_t value);
    // One pass of a busy wait.
    void spin();
    // A store to memory the interrupt handler shares: in ordinary code it
    // takes a memory cycle, after which pending interrupts come in.
    void shared_store();
    // Lets time pass with the program idle (interrupts still delivered).
    void run_for(uint64_t ns);

    // How long one bus cycle (a port access or a pass of a busy wait) takes.
    uint64_t bus_cycle_ns = 1000;
    // How long a store to memory takes: far less than a cycle of the I/O bus.
    uint64_t memory_cycle_ns = 100;

    // A wait that polls the hardware for longer than this never ends: past
    // it, the next step throws Hang. 0: no bound.
    uint64_t time_limit_ns = 0;

    // Every port access in order (all of them, the timer's included).
    std::vector<PortAccess> accesses;
    // The accesses to one port range [first, first + count).
    std::vector<PortAccess> accesses_to(uint16_t first, uint16_t count) const;

    // A register stuck at one value, as a broken chip would have it: reads
    // of the port give value and reach no device. Writes still go through.
    void stick_port(uint16_t port, uint8_t value) { stuck_[port] = value; }

    // --- interrupts -----------------------------------------------------
    FarAddress vector(uint8_t n) const { return ivt_[n]; }
    void set_vector(uint8_t n, FarAddress handler) { ivt_[n] = handler; }
    // How often com_isr ran, and how often a vector that does not lead into
    // the program was taken (counted per vector).
    uint32_t isr_runs = 0;
    std::map<uint8_t, uint32_t> system_interrupts;

    // --- DOS ---------------------------------------------------------------
    std::string console;    // everything written to standard output
    int console_writes = 0; // DOS write calls so far
    // A Ctrl-C typed during the given write call (1 = the first).
    int break_at_write = 0;
    void dos_write(const char* bytes, uint16_t length);

    // Runs the program's main with these arguments (argv[0] first); returns
    // the exit status. Throws Hang, or std::logic_error if main returns.
    int run(const std::vector<std::string>& args);
    // The same from a DOS command tail, through the start-up's parsing.
    int run_command_tail(const std::string& tail);

private:
    void step(uint64_t ns);
    void advance_devices();
    void update_irq_lines();
    void deliver_interrupts();
    void enter_handler(uint8_t vector);

    uint64_t now_ns_ = 0;
    bool interrupt_flag_ = true;
    bool in_isr_ = false;
    uint64_t spins_since_progress_ = 0;
    Uart uarts_[4];
    Pic pic_;
    Pit pit_;
    SystemControl system_control_;
    FarAddress ivt_[256];
    std::map<uint16_t, uint8_t> stuck_;
};

// The machine the platform functions act on: the one constructed last and
// not yet destroyed.
Machine& machine();

}  // namespace sim

#endif
