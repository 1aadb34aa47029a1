#include "sim/machine.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {
Machine* current = nullptr;

// A busy wait this long, with no port access between its passes, would
// never end on real hardware either.
constexpr uint64_t LONGEST_WAIT_NS = 30ull * 1000 * 1000 * 1000;
// Interrupts taken back to back with no ordinary code between them.
constexpr int INTERRUPT_STORM = 100000;

bool in_window(uint16_t port, uint16_t first, uint16_t count) { return port >= first && port < first + count; }
}  // namespace

Machine& machine() {
    if (!current) throw std::logic_error("no simulated machine");
    return *current;
}

Machine::Machine() {
    current = this;
    update_irq_lines();
}

Machine::~Machine() {
    if (current == this) current = nullptr;
}

void Machine::install_uart(int com_index, UartModel model, ThreRule rule) {
    uarts_[com_index] = Uart(model, rule);
    uarts_[com_index].advance_to(now_ns_);
    update_irq_lines();
}

std::vector<PortAccess> Machine::accesses_to(uint16_t first, uint16_t count) const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : accesses)
        if (in_window(a.port, first, count)) out.push_back(a);
    return out;
}

void Machine::set_interrupt_flag(bool on) {
    interrupt_flag_ = on;
    if (on) deliver_interrupts();
}

uint8_t Machine::io_read(uint16_t port) {
    uint8_t value = 0xFF;  // nothing on the bus answers an unclaimed port
    const auto stuck = stuck_.find(port);
    bool claimed = stuck != stuck_.end();
    if (claimed) value = stuck->second;
    for (int i = 0; i < 4 && !claimed; ++i) {
        if (in_window(port, COM_BASE[i], 8)) {
            value = uarts_[i].read(static_cast<uint16_t>(port - COM_BASE[i]));
            claimed = true;
        }
    }
    if (!claimed && in_window(port, PIC_COMMAND, 2)) value = pic_.read(port);
    if (!claimed && in_window(port, PIT_CHANNEL0, 4)) value = pit_.read(port, now_ns_);
    if (!claimed && port == SYSTEM_CONTROL_PORT) value = system_control_.read(pit_, now_ns_);
    accesses.push_back({now_ns_, false, port, value, in_isr_, interrupt_flag_});
    if (!in_isr_) spins_since_progress_ = 0;
    update_irq_lines();
    step(bus_cycle_ns);
    return value;
}

void Machine::io_write(uint16_t port, uint8_t value) {
    accesses.push_back({now_ns_, true, port, value, in_isr_, interrupt_flag_});
    for (int i = 0; i < 4; ++i)
        if (in_window(port, COM_BASE[i], 8)) uarts_[i].write(static_cast<uint16_t>(port - COM_BASE[i]), value);
    if (in_window(port, PIC_COMMAND, 2)) pic_.write(port, value);
    if (in_window(port, PIT_CHANNEL0, 4)) pit_.write(port, value, now_ns_);
    if (port == SYSTEM_CONTROL_PORT) system_control_.write(value, pit_, now_ns_);
    if (!in_isr_) spins_since_progress_ = 0;
    update_irq_lines();
    step(bus_cycle_ns);
}

void Machine::spin() {
    ++spins_since_progress_;
    if (spins_since_progress_ * bus_cycle_ns > LONGEST_WAIT_NS) throw Hang("a busy wait made no progress for 30 s");
    step(bus_cycle_ns);
}

void Machine::shared_store() {
    // The handler's own stores run with interrupts off and cost nothing here.
    if (!in_isr_) step(memory_cycle_ns);
}

uint16_t Machine::bios_data_read(uint16_t offset) {
    const uint16_t value = bios.data_word(offset);
    if (!in_isr_) step(memory_cycle_ns);
    return value;
}

void Machine::bios_data_write(uint16_t offset, uint16_t value) {
    bios.set_data_word(offset, value);
    if (!in_isr_) step(memory_cycle_ns);
}

void Machine::run_for(uint64_t ns) { step(ns); }

void Machine::at(uint64_t time_ns, std::function<void()> action) { actions_.emplace(time_ns, std::move(action)); }

void Machine::run_due_actions() {
    if (on_step) on_step();
    while (!actions_.empty() && actions_.begin()->first <= now_ns_) {
        const std::function<void()> action = actions_.begin()->second;
        actions_.erase(actions_.begin());
        action();
    }
}

void Machine::wire_uart_irq(int com_index, int irq) {
    uart_irq_[com_index] = irq;
    update_irq_lines();
}

