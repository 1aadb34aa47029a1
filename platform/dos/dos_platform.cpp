// The platform seam on the real PC under MS-DOS: the INT 21h services, the
// entries' addresses and the start-up's C++ half.
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/pc/cmdline.h"

// The assembly entries (entry.s).
extern "C" void com_isr_entry();
extern "C" void break_entry();
extern "C" void ctrl_break_entry();
extern "C" void critical_error_entry();
// PSP offset 80h: the length of the command tail, then the tail itself
// (placed there by the linker script).
extern "C" const volatile uint8_t psp_command_tail[128];

namespace {
uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Offsets within the program's one segment fit in 16 bits.
FarAddress entry_address(void (*entry)()) {
    return FarAddress{code_segment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry))};
}
}  // namespace

FarAddress dos_get_vector(uint8_t vector) {
    uint16_t segment;
    uint16_t offset;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w0\n\t"
        "popw %%es"
        : "=c"(segment), "=b"(offset)
        : "a"(static_cast<uint16_t>(0x3500 | vector))
        : "memory", "cc");
    return FarAddress{segment, offset};
}

void dos_set_vector(uint8_t vector, FarAddress handler) {
    // DS:DX is the handler; no memory operand may be used while DS is moved.
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w1, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2500 | vector)), "b"(handler.segment), "d"(handler.offset)
        : "memory", "cc");
}

uint8_t dos_major_version() {
    uint16_t ax;
    asm volatile("int $0x21" : "=a"(ax) : "a"(static_cast<uint16_t>(0x3000)) : "bx", "cx", "memory", "cc");
    return static_cast<uint8_t>(ax & 0xFF);
}

FarAddress com_isr_entry_address() { return entry_address(com_isr_entry); }
FarAddress break_entry_address() { return entry_address(break_entry); }
FarAddress ctrl_break_entry_address() { return entry_address(ctrl_break_entry); }
FarAddress critical_error_entry_address() { return entry_address(critical_error_entry); }

// INT 21h function 40h on handle 1, standard output. Kept apart from its
// callers, so that error_write below is a jump to it.
[[gnu::noinline]] void console_write(const char* bytes, uint16_t length) {
    uint16_t ax;
    asm volatile("int $0x21"
                 : "=a"(ax)
                 : "a"(static_cast<uint16_t>(0x4000)), "b"(static_cast<uint16_t>(1)), "c"(length), "d"(bytes)
                 : "memory", "cc");
    (void)ax;  // a short count (disk full) leaves nothing better to do
}

// Every message goes to standard output, errors included, so that a batch
// file's "> FILE" keeps the reason for a failure with the rest of the run's
// text.
void error_write(const char* bytes, uint16_t length) { console_write(bytes, length); }

// No failed write is kept (platform/os.h): the DOS command reports none, as
// DOS's own commands do not.
const char* console_write_error() { return nullptr; }

// INT 21h function 4Ch, with INT 1Bh given back first (platform/os.h).
void program_exit(uint8_t status) {
    break_handler_remove();
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)) : "memory");
    __builtin_unreachable();
}

// Called by the start-up (crt0.s) with the stack, BSS and ESP set up.
extern "C" [[noreturn]] void dos_start() {
    char buffer[CMDLINE_BUFFER_SIZE];
    char* argv[CMDLINE_MAX_ARGS + 1];
    const uint8_t length = psp_command_tail[0];
    const char* tail = const_cast<const char*>(reinterpret_cast<const volatile char*>(&psp_command_tail[1]));
    const int argc = split_command_tail(tail, length, buffer, argv);
    program_main(argc, argv);
}

// The compiler may call these for copies and clears of whole objects.
extern "C" void* memset(void* dest, int value, unsigned long count) {
    auto* d = static_cast<unsigned char*>(dest);
    while (count--) *d++ = static_cast<unsigned char>(value);
    return dest;
}

extern "C" void* memcpy(void* dest, const void* src, unsigned long count) {
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    while (count--) *d++ = *s++;
    return dest;
}
