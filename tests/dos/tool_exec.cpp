#include "tests/dos/tool_exec.h"

#include "tests/dos/tool_memory.h"

// tool_exec.s: INT 21h function 4B00h; 0, or DOS's error code.
extern "C" [[gnu::regparm(0)]] uint16_t dos_exec(const char* path, const void* parameter_block);

namespace {
struct [[gnu::packed]] ExecParameterBlock {
    uint16_t environment;  // 0: a copy of the tool's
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

void form_command_tail(int first, int argc, char** argv) {
    uint16_t length = 0;
    for (int i = first; i < argc; ++i) {
        command_tail[1 + length++] = ' ';
        for (const char* p = argv[i]; *p; ++p) command_tail[1 + length++] = static_cast<uint8_t>(*p);
    }
    // The tail the tool itself got held at most 127 characters, so the
    // child's (shorter by the tool's own arguments) fits.
    command_tail[0] = static_cast<uint8_t>(length);
    command_tail[1 + length] = '\r';
}
}  // namespace

uint16_t tool_exec(const char* path, int first, int argc, char** argv) {
    form_command_tail(first, argc, argv);
    const uint16_t segment = code_segment();
    parameter_block = ExecParameterBlock{0,       offset_of(command_tail), segment, offset_of(blank_fcb),
                                         segment, offset_of(blank_fcb),    segment};
    return dos_exec(path, &parameter_block);
}

uint16_t dos_child_status() {
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return ax;
}