void Machine::step(uint64_t ns) {
    if (time_limit_ns != 0 && now_ns_ > time_limit_ns) throw Hang("still waiting when the time limit passed");
    const uint64_t target = now_ns_ + ns;
    // Stop at every device event on the way, so that each interrupt it
    // raises is delivered at its own time.
    for (;;) {
        uint64_t next = std::min(target, pit_.next_edge_ns(now_ns_));
        for (const Uart& u : uarts_) next = std::min(next, u.next_event_ns());
        if (!actions_.empty()) next = std::min(next, std::max(now_ns_, actions_.begin()->first));
        now_ns_ = std::max(now_ns_, next);
        advance_devices();
        run_due_actions();
        update_irq_lines();
        deliver_interrupts();
        if (now_ns_ >= target) break;
    }
}

void Machine::advance_devices() {
    for (Uart& u : uarts_) u.advance_to(now_ns_);
}

void Machine::irq_levels(bool level[8]) const {
    // The outputs of the UARTs that drive a shared line are ORed; a line
    // none drives idles low or, with pull-ups, high.
    bool driven[8] = {};
    for (int irq = 0; irq < 8; ++irq) level[irq] = false;
    for (int i = 0; i < 4; ++i) {
        if (uart_irq_[i] == UART_NOT_WIRED || !uarts_[i].drives_irq_line()) continue;
        driven[uart_irq_[i]] = true;
        level[uart_irq_[i]] |= uarts_[i].irq_line();
    }
    for (int irq = 1; irq < 8; ++irq)
        if (!driven[irq]) level[irq] = idle_irq_lines_high_;
    level[0] = pit_.out0(now_ns_);
}

void Machine::update_irq_lines() {
    bool level[8];
    irq_levels(level);
    for (int irq = 0; irq < 8; ++irq)
        if (irq != 2) pic_.set_line(irq, level[irq]);  // IRQ2: the slave 8259A's
}

void Machine::set_idle_irq_lines_high(bool high) {
    // The board is wired so from power-on: the BIOS initialised the 8259A
    // with the lines as they are, so none of them is requesting.
    idle_irq_lines_high_ = high;
    bool level[8];
    irq_levels(level);
    for (int irq = 0; irq < 8; ++irq)
        if (irq != 2) pic_.initialise_line(irq, level[irq]);
}

void Machine::let_interrupts_in() {
    update_irq_lines();
    deliver_interrupts();
}

void Machine::deliver_interrupts() {
    if (!interrupt_flag_ || in_isr_) return;
    for (int taken = 0;; ++taken) {
        const int irq = pic_.deliverable();
        if (irq < 0) return;
        if (taken == INTERRUPT_STORM) throw Hang("interrupts keep coming with no ordinary code between them");
        enter_handler(pic_.acknowledge(irq));
    }
}

void Machine::enter_handler(uint8_t vector) {
    if (const Routine* routine = vectors.routine_for(vector)) {
        // The processor clears IF on entry; IRET restores the flags.
        ++isr_runs;
        interrupt_flag_ = false;
        in_isr_ = true;
        Registers registers;
        (*routine)(registers);
        in_isr_ = false;
        interrupt_flag_ = true;
        return;
    }
    run_system_irq_handler(vector);
}

void Machine::run_system_irq_handler(uint8_t vector) {
    ++system_interrupts[vector];
    const int irq = vector - PIC_VECTOR_BASE;
    if (irq < 0 || irq >= 8 || system_irq_handler[irq] == SystemIrqHandler::SendsEoi) pic_.write(PIC_COMMAND, PIC_EOI);
}

void Machine::enter_interrupt_handler(RealAddress address) {
    // Called from inside a handler: IF is already clear and stays so.
    if (const Routine* routine = vectors.routine_at(address)) {
        ++isr_runs;
        Registers registers;
        (*routine)(registers);
        return;
    }
    for (int n = 0; n < 256; ++n) {
        if (system_vector(static_cast<uint8_t>(n)) == address) {
            run_system_irq_handler(static_cast<uint8_t>(n));
            return;
        }
    }
    throw std::logic_error("an interrupt passed on to an address no handler is at");
}

void Machine::call_routine(const Routine& routine, Registers& registers) {
    const bool flag = interrupt_flag_;
    interrupt_flag_ = false;
    routine(registers);
    interrupt_flag_ = flag;
}

int Machine::run(const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& s : copies) argv.push_back(s.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(args.size()), argv.data());
}

int Machine::run(int argc, char** argv) {
    if (!program_) throw std::logic_error("no program loaded");
    int status;
    try {
        program_(argc, argv);
        throw std::logic_error("the program returned");
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    dos.program_ended();
    return status;
}

}  // namespace sim
