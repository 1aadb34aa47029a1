// The program's own INT 23h, INT 1Bh and INT 24h handlers under DOS,
// installed and removed through DOS's vector services, and the pauses' look
// for a break. The same code runs on the real PC and on the simulated one;
// only the entries themselves (platform/dos/entry.s) and the DOS services
// differ.
#include "platform/os.h"
#include "platform/pc.h"

namespace {
constexpr uint8_t DOS_BREAK_VECTOR = 0x23;
constexpr uint8_t DOS_CRITICAL_ERROR_VECTOR = 0x24;
// The BIOS's keyboard handler (INT 9) calls INT 1Bh for Ctrl-Break, having
// emptied its buffer; DOS's own handler there sets a flag that DOS looks at
// in its calls. Ours keeps the break from DOS, which would otherwise echo
// "^C" and call INT 23h at some later call, and leaves it to the pauses.
constexpr uint8_t BIOS_CTRL_BREAK_VECTOR = 0x1B;

// The BIOS data area's keyboard buffer: the offsets (in segment 40h) of the
// next key to take and of the slot the next key goes in, equal when the
// buffer is empty. Each key is a word, its ASCII code in the low byte;
// Ctrl-C is 03h.
constexpr uint16_t KEYBOARD_HEAD = 0x1A;
constexpr uint16_t KEYBOARD_TAIL = 0x1C;
constexpr uint8_t CTRL_C = 0x03;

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
FarAddress earlier_ctrl_break_handler;
FarAddress earlier_critical_error_handler;

// While the break handler is installed: whether a break has come since.
bool break_handler_installed;
volatile bool break_came;

// Points vector at entry; returns what it held.
FarAddress hook(uint8_t vector, FarAddress entry) {
    const FarAddress earlier = dos_get_vector(vector);
    dos_set_vector(vector, entry);
    return earlier;
}
}  // namespace

uint8_t critical_error_answers[CRITICAL_ERROR_ALLOWED_SETS];
volatile uint8_t ctrl_break_pressed;

void break_received() {
    break_came = true;
    break_handler();
}

// The flag is cleared only when found set: a Ctrl-Break between the two
// would otherwise be lost. A Ctrl-C is looked for only at the head, as DOS
// looks: one typed behind other keys waits for them to be read. Found, it
// is taken out with the keys typed after it, as Ctrl-Break empties the
// buffer: the head moves to the tail as read. The keyboard handler writes
// only the tail and its slot, this only the head, so a key that comes
// meanwhile stays.
bool break_look() {
    if (!break_handler_installed) return false;
    bool found = false;
    if (ctrl_break_pressed) {
        ctrl_break_pressed = 0;
        found = true;
    }
    const uint16_t head = bios_data_word(KEYBOARD_HEAD);
    const uint16_t tail = bios_data_word(KEYBOARD_TAIL);
    if (head != tail && static_cast<uint8_t>(bios_data_word(head)) == CTRL_C) {
        bios_data_word_set(KEYBOARD_HEAD, tail);
        found = true;
    }
    if (found) break_received();
    return break_came;
}

// INT 23h first: DOS may notice a Ctrl-C at the calls that hook INT 1Bh.
// The flags are cleared before either vector leads to the program: a break
// the new handlers record as they are hooked is kept.
void break_handler_install() {
    break_came = false;
    ctrl_break_pressed = 0;
    earlier_break_handler = hook(DOS_BREAK_VECTOR, break_entry_address());
    earlier_ctrl_break_handler = hook(BIOS_CTRL_BREAK_VECTOR, ctrl_break_entry_address());
    break_handler_installed = true;
}

// DOS also takes INT 23h back from the PSP when the program ends, but never
// INT 1Bh: program_exit calls this on every ending (platform/os.h).
void break_handler_remove() {
    if (!break_handler_installed) return;
    break_handler_installed = false;
    dos_set_vector(BIOS_CTRL_BREAK_VECTOR, earlier_ctrl_break_handler);
    dos_set_vector(DOS_BREAK_VECTOR, earlier_break_handler);
}

void critical_error_handler_install() {
    // Decided here, once, for every set of allowed answers: the entry only
    // looks its answer up.
    const bool fail_known = dos_major_version() >= FIRST_DOS_WITH_FAIL;
    for (uint8_t set = 0; set < CRITICAL_ERROR_ALLOWED_SETS; ++set)
        critical_error_answers[set] =
            critical_error_choice(fail_known, static_cast<uint8_t>(set << CRITICAL_ERROR_ALLOWED_SHIFT));
    earlier_critical_error_handler = hook(DOS_CRITICAL_ERROR_VECTOR, critical_error_entry_address());
}

// DOS takes INT 24h back from the PSP at exit too.
void critical_error_handler_remove() { dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, earlier_critical_error_handler); }
