// The driver's state record, the COM port table, and the ring operations
// that need no UART.
#include "com.h"
#include "com_ring.h"
#include "platform.h"
#include "uart_8250.h"

ComPortState com_state;

// IRQ n of the master 8259A arrives on vector 8 + n and is masked by bit n.
const ComPortEntry COM_PORT_TABLE[4] = {
    {0x3F8, 0x0C, 0xEF, 0x10},  // COM1, IRQ4
    {0x2F8, 0x0B, 0xF7, 0x08},  // COM2, IRQ3
    {0x3E8, 0x0C, 0xEF, 0x10},  // COM3, IRQ4
    {0x2E8, 0x0B, 0xF7, 0x08},  // COM4, IRQ3
};

// In the order of ComRegister: THR, RBR, DLL, DLM, IER, IIR, LCR, MCR, LSR, MSR.
const uint16_t COM_REGISTER_OFFSET[COM_REGISTER_COUNT] = {
    UART_THR, UART_RBR, UART_DLL, UART_DLM, UART_IER, UART_IIR, UART_LCR, UART_MCR, UART_LSR, UART_MSR,
};

void com_select_port(int16_t index) {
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
