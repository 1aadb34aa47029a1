// LOWMEM.COM, a test tool (not shipped): LOWMEM <paragraphs> <program> [args]
//
// Runs a program with the largest free memory block exactly <paragraphs>
// paragraphs long (16 bytes each, the PSP's 16 included), which is what
// DOS gives a .COM program, so that a program's own memory check can be
// tried below, at and above its need. It prints
//   LOWMEM: own block <b> paragraphs
//   LOWMEM: largest free block <n> paragraphs
// runs the program (INT 21h function 4B00h) with the arguments that follow
// its path, then prints
//   LOWMEM: child status <s>
//   LOWMEM: guard intact                  (or: guard overwritten at offset <o>)
//   LOWMEM: memory chain intact           (or: memory chain broken at segment <m>)
// and exits with the program's own status s. The program's output comes
// between the second line and the child status. The guard is a block of
// GUARD_PARAGRAPHS that LOWMEM keeps right after the program's, filled with
// a pattern before the EXEC and checked after it; the memory chain is walked
// from DOS's first memory control block to the last, and must hold the
// guard's block as LOWMEM made it. The first is the size of the block DOS gave
// LOWMEM itself, measured as a .COM's start-up does (PSP offset 2, the
// segment past the block, less the PSP's segment), before anything else,
// wrong arguments included: LOWMEM run by LOWMEM shows what the child got.
// Give the program's full path (C:\MORVANTE.COM): EXEC does not search PATH,
// and a .COM is not found without its extension.
//
// How the memory is laid out before the EXEC, from low addresses up:
//   LOWMEM's block, shrunk to what it needs: up to the top of its stack
//   a free hole, for the copy of the environment DOS makes first
//   a paragraph LOWMEM keeps, so that the hole stays apart
//   the free block of <paragraphs> paragraphs
//   the guard block, with its memory control block right at the free
//   block's end
//   blocks LOWMEM keeps, as large as they take
// DOS allocates first fit: the environment copy goes into the hole (it is
// made big enough), and the program then gets the largest block left. The
// hole and any other free fragment stay smaller than <paragraphs>, so that
// is the free block of the requested size.
//
// Exit status: the program's; 255 for wrong arguments or when the memory
// cannot be laid out or the EXEC fails (LOWMEM says why).
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_exec.h"
#include "tests/dos/tool_memory.h"
#include "tests/dos/tool_text.h"

