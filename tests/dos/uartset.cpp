// UARTSET.COM, a test tool (not shipped):
//   UARTSET <port 1-4> <register> <value hex> [<register> <value hex> ...]
//
// Writes each value to the named UART register, in the order given, so that
// a test can leave a port as earlier software might have left it before a
// program runs: "UARTSET 1 MCR 11" for DTR and loopback, "UARTSET 1 IER 01
// LCR 83" for the receive interrupt on and DLAB left set (IER first: with
// DLAB set, offset 1 is DLM). The registers that can be named are the ones
// a write leaves set: THR (a byte to send), IER, FCR (16550), LCR, MCR and
// SCR. Values are two hex digits. Touches nothing else and reads nothing.
// Exit status 0, or 1 for wrong arguments (then nothing is written).
//
// The offsets are the 8250 datasheet's, written here apart from the
// program's header: a wrong offset there must not move both.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_text.h"

namespace {
// The PC's own port addresses, as PORTCHK has them.
constexpr uint16_t PC_PORT_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct WritableRegister {
    const char* name;
    uint8_t offset;
};

constexpr WritableRegister REGISTERS[] = {
    {"THR", 0}, {"IER", 1}, {"FCR", 2}, {"LCR", 3}, {"MCR", 4}, {"SCR", 7},
};

constexpr int MAX_WRITES = 8;

[[noreturn]] void usage() {
    clib::printf(
        "usage: UARTSET <port 1-4> <register> <value hex> [<register> <value hex> ...]\n"
        "       registers: THR IER FCR LCR MCR SCR\n");
    clib::exit(1);
}

// The register's offset, or -1 for a name not in the table.
int16_t offset_of(const char* name) {
    for (const WritableRegister& r : REGISTERS)
        if (clib::same_text(name, r.name)) return r.offset;
    return -1;
}
}  // namespace

void program_main(int argc, char** argv) {
    int16_t port_number = 0;
    if (argc < 4 || argc % 2 != 0 || (argc - 2) / 2 > MAX_WRITES || clib::sscanf(argv[1], "%d", &port_number) != 1 ||
        port_number < 1 || port_number > 4)
        usage();
    // Every pair is checked before the first write.
    uint16_t address[MAX_WRITES];
    uint8_t value[MAX_WRITES];
    const int writes = (argc - 2) / 2;
    for (int i = 0; i < writes; ++i) {
        const int16_t offset = offset_of(argv[2 + 2 * i]);
        uint32_t v = 0;
        if (offset < 0 || !parse_hex(argv[3 + 2 * i], 2, v)) usage();
        address[i] = static_cast<uint16_t>(PC_PORT_BASE[port_number - 1] + offset);
        value[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < writes; ++i) port_out(address[i], value[i]);
    clib::exit(0);
}

// UARTSET never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
