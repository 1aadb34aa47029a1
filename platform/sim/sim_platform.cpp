// The platform seam on the simulated PC: each call acts on sim::machine(),
// and the program's entries are bound to the machine's vectors.
#include "platform/sim/sim_platform.h"

#include "hardware/pic_8259a.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/pc/cmdline.h"

namespace {
sim::RealAddress real(FarAddress a) { return sim::RealAddress{a.segment, a.offset}; }
FarAddress far_address(sim::RealAddress a) { return FarAddress{a.segment, a.offset}; }

// What com_isr asked the entry to pass its interrupt on to, as the DOS
// entry keeps it until com_isr returns.
bool pass_on_pending;
FarAddress pass_on_handler;
uint16_t pass_on_port;
uint8_t pass_on_value;
uint8_t pass_on_eoi;

// The port's IRQ entry, as platform/dos/entry.s makes it: com_isr, then,
// where com_isr asked for it, the interrupt passed on and the two writes
// after it.
void isr_entry() {
    com_isr();
    if (!pass_on_pending) return;
    pass_on_pending = false;
    sim::machine().enter_interrupt_handler(real(pass_on_handler));
    port_out(pass_on_port, pass_on_value);
    port_out(PIC_COMMAND, pass_on_eoi);
}
}  // namespace

ProgramPc::ProgramPc() {
    load_program([](int argc, char** argv) { program_main(argc, argv); });
    // As the assembly entries do: com_isr and break_received run with the
    // registers saved around them; the interrupt flag is the machine's.
    vectors.bind(ISR_ENTRY, [](sim::Registers&) { isr_entry(); });
    vectors.bind(BREAK_ENTRY, [](sim::Registers&) { break_received(); });
    // The INT 24h entry's lookup and the INT 1Bh entry's flag, as
    // platform/dos/entry.s makes them.
    vectors.bind(CRITICAL_ERROR_ENTRY, [](sim::Registers& r) { r.al = critical_error_answer(r.ah); });
    vectors.bind(CTRL_BREAK_ENTRY, [](sim::Registers&) { ctrl_break_pressed = 1; });
}

int ProgramPc::run_command_tail(const std::string& tail) {
    char buffer[CMDLINE_BUFFER_SIZE];
    char* argv[CMDLINE_MAX_ARGS + 1];
    const int argc = split_command_tail(tail.data(), static_cast<uint16_t>(tail.size()), buffer, argv);
    return run(argc, argv);
}

uint8_t port_in(uint16_t port) { return sim::machine().io_read(port); }
void port_out(uint16_t port, uint8_t value) { sim::machine().io_write(port, value); }
void cpu_disable_interrupts() { sim::machine().set_interrupt_flag(false); }
void cpu_enable_interrupts() { sim::machine().set_interrupt_flag(true); }
void cpu_spin() { sim::machine().spin(); }
void shared_memory_stored() { sim::machine().shared_store(); }

FarAddress dos_get_vector(uint8_t vector) { return far_address(sim::machine().dos.get_vector(vector)); }
void dos_set_vector(uint8_t vector, FarAddress handler) { sim::machine().dos.set_vector(vector, real(handler)); }
uint8_t dos_major_version() { return sim::machine().dos.get_version(); }

FarAddress com_isr_entry_address() { return far_address(ISR_ENTRY); }
FarAddress break_entry_address() { return far_address(BREAK_ENTRY); }
FarAddress ctrl_break_entry_address() { return far_address(CTRL_BREAK_ENTRY); }
FarAddress critical_error_entry_address() { return far_address(CRITICAL_ERROR_ENTRY); }

void interrupt_pass_on(uint16_t segment, uint16_t offset, uint16_t port, uint8_t value, uint8_t eoi) {
    pass_on_pending = true;
    pass_on_handler = FarAddress{segment, offset};
    pass_on_port = port;
    pass_on_value = value;
    pass_on_eoi = eoi;
}

void console_write(const char* bytes, uint16_t length) { sim::machine().dos.write(bytes, length); }
void error_write(const char* bytes, uint16_t length) { sim::machine().dos.write(bytes, length); }
// As on DOS: no failed write is kept.
const char* console_write_error() { return nullptr; }
uint16_t bios_data_word(uint16_t offset) { return sim::machine().bios_data_read(offset); }
void bios_data_word_set(uint16_t offset, uint16_t value) { sim::machine().bios_data_write(offset, value); }

// As on DOS: INT 1Bh given back first (platform/os.h).
void program_exit(uint8_t status) {
    break_handler_remove();
    sim::machine().dos.exit(status);
}