namespace {
constexpr int STATUS_LOWMEM_FAILED = 255;
// The environment copy is about the size of LOWMEM's own environment; the
// program's path may be longer than LOWMEM's by up to this much.
constexpr uint16_t HOLE_MARGIN_PARAGRAPHS = 8;
// PSP offset 2Ch: the environment's segment. A memory control block sits
// in the paragraph before each block; offset 3 holds the block's size.
constexpr uint16_t PSP_BLOCK_END = 0x02;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t MCB_OWNER = 1;
constexpr uint16_t MCB_SIZE = 3;
constexpr uint8_t MCB_NEXT = 'M';  // signature of every block but the last
constexpr uint8_t MCB_LAST = 'Z';
// 4 KiB past the program's block, beyond the guard's own control block.
constexpr uint16_t GUARD_PARAGRAPHS = 256;
constexpr uint16_t GUARD_WORD = 0xA55A;
// More than any DOS has blocks: a chain that runs on is broken.
constexpr uint16_t MCB_CHAIN_LIMIT = 4096;
// Blocks taken to leave no free block as large as the one asked for.
constexpr int FILLER_LIMIT = 16;

[[noreturn]] void usage() {
    clib::printf("usage: LOWMEM <paragraphs> <program> [args]\n");
    clib::exit(STATUS_LOWMEM_FAILED);
}

[[noreturn]] void fail(const char* what, uint32_t value) {
    char text[11];
    clib::printf("LOWMEM: %s %s\n", what, decimal(value, text));
    clib::exit(STATUS_LOWMEM_FAILED);
}

// INT 21h function 52h: the segment of DOS's first memory control block,
// the word before the list of lists.
uint16_t first_mcb() {
    uint16_t segment;
    uint16_t offset;
    asm volatile(
        "pushw %%es\n\t"
        "movb $0x52, %%ah\n\t"
        "int $0x21\n\t"
        "movw %%es, %w0\n\t"
        "popw %%es"
        : "=r"(segment), "=b"(offset)
        :
        : "ax", "memory", "cc");
    return peek16(segment, static_cast<uint16_t>(offset - 2));
}

uint16_t largest_free_block() {
    const Allocation probe = dos_allocate(0xFFFF);
    if (probe.ok) fail("a block of FFFFh paragraphs was granted, at segment", probe.segment);
    return probe.largest;
}

uint16_t guard_segment;  // the guard block's first paragraph

void fill_guard() {
    for (uint16_t i = 0; i < GUARD_PARAGRAPHS * 8; ++i)
        poke16(static_cast<uint16_t>(guard_segment + i / 8), static_cast<uint16_t>(i % 8 * 2), GUARD_WORD);
}

// The offset of the first guard byte changed, from the end of the program's
// block (the guard's control block is the 16 bytes at 0), or 0 for none.
uint32_t guard_damage() {
    for (uint16_t i = 0; i < GUARD_PARAGRAPHS * 8; ++i) {
        const uint16_t word = peek16(static_cast<uint16_t>(guard_segment + i / 8), static_cast<uint16_t>(i % 8 * 2));
        if (word != GUARD_WORD) return 16u + 2u * i + ((word & 0xFF) == (GUARD_WORD & 0xFF) ? 1 : 0);
    }
    return 0;
}

// The segment of the first memory control block found wrong, or 0 when the
// chain runs from the first to a last block through the guard's as made.
uint16_t broken_mcb(uint16_t psp) {
    uint16_t mcb = first_mcb();
    bool guard_seen = false;
    for (uint16_t n = 0; n < MCB_CHAIN_LIMIT; ++n) {
        const uint8_t signature = peek8(mcb, 0);
        const uint16_t size = peek16(mcb, MCB_SIZE);
        if (signature != MCB_NEXT && signature != MCB_LAST) return mcb;
        if (mcb == guard_segment - 1) {
            if (size != GUARD_PARAGRAPHS || peek16(mcb, MCB_OWNER) != psp) return mcb;
            guard_seen = true;
        }
        if (signature == MCB_LAST) return guard_seen ? 0 : static_cast<uint16_t>(guard_segment - 1);
        if (static_cast<uint32_t>(mcb) + size + 1 > 0xFFFF) return mcb;
        mcb = static_cast<uint16_t>(mcb + size + 1);
    }
    return mcb;
}

// Shrinks LOWMEM's own block and leaves the largest free block exactly
// `paragraphs` long, with a hole below it for the environment copy and the
// guard right after it.
void lay_out_memory(uint16_t paragraphs) {
    const uint16_t psp = code_segment();
    uint16_t needed;
    if (!shrink_own_block(needed)) fail("cannot shrink its own block to paragraphs", needed);

    const uint16_t environment = peek16(psp, PSP_ENVIRONMENT);
    const uint16_t hole_size = static_cast<uint16_t>(
        (environment != 0 ? peek16(static_cast<uint16_t>(environment - 1), MCB_SIZE) : 0) + HOLE_MARGIN_PARAGRAPHS);
    if (paragraphs <= hole_size) fail("needs more paragraphs than the environment's hole, which is", hole_size);
    const Allocation hole = dos_allocate(hole_size);
    if (!hole.ok) fail("cannot allocate the environment's hole of paragraphs", hole_size);

    // A block standing for the spacer kept between the hole and the
    // program's block (so that DOS cannot join those two when both are
    // free), the program's control block and the program's block; then the
    // guard, whose control block is the paragraph right after it.
    const uint16_t spaced = static_cast<uint16_t>(paragraphs + 2);
    const Allocation spacer = dos_allocate(spaced);
    if (!spacer.ok) fail("the largest free block is too small, paragraphs:", spacer.largest);
    const Allocation guard = dos_allocate(GUARD_PARAGRAPHS);
    if (!guard.ok) fail("cannot allocate the guard, largest free block", guard.largest);
    guard_segment = guard.segment;
    if (guard_segment != spacer.segment + spaced + 1) fail("the guard is not next to the block, at", guard_segment);
    for (int n = 0;; ++n) {
        const uint16_t largest = largest_free_block();
        if (largest < paragraphs) break;
        if (n == FILLER_LIMIT) fail("free memory is too fragmented: still free in one block", largest);
        if (!dos_allocate(largest).ok) fail("cannot allocate paragraphs", largest);
    }
    fill_guard();
    // Shrunk to one paragraph, the spacer frees the program's block behind it.
    if (!dos_resize(spacer.segment, 1)) fail("cannot shrink the spacer at segment", spacer.segment);
    if (!dos_free(hole.segment)) fail("cannot free the hole at segment", hole.segment);

    const uint16_t left = largest_free_block();
    char text[11];
    clib::printf("LOWMEM: largest free block %s paragraphs\n", decimal(left, text));
    if (left != paragraphs) fail("memory is fragmented: the largest free block has paragraphs", left);
}
}  // namespace

void program_main(int argc, char** argv) {
    const uint16_t psp = code_segment();
    char own_text[11];
    clib::printf("LOWMEM: own block %s paragraphs\n",
                 decimal(static_cast<uint16_t>(peek16(psp, PSP_BLOCK_END) - psp), own_text));

    uint32_t paragraphs = 0;
    if (argc < 3 || !parse_unsigned(argv[1], 5, paragraphs) || paragraphs == 0 || paragraphs > 0xFFFE) usage();
    lay_out_memory(static_cast<uint16_t>(paragraphs));

    const uint16_t error = tool_exec(argv[2], 3, argc, argv);
    if (error != 0) fail("EXEC failed, DOS error", error);

    const uint16_t status = dos_child_status();
    char text[11];
    const uint8_t code = static_cast<uint8_t>(status & 0xFF);
    const int16_t how = static_cast<int16_t>(status >> 8);
    if (how != 0) clib::printf("LOWMEM: child ended abnormally, type %d\n", how);
    clib::printf("LOWMEM: child status %s\n", decimal(code, text));
    const uint32_t damage = guard_damage();
    if (damage == 0)
        clib::printf("LOWMEM: guard intact\n");
    else
        clib::printf("LOWMEM: guard overwritten at offset %s\n", decimal(damage, text));
    const uint16_t broken = broken_mcb(psp);
    if (broken == 0)
        clib::printf("LOWMEM: memory chain intact\n");
    else
        clib::printf("LOWMEM: memory chain broken at segment %s\n", decimal(broken, text));
    clib::exit(code);
}

// LOWMEM never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
