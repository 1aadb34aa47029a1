// TICKS.COM, a test tool (not shipped): TICKS
//
// Prints the BIOS's count of timer ticks since midnight (about 18.2 a
// second, the dword at 0040:006C) and the handler INT 1Bh leads to:
//   TICKS=<decimal> INT1B=<segment>:<offset>
// Run before and after a program, it says how long that program took on the
// emulated PC's own clock and whether it gave INT 1Bh back, which DOS does
// not take back at a program's exit. Exit status 0.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_memory.h"
#include "tests/dos/tool_text.h"

namespace {
constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t TIMER_TICKS = 0x6C;
constexpr uint8_t CTRL_BREAK_VECTOR = 0x1B;
}  // namespace

void program_main(int, char**) {
    // The timer's interrupt may carry the low word into the high one
    // between the two reads: read again until the high word holds.
    uint16_t high;
    uint16_t low;
    do {
        high = peek16(BIOS_DATA_SEGMENT, TIMER_TICKS + 2);
        low = peek16(BIOS_DATA_SEGMENT, TIMER_TICKS);
    } while (high != peek16(BIOS_DATA_SEGMENT, TIMER_TICKS + 2));
    const FarAddress handler = dos_get_vector(CTRL_BREAK_VECTOR);
    char ticks_text[11], segment_text[5], offset_text[5];
    clib::printf("TICKS=%s INT1B=%s:%s\n", decimal(static_cast<uint32_t>(high) << 16 | low, ticks_text),
                 hex(handler.segment, 4, segment_text), hex(handler.offset, 4, offset_text));
    clib::exit(0);
}

// TICKS never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
