// The platform seam on the simulated PC: each call acts on sim::machine(),
// and the program's entries are bound to the machine's vectors.
#include "platform/sim/sim_platform.h"

#include "platform/os.h"
#include "platform/pc.h"
#include "platform/pc/cmdline.h"

namespace {
sim::RealAddress real(FarAddress a) { return sim::RealAddress{a.segment, a.offset}; }
FarAddress far_address(sim::RealAddress a) { return FarAddress{a.segment, a.offset}; }

// The stand-in for the INT 24h entry of platform/dos/entry.s, whose few
// instructions the DOSBox tests run: the answer critical_error_handler_install
// chose, but Ignore where DOS says Fail is not allowed and Ignore is.
constexpr uint8_t FAIL_ALLOWED = 0x08;
constexpr uint8_t IGNORE_ALLOWED = 0x20;
constexpr uint8_t ANSWER_IGNORE = 0;

uint8_t critical_error_entry(uint8_t allowed) {
    if (!(allowed & FAIL_ALLOWED) && (allowed & IGNORE_ALLOWED)) return ANSWER_IGNORE;
    return critical_error_answer;
}
}  // namespace

ProgramPc::ProgramPc() {
    load_program([](int argc, char** argv) { program_main(argc, argv); });
    // As the assembly entries do: com_isr and break_handler run with the
    // registers saved around them; the interrupt flag is the machine's.
    vectors.bind(ISR_ENTRY, [](sim::Registers&) { com_isr(); });
    vectors.bind(BREAK_ENTRY, [](sim::Registers&) { break_handler(); });
    vectors.bind(CRITICAL_ERROR_ENTRY, [](sim::Registers& r) { r.al = critical_error_entry(r.ah); });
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
FarAddress critical_error_entry_address() { return far_address(CRITICAL_ERROR_ENTRY); }

void console_write(const char* bytes, uint16_t length) { sim::machine().dos.write(bytes, length); }
void error_write(const char* bytes, uint16_t length) { sim::machine().dos.write(bytes, length); }
void program_exit(uint8_t status) { sim::machine().dos.exit(status); }
