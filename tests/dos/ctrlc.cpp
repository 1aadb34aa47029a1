// CTRLC.COM, a test tool (not shipped): CTRLC <ticks 1-1000> [BREAK]
//
// Stays resident and types Ctrl-C into the next program: <ticks> timer
// ticks (of 55 ms) after that program's first write, and raises the break
// at its next DOS call, as DOS does with BREAK ON (ctrlc_resident.s). Stand-
// in for DOS's own check: DOSBox's DOS does not act on a Ctrl-C in the
// keyboard buffer. With BREAK it presses Ctrl-Break instead, as the BIOS's
// keyboard handler has it: the buffer emptied, the BIOS's break flag set,
// INT 1Bh called, the word 0000h queued. It prints
//   CTRLC: resident, Ctrl-C <ticks> ticks after the next write
// (Ctrl-Break with BREAK) and stays resident (exit status 0); 1 for wrong
// arguments. Once only: a second CTRLC in the same session would chain
// behind the first.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_text.h"

extern "C" char __image_end[];
extern "C" [[noreturn, gnu::regparm(0)]] void go_resident(uint16_t ticks, uint16_t paragraphs, bool ctrl_break);

void program_main(int argc, char** argv) {
    uint32_t ticks = 0;
    const bool ctrl_break = argc == 3 && clib::same_text(argv[2], "BREAK");
    if ((argc != 2 && !ctrl_break) || !parse_unsigned(argv[1], 4, ticks) || ticks < 1 || ticks > 1000) {
        clib::printf("usage: CTRLC <ticks 1-1000> [BREAK]\n");
        clib::exit(1);
    }
    char text[11];
    // Printed before the hooks are in: this write must not start the count.
    clib::printf("CTRLC: resident, %s %s ticks after the next write\n", ctrl_break ? "Ctrl-Break" : "Ctrl-C",
                 decimal(ticks, text));
    go_resident(static_cast<uint16_t>(ticks),
                static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__image_end) + 15) / 16), ctrl_break);
}

// CTRLC never points INT 23h at the break entry every DOS program links.
void break_handler() { clib::exit(3); }
