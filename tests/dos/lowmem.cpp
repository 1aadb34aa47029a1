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
// and exits with the program's own status s. The program's output comes
// between the last two lines. The first is the size of the block DOS gave
// LOWMEM itself, measured as a .COM's start-up does (PSP offset 2, the
// segment past the block, less the PSP's segment), before anything else,
// wrong arguments included: LOWMEM run by LOWMEM shows what the child got.
// Give the program's full path (C:\MORVANTE.COM): EXEC does not search PATH,
// and a .COM is not found without its extension.
//
// How the memory is laid out before the EXEC, from low addresses up:
//   LOWMEM's block, shrunk to what it needs (__paragraphs_needed)
//   a free hole, for the copy of the environment DOS makes first
//   a block LOWMEM keeps, as large as it takes
//   the free block of <paragraphs> paragraphs
// DOS allocates first fit: the environment copy goes into the hole (it is
// made big enough), and the program then gets the largest block left. The
// hole stays smaller than <paragraphs>, so that is the free block of the
// requested size.
//
// Exit status: the program's; 255 for wrong arguments or when the memory
// cannot be laid out or the EXEC fails (LOWMEM says why).
#include "clib.h"
#include "tool_text.h"
#include "platform.h"

// The linker script's figure: paragraphs from the PSP to the stack's top.
extern "C" char __paragraphs_needed[];
// lowmem_exec.s: INT 21h function 4B00h; 0, or DOS's error code.
extern "C" uint16_t dos_exec(const char* path, const void* parameter_block);

namespace {
constexpr int STATUS_LOWMEM_FAILED = 255;
// The environment copy is about the size of LOWMEM's own environment; the
// program's path may be longer than LOWMEM's by up to this much.
constexpr uint16_t HOLE_MARGIN_PARAGRAPHS = 8;
// PSP offset 2Ch: the environment's segment. A memory control block sits
// in the paragraph before each block; offset 3 holds the block's size.
constexpr uint16_t PSP_BLOCK_END = 0x02;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t MCB_SIZE = 3;

[[noreturn]] void usage() {
    clib::printf("usage: LOWMEM <paragraphs> <program> [args]\n");
    clib::exit(STATUS_LOWMEM_FAILED);
}

[[noreturn]] void fail(const char* what, uint32_t value) {
    char text[11];
    clib::printf("LOWMEM: %s %s\n", what, decimal(value, text));
    clib::exit(STATUS_LOWMEM_FAILED);
}

uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint16_t peek16(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile(
        "pushw %%fs\n\t"
        "movw %w1, %%fs\n\t"
        "movw %%fs:(%w2), %w0\n\t"
        "popw %%fs"
        : "=r"(value)
        : "r"(segment), "b"(offset)
        : "memory");
    return value;
}

// INT 21h function 48h. On success segment is the block's; on failure
// largest is the largest block DOS could give.
struct Allocation {
    bool ok;
    uint16_t segment;
    uint16_t largest;
};

Allocation dos_allocate(uint16_t paragraphs) {
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
    return Allocation{!carry, ax, bx};
}

uint16_t largest_free_block() {
    const Allocation probe = dos_allocate(0xFFFF);
    if (probe.ok) fail("a block of FFFFh paragraphs was granted, at segment", probe.segment);
    return probe.largest;
}

// INT 21h function 49h.
bool dos_free(uint16_t segment) {
    uint16_t ax = 0x4900;
    bool carry;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w2, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "=@ccc"(carry)
        : "r"(segment)
        : "memory");
    return !carry;
}

// INT 21h function 4Ah on the block at segment.
bool dos_resize(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    uint16_t bx = paragraphs;
    bool carry;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "+b"(bx), "=@ccc"(carry)
        : "r"(segment)
        : "memory");
    return !carry;
}

// INT 21h function 4Dh: AL the last child's exit status, AH how it ended
// (0 normally, 1 by Ctrl-C, 2 by a critical error, 3 resident).
uint16_t dos_child_status() {
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return ax;
}

struct [[gnu::packed]] ExecParameterBlock {
    uint16_t environment;  // 0: a copy of LOWMEM's
    uint16_t tail_offset;
    uint16_t tail_segment;
    uint16_t fcb1_offset;
    uint16_t fcb1_segment;
    uint16_t fcb2_offset;
    uint16_t fcb2_segment;
};
static_assert(sizeof(ExecParameterBlock) == 14, "EXEC takes a 14-byte parameter block");

