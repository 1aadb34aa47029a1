// PORTCHK.COM, a test tool (not shipped): PORTCHK <port 1-4>
//
// Prints one line with what a program leaves behind at a port: the handler
// its IRQ's vector leads to, the master 8259A's mask, request and in-service
// registers with the IRQ's own bit of each, and the UART's LCR, IER and MCR.
// For example:
//   COM1 BASE=03F8 IRQ=4 VECTOR=0C HANDLER=F000:FF53 IMR=B8 MASKED=1
//        IRR=00 REQUESTED=0 ISR=00 IN_SERVICE=0
//        LCR=03 IER=00 MCR=00 DTR=0 RTS=0 OUT1=0 OUT2=0 LOOP=0
// (all on one line). Exit status 0, or 1 for wrong arguments.
//
// It reads registers only, never through the driver, and only those whose
// reading changes nothing: not RBR (takes a byte), IIR (clears a THRE
// report), LSR or MSR (clear error and delta bits). LCR is printed because
// offset 1 reads DLM instead of IER while LCR_DLAB is set. The 8259A's IRR
// and ISR are read through OCW3, which leaves IRR selected afterwards, as
// the BIOS's initialisation does.
//
// The port addresses and IRQs are the PC's own assignments, kept here
// apart from the driver's table, so that a wrong row there shows up as a
// vector or mask left changed.
#include "clib/clib.h"
#include "hardware/pic_8259a.h"
#include "hardware/uart_8250.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_text.h"

namespace {
struct PortIdentity {
    uint16_t base_address;
    uint8_t irq;  // on the master 8259A
};

constexpr PortIdentity PC_PORTS[4] = {
    {0x3F8, 4},  // COM1
    {0x2F8, 3},  // COM2
    {0x3E8, 4},  // COM3
    {0x2E8, 3},  // COM4
};

[[noreturn]] void usage() {
    clib::printf("usage: PORTCHK <port 1-4>\n");
    clib::exit(1);
}

int16_t bit(uint8_t value, uint8_t mask) { return (value & mask) ? 1 : 0; }
}  // namespace

void program_main(int argc, char** argv) {
    int16_t port_number;
    if (argc != 2 || clib::sscanf(argv[1], "%d", &port_number) != 1 || port_number < 1 || port_number > 4) usage();
    const PortIdentity& port = PC_PORTS[port_number - 1];
    const uint8_t vector = static_cast<uint8_t>(PIC_VECTOR_BASE + port.irq);
    const uint8_t irq_bit = static_cast<uint8_t>(1u << port.irq);

    const FarAddress handler = dos_get_vector(vector);
    const uint8_t imr = port_in(PIC_MASK);
    port_out(PIC_COMMAND, PIC_READ_ISR);
    const uint8_t isr = port_in(PIC_COMMAND);
    port_out(PIC_COMMAND, PIC_READ_IRR);
    const uint8_t irr = port_in(PIC_COMMAND);
    const uint8_t lcr = port_in(static_cast<uint16_t>(port.base_address + UART_LCR));
    const uint8_t ier = port_in(static_cast<uint16_t>(port.base_address + UART_IER));
    const uint8_t mcr = port_in(static_cast<uint16_t>(port.base_address + UART_MCR));

    char base_text[5], vector_text[5], segment_text[5], offset_text[5];
    char imr_text[5], irr_text[5], isr_text[5], lcr_text[5], ier_text[5], mcr_text[5];
    clib::printf("COM%d BASE=%s IRQ=%d VECTOR=%s HANDLER=%s:%s IMR=%s MASKED=%d ", port_number,
                 hex(port.base_address, 4, base_text), port.irq, hex(vector, 2, vector_text),
                 hex(handler.segment, 4, segment_text), hex(handler.offset, 4, offset_text), hex(imr, 2, imr_text),
                 bit(imr, irq_bit));
    clib::printf("IRR=%s REQUESTED=%d ISR=%s IN_SERVICE=%d ", hex(irr, 2, irr_text), bit(irr, irq_bit),
                 hex(isr, 2, isr_text), bit(isr, irq_bit));
    clib::printf("LCR=%s IER=%s MCR=%s DTR=%d RTS=%d OUT1=%d OUT2=%d LOOP=%d\n", hex(lcr, 2, lcr_text),
                 hex(ier, 2, ier_text), hex(mcr, 2, mcr_text), bit(mcr, MCR_DTR), bit(mcr, MCR_RTS), bit(mcr, MCR_OUT1),
                 bit(mcr, MCR_OUT2), bit(mcr, MCR_LOOP));
    clib::exit(0);
}

// PORTCHK never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
