// The program's own INT 23h and INT 24h handlers under DOS, installed and
// removed through DOS's vector services. The same code runs on the real PC
// and on the simulated one; only the entries themselves (platform/dos/entry.s)
// and the DOS services differ.
#include "platform/os.h"
#include "platform/pc.h"

namespace {
constexpr uint8_t DOS_BREAK_VECTOR = 0x23;
constexpr uint8_t DOS_CRITICAL_ERROR_VECTOR = 0x24;

// The critical-error handler's answers in AL. Fail came with DOS 3.0; DOS 2
// knows Ignore, Retry and Abort only.
constexpr uint8_t CRITICAL_ERROR_IGNORE = 0;
constexpr uint8_t CRITICAL_ERROR_FAIL = 3;
constexpr uint8_t FIRST_DOS_WITH_FAIL = 3;

FarAddress earlier_break_handler;
FarAddress earlier_critical_error_handler;
}  // namespace

uint8_t critical_error_answer;

void break_handler_install() {
    earlier_break_handler = dos_get_vector(DOS_BREAK_VECTOR);
    dos_set_vector(DOS_BREAK_VECTOR, break_entry_address());
}

// DOS also takes INT 23h back from the PSP when the program ends.
void break_handler_remove() { dos_set_vector(DOS_BREAK_VECTOR, earlier_break_handler); }

void critical_error_handler_install() {
    critical_error_answer = dos_major_version() >= FIRST_DOS_WITH_FAIL ? CRITICAL_ERROR_FAIL : CRITICAL_ERROR_IGNORE;
    earlier_critical_error_handler = dos_get_vector(DOS_CRITICAL_ERROR_VECTOR);
    dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, critical_error_entry_address());
}

// DOS takes INT 24h back from the PSP at exit too.
void critical_error_handler_remove() { dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, earlier_critical_error_handler); }
