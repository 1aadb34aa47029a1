// MCRSET.COM, a test tool (not shipped): MCRSET <port 1-4> <value 0-255>
//
// Writes value to the UART's MCR, so that a test can give DTR, RTS, OUT1
// and LOOP a known state before a program runs and check afterwards that
// the program left them so (PORTCHK reads them). Touches nothing else.
// Exit status 0, or 1 for wrong arguments.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "hardware/uart_8250.h"

namespace {
// The PC's own port addresses, as PORTCHK has them.
constexpr uint16_t PC_PORT_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

[[noreturn]] void usage() {
    clib::printf("usage: MCRSET <port 1-4> <value 0-255>\n");
    clib::exit(1);
}
}  // namespace

void program_main(int argc, char** argv) {
    int16_t port_number = 0;
    int16_t value = 0;
    if (argc != 3 || clib::sscanf(argv[1], "%d", &port_number) != 1 || port_number < 1 || port_number > 4 ||
        clib::sscanf(argv[2], "%d", &value) != 1 || value < 0 || value > 0xFF)
        usage();
    port_out(static_cast<uint16_t>(PC_PORT_BASE[port_number - 1] + UART_MCR), static_cast<uint8_t>(value));
    clib::exit(0);
}

// MCRSET never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
