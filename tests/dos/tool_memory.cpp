#include "tests/dos/tool_memory.h"

// The top of the stack, the last byte a tool uses, from the linker script.
// The tools take their need from it rather than from the script's
// __paragraphs_needed, which the memory test puts to the test.
extern "C" char __stack_top[];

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

void poke16(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile(
        "pushw %%fs\n\t"
        "movw %w0, %%fs\n\t"
        "movw %w2, %%fs:(%w1)\n\t"
        "popw %%fs"
        :
        : "r"(segment), "b"(offset), "r"(value)
        : "memory");
}

uint8_t peek8(uint16_t segment, uint16_t offset) { return static_cast<uint8_t>(peek16(segment, offset) & 0xFF); }

Allocation dos_allocate(uint16_t paragraphs) {
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
    return Allocation{!carry, ax, bx};
}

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

bool shrink_own_block(uint16_t& paragraphs) {
    paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__stack_top) + 15) / 16);
    return dos_resize(code_segment(), paragraphs);
}
