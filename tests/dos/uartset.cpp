// UARTSET.COM, a test tool (not shipped):
//   UARTSET <port 1-4> <register> <value hex> [<register> <value hex> ...]
//
// Writes each value to the named UART register, in the order given, so that
// a test can leave a port as earlier software might have left it before a
// program runs: "UARTSET 1 MCR 11" for DTR and loopback, "UARTSET 1 IER 01
// LCR 83" for the receive interrupt on and DLAB left set (IER first: with
// DLAB set, offset 1 is DLM). The registers that can be named are the ones
// a write leaves set: THR (a byte to send), IER, FCR (16550), LCR, MCR and
// SCR. Values are two hex digits.
//
// MASK is the port's IRQ bit in the master 8259A's mask register: "UARTSET
// 3 MASK 00" unmasks IRQ4, as a driver of COM1 (a mouse driver) leaves it;
// "MASK 01" masks it again. Its write reads the mask first and changes that
// bit alone. Nothing else is read, and nothing else touched.
// Exit status 0, or 1 for wrong arguments (then nothing is written).
//
// The offsets are the 8250 datasheet's and the IRQs the PC's, written here
// apart from the program's UART header and port table: a wrong value there
// must not move both.
#include "clib/clib.h"
#include "hardware/pic_8259a.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_text.h"

namespace {
// The PC's own port addresses and IRQs, as PORTCHK has them.
constexpr uint16_t PC_PORT_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t PC_PORT_IRQ[4] = {4, 3, 4, 3};

// The name of the mask bit, and the offset that stands for it below.
constexpr const char* MASK_NAME = "MASK";
constexpr int16_t MASK_OFFSET = -2;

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
        "       registers: THR IER FCR LCR MCR SCR, and MASK (00 or 01: the IRQ's 8259A mask bit)\n");
    clib::exit(1);
}

// The register's offset, MASK_OFFSET for the mask bit, or -1 for a name
// not in the table.
int16_t offset_of(const char* name) {
    if (clib::same_text(name, MASK_NAME)) return MASK_OFFSET;
    for (const WritableRegister& r : REGISTERS)
        if (clib::same_text(name, r.name)) return r.offset;
    return -1;
}

// Sets (set) or clears the bit of irq in the 8259A's mask, the others as
// they are.
void write_mask_bit(uint8_t irq, bool set) {
    const uint8_t bit = pic_mask_bit(irq);
    const uint8_t imr = port_in(PIC_MASK);
    port_out(PIC_MASK, set ? static_cast<uint8_t>(imr | bit) : static_cast<uint8_t>(imr & ~bit));
}
}  // namespace

void program_main(int argc, char** argv) {
    int16_t port_number = 0;
    if (argc < 4 || argc % 2 != 0 || (argc - 2) / 2 > MAX_WRITES || clib::sscanf(argv[1], "%d", &port_number) != 1 ||
        port_number < 1 || port_number > 4)
        usage();
    // Every pair is checked before the first write.
    int16_t offset[MAX_WRITES];
    uint8_t value[MAX_WRITES];
    const int writes = (argc - 2) / 2;
    for (int i = 0; i < writes; ++i) {
        offset[i] = offset_of(argv[2 + 2 * i]);
        uint32_t v = 0;
        if (offset[i] == -1 || !parse_hex(argv[3 + 2 * i], 2, v)) usage();
        if (offset[i] == MASK_OFFSET && v > 1) usage();
        value[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < writes; ++i) {
        if (offset[i] == MASK_OFFSET)
            write_mask_bit(PC_PORT_IRQ[port_number - 1], value[i] != 0);
        else
            port_out(static_cast<uint16_t>(PC_PORT_BASE[port_number - 1] + offset[i]), value[i]);
    }
    clib::exit(0);
}

// UARTSET never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
