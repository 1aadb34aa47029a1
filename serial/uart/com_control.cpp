// Opening, closing and programming the port.
#include "hardware/pic_8259a.h"
#include "hardware/uart_8250.h"
#include "serial/uart/com_uart.h"

namespace {
// The master 8259A's request register: the IRQs that have made a request
// not yet taken. OCW3 selects it for port 20h's reads each time, as
// another handler may have chosen the in-service register meanwhile; it is
// left selected, as the BIOS's initialisation leaves it.
uint8_t pic_requests() {
    port_out(PIC_COMMAND, PIC_READ_IRR);
    return port_in(PIC_COMMAND);
}

// Requests the port's IRQ made that the mask held back wait in the 8259A:
// one the UART raised before the close masked it, and the one a board
// whose IRQ lines are pulled up makes as OUT2 lets the line float high.
// Given back with the vector, a waiting request would reach the handler
// found there, which may send no EOI (a BIOS's default IRET): the IRQ,
// and every one of lower priority, would then stay in service. So each is
// let into com_isr while it still holds the vector, which ends it. An
// interrupt is taken at the next instruction once unmasked; the bound is
// for a caller that has interrupts disabled, whose request then waits.
void take_waiting_requests() {
    const uint8_t bit = com_state.pic_disable_bits;
    if (!(pic_requests() & bit)) return;
    port_out(PIC_MASK, port_in(PIC_MASK) & com_state.pic_enable_mask);
    for (uint8_t looks = 0; looks < COM_REQUEST_LOOKS && (pic_requests() & bit); ++looks) {
    }
    port_out(PIC_MASK, port_in(PIC_MASK) | bit);
}
}  // namespace

int16_t com_open(int16_t index) {
    com_select_port(index);
    com_flush();  // com_isr must never see positions that were not reset
    com_state.quieted = false;

    const FarAddress earlier = dos_get_vector(com_state.vector_number);
    com_state.saved_vector_segment = earlier.segment;
    com_state.saved_vector_offset = earlier.offset;
    // Hook the vector before unmasking, so every IRQ from here enters com_isr.
    dos_set_vector(com_state.vector_number, com_isr_entry_address());
    // The IRQ found unmasked already serves a driver of the other port on
    // the same line: the close must leave it unmasked for that driver.
    const uint8_t imr = port_in(PIC_MASK);
    com_state.irq_found_unmasked = !(imr & com_state.pic_disable_bits);
    port_out(PIC_MASK, imr & com_state.pic_enable_mask);

    const uint16_t lcr = com_reg(COM_LCR);
    port_out(lcr, port_in(lcr) & static_cast<uint8_t>(~LCR_DLAB));

    // IER bits 4-7 always read 0 and bits 0-3 as written, on the 8250,
    // 16450 and 16550A alike. An empty bus that reads FFh fails the first
    // test, one that reads 00h the second. The enables are read back before
    // com_isr can change them.
    const uint16_t ier = com_reg(COM_IER);
    port_out(ier, 0x00);
    const uint8_t readback = port_in(ier);
    if (readback != 0) return readback;
    cpu_disable_interrupts();
    port_out(ier, IER_RDA | IER_THRE);
    const uint8_t enabled = port_in(ier);
    cpu_enable_interrupts();
    if (enabled != (IER_RDA | IER_THRE)) return static_cast<int16_t>(COM_OPEN_ENABLES_LOST | enabled);

    // Clear every source pending in the UART before OUT2 connects it to the
    // IRQ line: RBR clears received data, LSR line status, MSR modem
    // status, and an IIR read that reports THR empty clears that. Bounded,
    // in case the UART never reports itself quiet.
    uint16_t passes = 0;
    uint8_t iir;
    do {
        if (passes++ == COM_DRAIN_LIMIT) return COM_OPEN_STUCK;
        port_in(com_reg(COM_RBR));
        port_in(com_reg(COM_LSR));
        port_in(com_reg(COM_MSR));
        iir = port_in(com_reg(COM_IIR));
    } while (!(iir & IIR_NO_INT));

    // Leave the THRE interrupt off until a byte is queued. Chips that raise
    // THRE only when the enable bit goes from 0 to 1 would otherwise stay
    // silent at the first com_put_byte, whose write would change nothing.
    port_out(ier, IER_RDA);

    // OUT2 connects the UART to the IRQ line. Loopback, if earlier software
    // left it on, would keep every byte inside the chip (and on a PC board
    // cut the IRQ line too): it goes off in the same write. DTR, RTS and
    // OUT1 stay as found.
    const uint16_t mcr = com_reg(COM_MCR);
    port_out(mcr, static_cast<uint8_t>((port_in(mcr) & ~MCR_LOOP) | MCR_OUT2));
    // A byte from the device that came after the drain has the UART's output
    // high already as OUT2 connects it. Where an idle IRQ line is pulled
    // high, the edge-triggered 8259A then sees no rising edge, and none comes
    // while that byte waits: nothing would ever be sent. Lowering the output
    // and raising it again makes the edge.
    if (!(port_in(com_reg(COM_IIR)) & IIR_NO_INT)) {
        port_out(ier, 0x00);
        port_out(ier, IER_RDA);
    }
    com_flush();
    return 0;
}

