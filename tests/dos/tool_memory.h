// Memory for the DOS test tools: far words by segment and offset, and DOS's
// memory blocks (INT 21h functions 48h, 49h and 4Ah).
#ifndef MORVANTE_TOOL_MEMORY_H
#define MORVANTE_TOOL_MEMORY_H

#include <stdint.h>

// The tool's own segment (a .COM has one: CS = DS = ES = SS, the PSP at 0).
uint16_t code_segment();

uint16_t peek16(uint16_t segment, uint16_t offset);
void poke16(uint16_t segment, uint16_t offset, uint16_t value);
uint8_t peek8(uint16_t segment, uint16_t offset);

// INT 21h function 48h. On success segment is the block's; on failure
// largest is the largest block DOS could give.
struct Allocation {
    bool ok;
    uint16_t segment;
    uint16_t largest;
};
Allocation dos_allocate(uint16_t paragraphs);

// INT 21h function 49h.
bool dos_free(uint16_t segment);

// INT 21h function 4Ah on the block at segment.
bool dos_resize(uint16_t segment, uint16_t paragraphs);

// DOS gives a .COM all free memory. Shrinks the tool's own block to what
// the tool uses, up to the top of its stack, so that its allocations and a
// program it runs can have the rest. paragraphs is set to that size, for
// the tool's message when DOS refuses (false).
bool shrink_own_block(uint16_t& paragraphs);

#endif
