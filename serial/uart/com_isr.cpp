// Moving bytes between the UART and the rings: the interrupt handler's body
// and the caller's side of each ring.
//
// Each position has one writer: rx head and tx tail belong to com_isr, rx
// tail and tx head to ordinary code. A producer puts the byte in its slot
// before it moves head; a consumer takes the byte before it moves tail.
#include "hardware/pic_8259a.h"
#include "hardware/uart_8250.h"
#include "serial/uart/com_uart.h"

namespace {
// COM1 and COM3 share IRQ4, COM2 and COM4 IRQ3. Where com_open found the
// IRQ unmasked, another port's driver holds the line (a mouse driver, say),
// and interrupts go on to the handler the vector held before, as handlers
// that share an IRQ pass them on: one this UART did not raise is that
// driver's, and while the other UART drives the line too, its request can
// rise while this one's holds the line high, sharing its edge. Its UART
// holds its output high until its driver serves it, so on an edge-triggered
// line a request kept from it would be the last it ever made.
bool passes_on(uint8_t iir) {
    if (!com_state.irq_found_unmasked) return false;
    if (iir & IIR_NO_INT) return true;
    // MCR is read without side effects: the other UART drives the IRQ line
    // while its OUT2 is set and loopback off. An empty port reads FFh or 00h.
    return (port_in(com_state.partner_mcr) & (MCR_OUT2 | MCR_LOOP)) == MCR_OUT2;
}

// While the other driver runs, this UART's output stays low (IER 0), so
// that a request either UART makes meanwhile, or this one's as IER comes
// back, rises on a line the other has let fall: a fresh edge. The specific
// EOI after the handler ends the interrupt where it sends none, and changes
// nothing where it sent its own.
void pass_on(uint8_t ier_after) {
    port_out(com_reg(COM_IER), 0x00);
    interrupt_pass_on(com_state.saved_vector_segment, com_state.saved_vector_offset, com_reg(COM_IER), ier_after,
                      static_cast<uint8_t>(PIC_SPECIFIC_EOI | (com_state.vector_number - PIC_VECTOR_BASE)));
}

// Serves the one condition IIR reports, moving at most one byte. Only
// received data and THRE are enabled; only IIR bits 1 and 2 decide.
void serve(uint8_t source) {
    if (source == IIR_RDA) {
        ByteRing& rx = com_state.rx_ring;
        const uint16_t head = rx.head;
        rx.storage[head] = port_in(com_reg(COM_RBR));
        const uint16_t next = ring_next(head);
        // Full ring: head stays, so the byte is dropped and its slot reused.
        if (next != rx.tail) {
            compiler_barrier();
            rx.head = next;
        }
    } else if (source == IIR_THRE) {
        ByteRing& tx = com_state.tx_ring;
        const uint16_t tail = tx.tail;
        if (tail == tx.head) {
            port_out(com_reg(COM_IER), IER_RDA);  // nothing to send: THRE interrupt off
        } else {
            const uint8_t byte = tx.storage[tail];
            compiler_barrier();
            tx.tail = ring_next(tail);
            port_out(com_reg(COM_THR), byte);
        }
    }
}
}  // namespace

void com_isr() {
    // IIR bit 0 and the FIFO bits do not decide what is served, but bit 0
    // tells whose interrupt it is on a shared line. Once the close has
    // quieted the UART (IER 0, OUT2 clear), what still comes is a request
    // made as it went quiet, or the other port's: nothing to serve.
    const uint8_t iir = port_in(com_reg(COM_IIR));
    if (!com_state.quieted && !(com_state.irq_found_unmasked && (iir & IIR_NO_INT))) serve(iir & IIR_ID_MASK);
    const uint16_t ier = com_reg(COM_IER);
    if (passes_on(iir)) {
        pass_on(port_in(ier));
        return;
    }
    port_out(PIC_COMMAND, PIC_EOI);

    // The 8259A takes requests on the rising edge of the IRQ line. If another
    // source is still pending, the UART's output never went low and no new
    // edge would come. Dropping IER to 0 and back lowers the output and
    // raises it again, so a pending source interrupts anew after IRET.
    const uint8_t enabled = port_in(ier);
    port_out(ier, 0x00);
    port_out(ier, enabled);
}

void com_put_byte(int16_t value) {
    ByteRing& tx = com_state.tx_ring;
    const uint16_t head = tx.head;
    const uint16_t next = ring_next(head);
    // Full: com_isr frees a slot as the UART takes a byte; tail is volatile,
    // so every pass reads it afresh.
    while (next == tx.tail) cpu_spin();
    tx.storage[head] = static_cast<uint8_t>(value);
    compiler_barrier();  // the byte is in its slot before com_isr can see it
    tx.head = next;
    // With THR empty, enabling the THRE interrupt makes the UART request it.
    port_out(com_reg(COM_IER), IER_RDA | IER_THRE);
}

int16_t com_get_byte() {
    ByteRing& rx = com_state.rx_ring;
    const uint16_t tail = rx.tail;
    if (tail == rx.head) return 0;
    compiler_barrier();  // read the slot only after seeing head past it
    const uint8_t byte = rx.storage[tail];
    compiler_barrier();  // and before handing the slot back
    rx.tail = ring_next(tail);
    return byte;
}
