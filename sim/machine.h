// The simulated PC: the processor's interrupt flag and the I/O bus with the
// master 8259A, the 8254 timer, the system control port and four COM port
// UARTs on it, the interrupt vector table, the BIOS's data area and
// keyboard handler, and DOS.
//
// Time passes only when the program under test touches the platform: each
// port access and each pass of a busy wait costs a bus cycle, and each store
// of a ring position shared with the interrupt handler, and each word of the
// BIOS's data area read or written, a memory cycle.
// Interrupts are delivered after every such step, when the processor's
// interrupt flag is set, so the driver meets them wherever real hardware
// could put them.
//
// The machine knows nothing of the program it runs: a guest lends it an
// entry point (load_program) and the routines its vectors may lead to
// (vectors.bind), and calls the machine for its port accesses, busy waits
// and DOS services.
#ifndef MORVANTE_SIM_MACHINE_H
#define MORVANTE_SIM_MACHINE_H

#include <stdint.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/bios.h"
#include "sim/dos.h"
#include "sim/pic.h"
#include "sim/pit.h"
#include "sim/system_control.h"
#include "sim/uart.h"
#include "sim/vectors.h"

namespace sim {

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
    bool in_isr;              // made by a hardware interrupt's handler
    bool interrupts_enabled;  // the processor's interrupt flag at the time
};

// The PC's serial ports: base addresses and the IRQ lines the board wires
// them to.
constexpr uint16_t COM_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int COM_IRQ[4] = {4, 3, 4, 3};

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

    // The IRQ line a UART's interrupt output drives (0 to 7), or UART_NOT_WIRED
    // for none; each COM port starts on the PC's own (COM_IRQ), as a card's
    // jumper or a BIOS setup may change it.
    void wire_uart_irq(int com_index, int irq);
    static constexpr int UART_NOT_WIRED = -1;
    // A UART drives its IRQ line only while OUT2 is set (and loopback off);
    // a line no UART drives is low by default. On boards whose IRQ lines
    // have pull-ups (the AT's, and DOSBox's PC behaves so) it floats high
    // instead: connecting a UART whose output is already high makes no
    // rising edge, and disconnecting one that drove the line low makes one.
    // The wiring is the board's from power-on: lines found high by this
    // call are as the BIOS's initialisation of the 8259A found them, with
    // no request.
    void set_idle_irq_lines_high(bool high);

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
    // A word of the BIOS's data area as the program reads or writes it: a
    // memory cycle each, after which pending interrupts come in.
    uint16_t bios_data_read(uint16_t offset);
    void bios_data_write(uint16_t offset, uint16_t value);
    // Lets time pass with the program idle (interrupts still delivered).
    void run_for(uint64_t ns);
    // Something that happens to the PC at a given time while the program
    // runs (a device rewired, a key typed): run once the clock reaches it.
    void at(uint64_t time_ns, std::function<void()> action);
    // Runs at every step of the clock (after each port access and busy-wait
    // pass, before the interrupts are delivered): lets a test act at an
    // exact point of the program's bus traffic.
    std::function<void()> on_step;

    // How long one bus cycle (a port access or a pass of a busy wait) takes.
    uint64_t bus_cycle_ns = 1000;
    // How long a store to memory takes: far less than a cycle of the I/O bus.
    uint64_t memory_cycle_ns = 100;

    // Past this time a program still polling the hardware is taken to wait
    // forever: the next step throws Hang. A whole run takes 1.5 s; the bound
    // keeps a pause that never ends from running the test (and the access
    // record) on without end. 0: no bound.
    uint64_t time_limit_ns = 20ull * 1000 * 1000 * 1000;

    // Every port access in order (all of them, the timer's included).
    std::vector<PortAccess> accesses;
    // The accesses to one port range [first, first + count).
    std::vector<PortAccess> accesses_to(uint16_t first, uint16_t count) const;

    // A register stuck at one value, as a broken chip would have it: reads
    // of the port give value and reach no device. Writes still go through.
    void stick_port(uint16_t port, uint8_t value) { stuck_[port] = value; }

    // --- interrupts -----------------------------------------------------
    VectorTable vectors;
    RealAddress vector(uint8_t n) const { return vectors.get(n); }
    // How often a hardware interrupt entered the guest's routine, and how
    // often one was taken by a system handler (counted per vector).
    uint32_t isr_runs = 0;
    std::map<uint8_t, uint32_t> system_interrupts;
    // What the system's own handler of each IRQ does (the BIOS's, or one
    // DOS installed): the end of interrupt at the 8259A, or, as some BIOSes'
    // defaults for the lines they do not use do, a bare IRET that leaves the
    // IRQ in service, and with it every IRQ of lower priority blocked.
    enum class SystemIrqHandler { SendsEoi, SendsNoEoi };
    SystemIrqHandler system_irq_handler[8] = {};
    // Enters the handler at address for the hardware interrupt being
    // served, as an interrupt handler that passes an interrupt on calls the
    // one it found (a far call with the flags pushed): the guest's routine
    // bound there, or else a system handler of the vector that address
    // belongs to.
    void enter_interrupt_handler(RealAddress address);

    // --- the BIOS and DOS -------------------------------------------------
    Bios bios{*this};
    Dos dos{*this};

    // --- the guest ------------------------------------------------------------
    // The program's entry point, as a start-up calls it. Throws ProgramExit
    // to end (DOS's exit); it never returns.
    using ProgramEntry = std::function<void(int argc, char** argv)>;
    void load_program(ProgramEntry entry) { program_ = std::move(entry); }

    // Runs routine as the processor runs a software interrupt's handler: IF
    // clear from the INT until its IRET, which puts it back as it was.
    void call_routine(const Routine& routine, Registers& registers);
    // Brings the IRQ lines up to date and delivers what is pending, as at
    // any point where ordinary code lets interrupts in.
    void let_interrupts_in();

    // Runs the program with these arguments (argv[0] first); returns its
    // exit status. Throws Hang, or std::logic_error if the program returns.
    int run(const std::vector<std::string>& args);
    // The same with argv as a start-up made it.
    int run(int argc, char** argv);

private:
    void step(uint64_t ns);
    void advance_devices();
    void irq_levels(bool level[8]) const;
    void update_irq_lines();
    void deliver_interrupts();
    void enter_handler(uint8_t vector);
    void run_system_irq_handler(uint8_t vector);
    void run_due_actions();

    uint64_t now_ns_ = 0;
    bool interrupt_flag_ = true;
    bool in_isr_ = false;
    bool idle_irq_lines_high_ = false;
    uint64_t spins_since_progress_ = 0;
    Uart uarts_[4];
    Pic pic_;
    Pit pit_;
    SystemControl system_control_;
    std::map<uint16_t, uint8_t> stuck_;
    int uart_irq_[4] = {COM_IRQ[0], COM_IRQ[1], COM_IRQ[2], COM_IRQ[3]};
    std::multimap<uint64_t, std::function<void()>> actions_;
    ProgramEntry program_;
};

// The machine the platform functions act on: the one constructed last and
// not yet destroyed.
Machine& machine();

}  // namespace sim

#endif
