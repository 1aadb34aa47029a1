// The program's own INT 23h and INT 24h handlers under DOS, installed and
// removed through DOS's vector services. The same code runs on the real PC
// and on the simulated one; only the entries themselves (platform/dos/entry.s)
// and the DOS services differ.
#include "platform/os.h"
#include "platform/pc.h"

namespace {
constexpr uint8_t DOS_BREAK_VECTOR = 0x23;
constexpr uint8_t DOS_CRITICAL_ERROR_VECTOR = 0x24;

// The critical-error handler's answers in AL, and the answers INT 24h's AH
// says DOS allows. Fail came with DOS 3.0; DOS 2 knows Ignore, Retry and
// Abort only, and sets none of AH's bits 3-5.
constexpr uint8_t CRITICAL_ERROR_IGNORE = 0;
constexpr uint8_t CRITICAL_ERROR_FAIL = 3;
constexpr uint8_t FAIL_ALLOWED = 0x08;
constexpr uint8_t IGNORE_ALLOWED = 0x20;
constexpr uint8_t FIRST_DOS_WITH_FAIL = 3;

// The answer to an error whose AH is ah. Where DOS knows Fail, the write
// fails and the program goes on to its close; but DOS turns a Fail it does
// not allow into Abort, which would end the program with the port hooked:
// then Ignore, where that is allowed. Where neither is, Fail (DOS makes
// it Abort; nothing kinder is left). Without Fail, Ignore always.
uint8_t critical_error_choice(bool fail_known, uint8_t ah) {
    if (!fail_known) return CRITICAL_ERROR_IGNORE;
    if (!(ah & FAIL_ALLOWED) && (ah & IGNORE_ALLOWED)) return CRITICAL_ERROR_IGNORE;
    return CRITICAL_ERROR_FAIL;
}

FarAddress earlier_break_handler;
FarAddress earlier_critical_error_handler;
}  // namespace

uint8_t critical_error_answers[CRITICAL_ERROR_ALLOWED_SETS];

void break_handler_install() {
    earlier_break_handler = dos_get_vector(DOS_BREAK_VECTOR);
    dos_set_vector(DOS_BREAK_VECTOR, break_entry_address());
}

// DOS also takes INT 23h back from the PSP when the program ends.
void break_handler_remove() { dos_set_vector(DOS_BREAK_VECTOR, earlier_break_handler); }

void critical_error_handler_install() {
    // Decided here, once, for every set of allowed answers: the entry only
    // looks its answer up.
    const bool fail_known = dos_major_version() >= FIRST_DOS_WITH_FAIL;
    for (uint8_t set = 0; set < CRITICAL_ERROR_ALLOWED_SETS; ++set)
        critical_error_answers[set] =
            critical_error_choice(fail_known, static_cast<uint8_t>(set << CRITICAL_ERROR_ALLOWED_SHIFT));
    earlier_critical_error_handler = dos_get_vector(DOS_CRITICAL_ERROR_VECTOR);
    dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, critical_error_entry_address());
}

// DOS takes INT 24h back from the PSP at exit too.
void critical_error_handler_remove() { dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, earlier_critical_error_handler); }