// The program's two FCBs: unopened and blank (drive 0, the default one).
uint8_t blank_fcb[37];
// The program's command tail: length byte, text, CR.
uint8_t command_tail[128];
ExecParameterBlock parameter_block;

uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// argv[first..] joined as COMMAND.COM passes a tail: each argument after a
// space. Quotes the split removed are not put back.
void form_command_tail(int first, int argc, char** argv) {
    uint16_t length = 0;
    for (int i = first; i < argc; ++i) {
        command_tail[1 + length++] = ' ';
        for (const char* p = argv[i]; *p; ++p) command_tail[1 + length++] = static_cast<uint8_t>(*p);
    }
    // The tail LOWMEM itself got held at most 127 characters, so the
    // child's (shorter by the paragraph count and path) fits.
    command_tail[0] = static_cast<uint8_t>(length);
    command_tail[1 + length] = '\r';
}

// Shrinks LOWMEM's own block and leaves the largest free block exactly
// `paragraphs` long, with a hole below it for the environment copy.
void lay_out_memory(uint16_t paragraphs) {
    const uint16_t psp = code_segment();
    const uint16_t needed = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__paragraphs_needed));
    if (!dos_resize(psp, needed)) fail("cannot shrink its own block to paragraphs", needed);

    const uint16_t environment = peek16(psp, PSP_ENVIRONMENT);
    const uint16_t hole_size = static_cast<uint16_t>(
        (environment != 0 ? peek16(static_cast<uint16_t>(environment - 1), MCB_SIZE) : 0) + HOLE_MARGIN_PARAGRAPHS);
    if (paragraphs <= hole_size) fail("needs more paragraphs than the environment's hole, which is", hole_size);
    const Allocation hole = dos_allocate(hole_size);
    if (!hole.ok) fail("cannot allocate the environment's hole of paragraphs", hole_size);

    // Taking `taken` paragraphs from a free block of `largest` leaves
    // largest - taken - 1: one paragraph goes to the new block's MCB.
    const uint16_t largest = largest_free_block();
    if (largest < paragraphs) fail("the largest free block is too small, paragraphs:", largest);
    if (largest > paragraphs) {
        if (largest == paragraphs + 1) fail("cannot leave a free block one paragraph short of", largest);
        const uint16_t taken = static_cast<uint16_t>(largest - paragraphs - 1);
        if (!dos_allocate(taken).ok) fail("cannot allocate paragraphs", taken);
    }
    if (!dos_free(hole.segment)) fail("cannot free the hole at segment", hole.segment);

    const uint16_t left = largest_free_block();
    char text[11];
    clib::printf("LOWMEM: largest free block %s paragraphs\n", decimal(left, text));
    if (left != paragraphs) fail("memory is fragmented: the largest free block has paragraphs", left);
}
}  // namespace

int main(int argc, char** argv) {
    const uint16_t psp = code_segment();
    char own_text[11];
    clib::printf("LOWMEM: own block %s paragraphs\n",
                 decimal(static_cast<uint16_t>(peek16(psp, PSP_BLOCK_END) - psp), own_text));

    uint32_t paragraphs = 0;
    if (argc < 3 || !parse_unsigned(argv[1], 5, paragraphs) || paragraphs == 0 || paragraphs > 0xFFFE) usage();
    lay_out_memory(static_cast<uint16_t>(paragraphs));

    form_command_tail(3, argc, argv);
    parameter_block = ExecParameterBlock{0,
                                         offset_of(command_tail), psp,
                                         offset_of(blank_fcb), psp,
                                         offset_of(blank_fcb), psp};
    const uint16_t error = dos_exec(argv[2], &parameter_block);
    if (error != 0) fail("EXEC failed, DOS error", error);

    const uint16_t status = dos_child_status();
    char text[11];
    const uint8_t code = static_cast<uint8_t>(status & 0xFF);
    const int16_t how = static_cast<int16_t>(status >> 8);
    if (how != 0) clib::printf("LOWMEM: child ended abnormally, type %d\n", how);
    clib::printf("LOWMEM: child status %s\n", decimal(code, text));
    clib::exit(code);
}

// LOWMEM never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
