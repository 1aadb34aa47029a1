// The platform seam on the simulated PC: each call acts on sim::machine().
#include "machine.h"
#include "platform.h"

uint8_t port_in(uint16_t port) { return sim::machine().io_read(port); }
void port_out(uint16_t port, uint8_t value) { sim::machine().io_write(port, value); }
void cpu_disable_interrupts() { sim::machine().set_interrupt_flag(false); }
void cpu_enable_interrupts() { sim::machine().set_interrupt_flag(true); }
void cpu_spin() { sim::machine().spin(); }
void shared_memory_stored() { sim::machine().shared_store(); }

FarAddress dos_get_vector(uint8_t vector) { return sim::machine().dos_get_vector(vector); }
void dos_set_vector(uint8_t vector, FarAddress handler) { sim::machine().dos_set_vector(vector, handler); }
FarAddress com_isr_entry_address() { return sim::ISR_ENTRY; }

namespace {
FarAddress dos_break_handler;
}
void break_handler_install() {
    dos_break_handler = dos_get_vector(0x23);
    dos_set_vector(0x23, sim::BREAK_ENTRY);
}
void break_handler_remove() { dos_set_vector(0x23, dos_break_handler); }

// As on the real PC: the answer is chosen once, from the DOS version, and
// the entry gives it for each critical error, Ignore where DOS does not
// allow Fail but allows that.
namespace {
FarAddress dos_critical_error_handler;
uint8_t critical_error_answer;
}  // namespace
void critical_error_handler_install() {
    critical_error_answer = sim::machine().dos_get_version() >= 3 ? sim::CRITICAL_FAIL : sim::CRITICAL_IGNORE;
    dos_critical_error_handler = dos_get_vector(0x24);
    dos_set_vector(0x24, sim::CRITICAL_ERROR_ENTRY);
}
void critical_error_handler_remove() { dos_set_vector(0x24, dos_critical_error_handler); }

uint8_t sim::critical_error_entry(uint8_t flags) {
    if (critical_error_answer == CRITICAL_FAIL && !(flags & CRITICAL_FAIL_ALLOWED) &&
        (flags & CRITICAL_IGNORE_ALLOWED))
        return CRITICAL_IGNORE;
    return critical_error_answer;
}

void dos_write_stdout(const char* bytes, uint16_t length) { sim::machine().dos_write(bytes, length); }
void dos_write_errors(const char* bytes, uint16_t length) { sim::machine().dos_write(bytes, length); }
void dos_exit(uint8_t status) { throw sim::ProgramExit{status}; }
