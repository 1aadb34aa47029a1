// The UART driver's internals: its state record, the COM port table, the
// rings and the operations beyond com.h. For the driver's own sources, the
// DOS test tools and the host tests; the front end sees com.h alone.
#ifndef MORVANTE_COM_UART_H
#define MORVANTE_COM_UART_H

#include <stdint.h>

#include "platform/pc.h"
#include "serial/com.h"

// 8,196 slots (2004h), deliberately not 8,192: positions wrap by
// comparison, never by masking, so the size need not be a power of two.
constexpr uint16_t COM_RING_SIZE = 8196;
// The counts (com_rx_count, com_tx_count) are 16-bit signed, as is the
// difference of two positions they are made from.
static_assert(COM_RING_SIZE <= 0x7FFF, "ring counts and position differences must fit in int16_t");

// A circular byte buffer. Empty when head == tail; full when the slot after
// head is tail, so it holds at most COM_RING_SIZE - 1 bytes. Each position
// has one writer (the interrupt handler or ordinary code) and is read and
// written whole, as one 16-bit access (a RingPosition: a volatile 16-bit
// value, from the PC seam).
struct ByteRing {
    uint8_t storage[COM_RING_SIZE];
    RingPosition head;  // next slot to write
    RingPosition tail;  // next slot to read
};

// Indexes into ComPortState::register_address.
enum ComRegister : uint8_t {
    COM_THR,
    COM_RBR,
    COM_DLL,
    COM_DLM,
    COM_IER,
    COM_IIR,
    COM_LCR,
    COM_MCR,
    COM_LSR,
    COM_MSR,
    COM_REGISTER_COUNT
};

// All the driver's state, for the port opened last. Zero at program start.
struct ComPortState {
    uint8_t vector_number;     // processor vector of the port's IRQ
    uint8_t pic_enable_mask;   // ANDed into the 8259A mask to unmask the IRQ
    uint8_t pic_disable_bits;  // ORed into the 8259A mask to mask it again
    bool irq_found_unmasked;   // com_open found the IRQ unmasked: another port's driver holds it
    bool quieted;              // com_close has quieted the UART: com_isr leaves it alone
    uint16_t saved_vector_segment;
    uint16_t saved_vector_offset;
    uint16_t base_address;
    uint16_t register_address[COM_REGISTER_COUNT];
    uint16_t partner_mcr;  // MCR of the other port on the same IRQ line
    ByteRing rx_ring;
    ByteRing tx_ring;
};

// One row of the COM port table.
struct ComPortEntry {
    uint16_t base_address;
    uint8_t vector_number;
    uint8_t pic_enable_mask;
    uint8_t pic_disable_bits;
    uint16_t partner_mcr;  // MCR of the other port on the same IRQ line
};

extern ComPortState com_state;
extern const ComPortEntry COM_PORT_TABLE[4];
extern const uint16_t COM_REGISTER_OFFSET[COM_REGISTER_COUNT];

// Fills the port identity and the register address table from the COM port
// table: index 0, 1, 2 give COM1, COM2, COM3; any other value gives COM4
// (-1, 4 and 0x100 alike: the choice is made by comparing the whole 16-bit
// index, never by masking it). Touches nothing else.
void com_select_port(int16_t index);

// Bytes held in the receive and the transmit ring, 0 to COM_RING_SIZE - 1.
int16_t com_rx_count();
int16_t com_tx_count();

// com_isr (declared in platform/pc.h, which its entry calls) serves one
// condition the UART reports, moving at most one byte, then acknowledges the
// 8259A; where com_open found the IRQ unmasked, it passes the interrupt on
// to the handler found instead (interrupt_pass_on), when the UART did not
// raise it or the other port's UART drives the line too. It runs with
// interrupts disabled; the entry saves registers around it.

// The oldest received byte, 0 to 255, or 0 when the receive ring is empty.
int16_t com_get_byte();

// com_open gives up, with COM_OPEN_STUCK (com.h), when the UART still
// reports a pending interrupt after this many passes of the drain loop. A
// failed IER readback returns the byte read instead: IER written 0 read
// back nonzero (nothing answers, the bus reads FFh), or, ORed with
// COM_OPEN_ENABLES_LOST, IER written 03h read back otherwise (the bus reads
// 00h).
constexpr uint16_t COM_DRAIN_LIMIT = 1024;
constexpr int16_t COM_OPEN_ENABLES_LOST = 0x0200;

// How many times com_close reads the 8259A's request register while it
// lets a request of the port's IRQ that waits there into com_isr.
constexpr uint8_t COM_REQUEST_LOOKS = 16;

// The rest of the driver's interface, which neither the program nor the DOS
// tools call: the host tests hold each to the UART's registers
// (tests/host/com_control_test.cpp).

// Writes the low 8 bits of bits to MCR with OUT2 forced on.
void com_set_modem_control(int16_t bits);

// MSR in the high byte, LSR in the low byte (reading clears their
// delta and error bits).
uint16_t com_read_status();

// The position after pos: 1 on, back to slot 0 at the end of storage.
inline uint16_t ring_next(uint16_t pos) {
    ++pos;
    if (pos >= COM_RING_SIZE) pos = 0;
    return pos;
}

// The port register behind one entry of the register address table.
inline uint16_t com_reg(ComRegister r) { return com_state.register_address[r]; }

#endif
