// The platform seam on the real PC under MS-DOS: INT 21h services and the
// start-up's C++ half.
#include "cmdline.h"
#include "platform.h"

extern "C" void com_isr_entry();
extern "C" void break_entry();
extern "C" void critical_error_entry();
extern "C" uint8_t critical_error_answer;  // AL on return from critical_error_entry
// PSP offset 80h: the length of the command tail, then the tail itself
// (placed there by the linker script).
extern "C" const volatile uint8_t psp_command_tail[128];
int main(int argc, char** argv);

namespace {
uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Offsets within the program's one segment fit in 16 bits.
uint16_t offset_of(void (*entry)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry));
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

FarAddress com_isr_entry_address() { return FarAddress{code_segment(), offset_of(com_isr_entry)}; }

namespace {
constexpr uint8_t DOS_BREAK_VECTOR = 0x23;
FarAddress dos_break_handler;  // what INT 23h held before ours
}  // namespace

void break_handler_install() {
    dos_break_handler = dos_get_vector(DOS_BREAK_VECTOR);
    dos_set_vector(DOS_BREAK_VECTOR, FarAddress{code_segment(), offset_of(break_entry)});
}

// DOS also takes INT 23h back from the PSP when the program ends.
void break_handler_remove() { dos_set_vector(DOS_BREAK_VECTOR, dos_break_handler); }

namespace {
constexpr uint8_t DOS_CRITICAL_ERROR_VECTOR = 0x24;
// The critical-error handler's answers in AL. Fail came with DOS 3.0; DOS 2
// knows Ignore, Retry and Abort only.
constexpr uint8_t CRITICAL_ERROR_IGNORE = 0;
constexpr uint8_t CRITICAL_ERROR_FAIL = 3;
FarAddress dos_critical_error_handler;  // what INT 24h held before ours

// INT 21h function 30h: the major version in AL (0 on DOS 1).
uint8_t dos_major_version() {
    uint16_t ax;
    asm volatile("int $0x21" : "=a"(ax) : "a"(static_cast<uint16_t>(0x3000)) : "bx", "cx", "memory", "cc");
    return static_cast<uint8_t>(ax & 0xFF);
}
}  // namespace

void critical_error_handler_install() {
    critical_error_answer = dos_major_version() >= 3 ? CRITICAL_ERROR_FAIL : CRITICAL_ERROR_IGNORE;
    dos_critical_error_handler = dos_get_vector(DOS_CRITICAL_ERROR_VECTOR);
    dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, FarAddress{code_segment(), offset_of(critical_error_entry)});
}

// DOS takes INT 24h back from the PSP at exit too.
void critical_error_handler_remove() { dos_set_vector(DOS_CRITICAL_ERROR_VECTOR, dos_critical_error_handler); }

void dos_write_stdout(const char* bytes, uint16_t length) {
    uint16_t ax;
    asm volatile("int $0x21"
                 : "=a"(ax)
                 : "a"(static_cast<uint16_t>(0x4000)), "b"(static_cast<uint16_t>(1)), "c"(length), "d"(bytes)
                 : "memory", "cc");
    (void)ax;  // a short count (disk full) leaves nothing better to do
}

// Every message on handle 1: a batch file's "> FILE" then keeps the reason
// for a failure with the rest of the run's text. The same code as
// dos_write_stdout, under a second name.
void dos_write_errors(const char* bytes, uint16_t length) __attribute__((alias("_Z16dos_write_stdoutPKct")));

void dos_exit(uint8_t status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)) : "memory");
    __builtin_unreachable();
}

// Called by the start-up with the stack, BSS and ESP set up.
extern "C" [[noreturn]] void dos_start() {
    char buffer[CMDLINE_BUFFER_SIZE];
    char* argv[CMDLINE_MAX_ARGS + 1];
    const uint8_t length = psp_command_tail[0];
    const char* tail = const_cast<const char*>(reinterpret_cast<const volatile char*>(&psp_command_tail[1]));
    const int argc = split_command_tail(tail, length, buffer, argv);
    main(argc, argv);
    dos_exit(0);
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
