// The driver's state record, the COM port table, and the ring operations
// that need no UART.
#include "hardware/pic_8259a.h"
#include "hardware/uart_8250.h"
#include "serial/uart/com_uart.h"

ComPortState com_state;

namespace {
// A port at base whose UART interrupts on IRQ irq of the master 8259A, which
// it shares with the port at partner: the vector it arrives on, the mask
// that unmasks it (every bit but its own), the bit that masks it again, and
// the partner's MCR.
constexpr ComPortEntry port_on_irq(uint16_t base, uint8_t irq, uint16_t partner) {
    return ComPortEntry{base, pic_vector(irq), static_cast<uint8_t>(~pic_mask_bit(irq)), pic_mask_bit(irq),
                        static_cast<uint16_t>(partner + UART_MCR)};
}
}  // namespace

// The PC's standard ports: vectors 0Ch and 0Bh, masks EFh/10h and F7h/08h;
// COM1 and COM3 share IRQ4, COM2 and COM4 IRQ3.
const ComPortEntry COM_PORT_TABLE[4] = {
    port_on_irq(0x3F8, IRQ4, 0x3E8),  // COM1
    port_on_irq(0x2F8, IRQ3, 0x2E8),  // COM2
    port_on_irq(0x3E8, IRQ4, 0x3F8),  // COM3
    port_on_irq(0x2E8, IRQ3, 0x2F8),  // COM4
};

// In the order of ComRegister: THR, RBR, DLL, DLM, IER, IIR, LCR, MCR, LSR, MSR.
const uint16_t COM_REGISTER_OFFSET[COM_REGISTER_COUNT] = {
    UART_THR, UART_RBR, UART_DLL, UART_DLM, UART_IER, UART_IIR, UART_LCR, UART_MCR, UART_LSR, UART_MSR,
};

void com_select_port(int16_t index) {
    // A chain of comparisons, not an index into the table: every value but
    // 0, 1 and 2 is COM4, as the driver's callers rely on.
    const ComPortEntry& row = index == 0   ? COM_PORT_TABLE[0]
                              : index == 1 ? COM_PORT_TABLE[1]
                              : index == 2 ? COM_PORT_TABLE[2]
                                           : COM_PORT_TABLE[3];
    com_state.base_address = row.base_address;
    com_state.vector_number = row.vector_number;
    com_state.pic_enable_mask = row.pic_enable_mask;
    com_state.pic_disable_bits = row.pic_disable_bits;
    for (int i = 0; i < COM_REGISTER_COUNT; ++i)
        com_state.register_address[i] = static_cast<uint16_t>(row.base_address + COM_REGISTER_OFFSET[i]);
    com_state.partner_mcr = row.partner_mcr;
}

void com_flush() {
    // The handler writes rx head and tx tail: keep it out while all four move.
    cpu_disable_interrupts();
    com_state.rx_ring.head = 0;
    com_state.rx_ring.tail = 0;
    com_state.tx_ring.head = 0;
    com_state.tx_ring.tail = 0;
    cpu_enable_interrupts();
}

namespace {
int16_t ring_count(const ByteRing& ring) {
    // One of the two positions may move under us; each is read whole, so
    // the result is the count at one moment of the call.
    const uint16_t head = ring.head;
    const uint16_t tail = ring.tail;
    int16_t count = static_cast<int16_t>(static_cast<int16_t>(head) - static_cast<int16_t>(tail));
    if (count < 0) count = static_cast<int16_t>(count + COM_RING_SIZE);
    return count;
}
}  // namespace

int16_t com_rx_count() { return ring_count(com_state.rx_ring); }
int16_t com_tx_count() { return ring_count(com_state.tx_ring); }
