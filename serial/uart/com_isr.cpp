// Moving bytes between the UART and the rings: the interrupt handler's body
// and the caller's side of each ring.
//
// Each position has one writer: rx head and tx tail belong to com_isr, rx
// tail and tx head to ordinary code. A producer puts the byte in its slot
// before it moves head; a consumer takes the byte before it moves tail.
#include "hardware/pic_8259a.h"
#include "hardware/uart_8250.h"
#include "serial/uart/com_uart.h"

void com_isr() {
    // Each interrupt serves the one condition IIR reports, moving at most
    // one byte. Only bits 1 and 2 decide; bit 0 and the FIFO bits do not.
    const uint8_t source = port_in(com_reg(COM_IIR)) & IIR_ID_MASK;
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
    port_out(PIC_COMMAND, PIC_EOI);

    // The 8259A takes requests on the rising edge of the IRQ line. If another
    // source is still pending, the UART's output never went low and no new
    // edge would come. Dropping IER to 0 and back lowers the output and
    // raises it again, so a pending source interrupts anew after IRET.
    const uint16_t ier = com_reg(COM_IER);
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