void com_close() {
    // Mask first so com_isr is not entered while the UART is quieted; the
    // vector is put back while the IRQ is still masked.
    port_out(PIC_MASK, port_in(PIC_MASK) | com_state.pic_disable_bits);
    const uint16_t lcr = com_reg(COM_LCR);
    port_out(lcr, port_in(lcr) & static_cast<uint8_t>(~LCR_DLAB));
    port_out(com_reg(COM_IER), 0x00);
    const uint16_t mcr = com_reg(COM_MCR);
    port_out(mcr, port_in(mcr) & static_cast<uint8_t>(~MCR_OUT2));
    com_state.quieted = true;
    take_waiting_requests();
    dos_set_vector(com_state.vector_number, FarAddress{com_state.saved_vector_segment, com_state.saved_vector_offset});
    // COM1 and COM3 share IRQ4, COM2 and COM4 IRQ3: an IRQ found unmasked
    // belongs to the other port's driver, whose handler is back in place
    // now. A request its UART made since com_isr passed the last one on
    // waits in the 8259A and reaches that handler as the bit clears.
    if (com_state.irq_found_unmasked) port_out(PIC_MASK, port_in(PIC_MASK) & com_state.pic_enable_mask);
}

// Ports are reached by number only: com_driver.h.
int16_t com_open_path(const char*) { return 1; }
const char* com_device_name() { return nullptr; }
const char* com_open_advice() { return nullptr; }
bool com_not_a_port() { return false; }
int com_list_ports(void (*)(const char*)) { return 0; }
const char* com_system_console(int16_t) { return nullptr; }
const char* com_system_console_path(const char*) { return nullptr; }

// com_close leaves the ring positions as they are and the handler is no
// longer entered, so after the close this is what was never sent.
int16_t com_unsent() { return com_tx_count(); }

// Bytes stay queued only while the UART's transmitter interrupt does not
// reach com_isr: the IRQ line the port is wired to is not the one hooked.
const char* com_error() {
    return com_state.vector_number == pic_vector(IRQ3) ? "no interrupt on IRQ3" : "no interrupt on IRQ4";
}

bool com_is_open() {
    // Before com_select_port has run the vector number is 0, which never
    // leads to com_isr.
    return dos_get_vector(com_state.vector_number) == com_isr_entry_address();
}

void com_set_line(uint16_t baud, int16_t line_control) {
    // 0 asks for no change; 1 has no divisor that fits in 16 bits.
    if (baud <= 1) return;
    const uint16_t divisor = static_cast<uint16_t>(UART_BASE_BAUD / baud);

    // While DLAB is set, offsets 0 and 1 reach the divisor latch, not the
    // RBR, THR and IER that com_isr uses: keep it out until DLAB is clear.
    // 0xFF (not just DLAB) also holds the line in break meanwhile.
    cpu_disable_interrupts();
    port_out(com_reg(COM_LCR), 0xFF);
    port_out(com_reg(COM_DLL), static_cast<uint8_t>(divisor & 0xFF));
    port_out(com_reg(COM_DLM), static_cast<uint8_t>(divisor >> 8));
    port_out(com_reg(COM_LCR), static_cast<uint8_t>(line_control & 0x7F));
    cpu_enable_interrupts();
}

void com_set_modem_control(int16_t bits) {
    // OUT2 stays on: it connects the UART's interrupt to the IRQ line.
    port_out(com_reg(COM_MCR), static_cast<uint8_t>((bits & 0xFF) | MCR_OUT2));
}

uint16_t com_read_status() {
    const uint8_t msr = port_in(com_reg(COM_MSR));
    const uint8_t lsr = port_in(com_reg(COM_LSR));
    return static_cast<uint16_t>(msr << 8 | lsr);
}
