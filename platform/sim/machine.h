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

#include <functional>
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

// What the program's critical-error entry answers in AL, given the flags
// DOS passes in AH: the simulated PC's stand-in for the real entry
// (sim_platform.cpp), with the answer critical_error_handler_install chose.
uint8_t critical_error_entry(uint8_t flags);

// The DOS calls (INT 21h, by function number in AH) the program makes.
enum class DosFunction : uint8_t {
    SET_VECTOR = 0x25,
    VERSION = 0x30,
    GET_VECTOR = 0x35,
    WRITE = 0x40,
};

struct DosCall {
    DosFunction function;
    uint8_t al;  // the vector for the vector calls
    uint64_t time_ns;
};

// INT 24h's answers, and the flags in AH that say which ones DOS 3 and
// later allow for this error.
enum : uint8_t { CRITICAL_IGNORE = 0, CRITICAL_RETRY = 1, CRITICAL_ABORT = 2, CRITICAL_FAIL = 3 };
enum : uint8_t { CRITICAL_FAIL_ALLOWED = 0x08, CRITICAL_RETRY_ALLOWED = 0x10, CRITICAL_IGNORE_ALLOWED = 0x20 };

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

    // The IRQ line a UART's interrupt output drives (0 to 7), or UART_NOT_WIRED
    // for none; each COM port starts on the PC's own (COM_IRQ), as a card's
    // jumper or a BIOS setup may change it.
    void wire_uart_irq(int com_index, int irq);
    static constexpr int UART_NOT_WIRED = -1;
    // A UART drives its IRQ line only while OUT2 is set (and loopback off);
    // a line no UART drives is low by default. On boards whose IRQ lines
    // have pull-ups it floats high instead, so connecting a UART whose
    // output is already high makes no rising edge.
    bool idle_irq_lines_high = false;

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
    FarAddress vector(uint8_t n) const { return ivt_[n]; }
    void set_vector(uint8_t n, FarAddress handler) { ivt_[n] = handler; }
    // How often com_isr ran, and how often a vector that does not lead into
    // the program was taken (counted per vector).
    uint32_t isr_runs = 0;
    std::map<uint8_t, uint32_t> system_interrupts;

    // --- DOS ---------------------------------------------------------------
    // DOS's dispatcher runs with interrupts enabled: at each call the
    // interrupts pending are delivered (when the caller's IF is set) before
    // the call takes effect and again after it.
    std::string console;             // everything written to standard output
    int console_writes = 0;          // DOS write calls so far
    std::vector<DosCall> dos_calls;  // every call, in order
    // Runs inside each DOS call (given as it is recorded in dos_calls), at
    // the point where DOS lets interrupts in before the call takes effect:
    // lets a test raise an interrupt or type a key right there.
    std::function<void(const DosCall&)> during_dos_call;

    // The major version function 30h reports.
    uint8_t dos_version = 5;
    // DOS's BREAK setting. With BREAK OFF a Ctrl-C is noticed at the next
    // console write; with BREAK ON at the next DOS call of any kind (exit
    // excepted). DOS then echoes "^C" and calls INT 23h: a handler that
    // returns with IRET has DOS go on with the call; DOS's own ends the
    // program with return code 0.
    bool break_on = false;
    // A Ctrl-C typed now; during the given write call (1 = the first); or
    // during the given DOS call of any kind (1 = the first).
    void type_ctrl_c() { ctrl_c_typed_ = true; }
    int break_at_write = 0;
    int break_at_call = 0;

    // The given write call (1 = the first) meets a critical error (a device
    // that fails), with these flags in AH: DOS calls INT 24h. Ignore has
    // the call return as if written, Fail return an error, Retry try again
    // (and succeed); Abort, and the system's own handler (the user answers
    // Abort at its prompt), end the program as function 4Ch would, with
    // return code 0 and none of its exit steps run. An answer the flags do
    // not allow is turned into Fail, a Fail not allowed into Abort; DOS 2
    // knows no Fail and no flags.
    int critical_error_at_write = 0;
    uint8_t critical_error_flags = CRITICAL_FAIL_ALLOWED | CRITICAL_RETRY_ALLOWED | CRITICAL_IGNORE_ALLOWED;
    std::vector<uint8_t> critical_error_answers;  // AL from each INT 24h the program answered

    // The DOS services the platform seam reaches.
    void dos_write(const char* bytes, uint16_t length);
    FarAddress dos_get_vector(uint8_t n);
    void dos_set_vector(uint8_t n, FarAddress handler);
    uint8_t dos_get_version();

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
    void run_due_actions();
    void dos_call_begin(DosFunction function, uint8_t al);
    void dos_call_end();
    void notice_break();
    bool meet_critical_error();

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
    int uart_irq_[4] = {COM_IRQ[0], COM_IRQ[1], COM_IRQ[2], COM_IRQ[3]};
    std::multimap<uint64_t, std::function<void()>> actions_;
    bool ctrl_c_typed_ = false;
};

// The machine the platform functions act on: the one constructed last and
// not yet destroyed.
Machine& machine();

}  // namespace sim

#endif
