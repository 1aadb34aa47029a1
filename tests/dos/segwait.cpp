// SEGWAIT.COM, a test tool (not shipped): SEGWAIT <port 1-4> <baud>
//
// Shows that the port's interrupt entry works whatever segments and stack
// it interrupts, as when DOS, the BIOS or a TSR runs. It opens the port
// with the driver, sets the baud rate and 8N1, queues QUEUED_BYTES bytes
// (byte i is (i * 37 + 11) mod 256) and then waits in segwait_loop.s with
// DS and ES on a 64 KiB block of its own holding a canary pattern and SS:SP
// on a stack block of its own, until the transmit ring is empty (5 s at
// most). Then it lets the last bytes leave the UART, closes the port and
// prints
//   SEGWAIT: COM<n> queued <count> bytes
//   SEGWAIT: ring drained                  (or: ring not drained in 5 s)
//   SEGWAIT: registers intact              (or: ... changed, the kinds)
//   SEGWAIT: canary intact                 (or: canary overwritten at offset <o>)
//
// Exit status: 0 when everything was intact, 5 when something was not, 1
// for wrong arguments, 2 when no UART answers at the port, 3 on a break at
// one of its DOS calls, 255 when its memory cannot be had.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "serial/uart/com_uart.h"
#include "tests/dos/tool_memory.h"
#include "tests/dos/tool_port.h"
#include "tests/dos/tool_text.h"

extern "C" [[gnu::regparm(0)]] uint16_t foreign_wait(uint16_t data_segment, uint16_t stack_segment,
                                                     const volatile uint16_t* head, const volatile uint16_t* tail,
                                                     uint16_t ticks);

namespace {
constexpr uint16_t QUEUED_BYTES = 300;
constexpr uint16_t WAIT_TICKS = 91;              // 5 s of the BIOS's 18.2 Hz count
constexpr uint16_t SCRATCH_PARAGRAPHS = 0x1000;  // a whole segment: any offset DS may be used at
constexpr uint16_t STACK_PARAGRAPHS = 0x80;      // 2 KiB; segwait_loop.s starts SP at 0800h
constexpr uint16_t CANARY_WORD = 0x6B6B;

// segwait_loop.s's result bits.
constexpr uint16_t WAIT_TIMED_OUT = 0x01;
constexpr uint16_t WAIT_REGISTERS = 0x02;
constexpr uint16_t WAIT_STACK = 0x04;
constexpr uint16_t WAIT_SEGMENTS = 0x08;

enum : uint8_t { STATUS_INTACT = 0, STATUS_INTERRUPTED = 3, STATUS_DAMAGED = 5, STATUS_NO_MEMORY = 255 };

[[noreturn]] void no_memory(const char* what) {
    clib::printf("SEGWAIT: cannot get %s\n", what);
    clib::exit(STATUS_NO_MEMORY);
}

uint8_t pattern(uint16_t i) { return static_cast<uint8_t>(i * 37 + 11); }

// The whole segment's words, at offsets 0 to FFFEh.
void fill_canary(uint16_t segment) {
    uint16_t offset = 0;
    do {
        poke16(segment, offset, CANARY_WORD);
        offset = static_cast<uint16_t>(offset + 2);
    } while (offset != 0);
}

// The offset of the first word changed, or -1 for none.
int32_t canary_damage(uint16_t segment) {
    uint16_t offset = 0;
    do {
        if (peek16(segment, offset) != CANARY_WORD) return offset;
        offset = static_cast<uint16_t>(offset + 2);
    } while (offset != 0);
    return -1;
}
}  // namespace

void program_main(int argc, char** argv) {
    const PortArguments arguments = tool_port_arguments("SEGWAIT", argc, argv);
    const int16_t port_number = arguments.port_number;

    uint16_t own;
    if (!shrink_own_block(own)) no_memory("its own block down to size");
    const Allocation scratch = dos_allocate(SCRATCH_PARAGRAPHS);
    if (!scratch.ok) no_memory("a 64 KiB data block");
    const Allocation stack = dos_allocate(STACK_PARAGRAPHS);
    if (!stack.ok) no_memory("a stack block");
    fill_canary(scratch.segment);

    tool_open_port("SEGWAIT", port_number, arguments.baud);
    for (uint16_t i = 0; i < QUEUED_BYTES; ++i) com_put_byte(pattern(i));

    const uint16_t found =
        foreign_wait(scratch.segment, stack.segment, &com_state.tx_ring.head, &com_state.tx_ring.tail, WAIT_TICKS);
    tool_close_port();
    const int32_t damage = canary_damage(scratch.segment);
    dos_free(stack.segment);
    dos_free(scratch.segment);

    char text[11];
    clib::printf("SEGWAIT: COM%d queued %s bytes\n", port_number, decimal(QUEUED_BYTES, text));
    clib::printf(found & WAIT_TIMED_OUT ? "SEGWAIT: ring not drained in 5 s\n" : "SEGWAIT: ring drained\n");
    if (found & (WAIT_REGISTERS | WAIT_STACK | WAIT_SEGMENTS))
        clib::printf("SEGWAIT: registers changed:%s%s%s\n", found & WAIT_REGISTERS ? " general" : "",
                     found & WAIT_STACK ? " stack" : "", found & WAIT_SEGMENTS ? " segment" : "");
    else
        clib::printf("SEGWAIT: registers intact\n");
    if (damage < 0)
        clib::printf("SEGWAIT: canary intact\n");
    else
        clib::printf("SEGWAIT: canary overwritten at offset %s\n", decimal(static_cast<uint32_t>(damage), text));
    clib::exit(found == 0 && damage < 0 ? STATUS_INTACT : STATUS_DAMAGED);
}

void break_handler() {
    if (com_is_open()) com_close();
    break_handler_remove();
    clib::printf("\nSEGWAIT: interrupted\n");
    clib::exit(STATUS_INTERRUPTED);
}
