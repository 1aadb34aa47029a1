// The UART driver: one 8250-family UART at a time, interrupt driven, with a
// transmit ring and a receive ring shared with the interrupt handler. It
// implements the operations in com.h as follows.
//
// com_open(index) selects the port (index as for com_select_port), hooks its
// vector, unmasks its IRQ, enables the UART's receive interrupt and sets OUT2
// with loopback off (DTR, RTS and OUT1 as found). It returns 0 when a UART
// answers; nonzero when none does (the IER readback, or
// COM_OPEN_NEVER_QUIET). Either way the vector is hooked and com_close must
// follow.
//
// com_close masks the IRQ, quiets the UART (IER 0, OUT2 clear) and puts back
// the vector found by com_open, in that order. Bytes still queued are not
// sent; com_unsent counts them.
//
// com_set_line programs the divisor for baud (115200 / baud, truncated) and
// the line control byte (bits 0-6). Returns with interrupts enabled.
//
// com_flush empties both rings (queued bytes are dropped unsent). Returns
// with interrupts enabled, whatever their state on entry.
//
// com_put_byte waits while the transmit ring is full. Needs interrupts
// enabled and the port open.
//
// com_is_hooked is true from the moment com_open hooks the port's vector
// until com_close gives it back.
//
// Ports are reached by number only: com_open_path opens nothing and fails,
// and com_device_name is null. com_error names the IRQ the port's vector
// belongs to: bytes stay queued only when its interrupt never comes.
#ifndef MORVANTE_COM_DRIVER_H
#define MORVANTE_COM_DRIVER_H

#include <stdint.h>

#include "platform_io.h"

// Whether the driver opens ports through device files (com_open_path).
constexpr bool COM_DEVICE_PATHS = false;

// No argument names a port: the ports have numbers only.
inline bool com_names_port(const char*) { return false; }

constexpr uint16_t COM_RING_SIZE = 8196;

// A circular byte buffer. Empty when head == tail; full when the slot after
// head is tail, so it holds at most COM_RING_SIZE - 1 bytes. Each position
// has one writer (the interrupt handler or ordinary code) and is read and
// written whole, as one 16-bit access (a RingPosition: a volatile 16-bit
// value, from the platform).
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
    uint16_t saved_vector_segment;
    uint16_t saved_vector_offset;
    uint16_t base_address;
    uint16_t register_address[COM_REGISTER_COUNT];
    ByteRing rx_ring;
    ByteRing tx_ring;
};

// One row of the COM port table.
struct ComPortEntry {
    uint16_t base_address;
    uint8_t vector_number;
    uint8_t pic_enable_mask;
    uint8_t pic_disable_bits;
};

extern ComPortState com_state;
extern const ComPortEntry COM_PORT_TABLE[4];
extern const uint16_t COM_REGISTER_OFFSET[COM_REGISTER_COUNT];

// Fills the port identity and the register address table from the COM port
// table: index 0, 1, 2 give COM1, COM2, COM3; any other value gives COM4.
// Touches nothing else.
void com_select_port(int16_t index);

// Bytes held in the receive and the transmit ring, 0 to COM_RING_SIZE - 1.
int16_t com_rx_count();
int16_t com_tx_count();

// The body of the port's interrupt handler: serves one condition the UART
// reports, moving at most one byte, then acknowledges the 8259A. Runs with
// interrupts disabled; the platform's entry saves registers around it.
extern "C" void com_isr();

// The oldest received byte, 0 to 255, or 0 when the receive ring is empty.
int16_t com_get_byte();

// Result of com_open when the UART kept reporting pending interrupts after
// COM_DRAIN_LIMIT passes of the drain loop. A failed IER readback returns
// the byte read instead (never 0).
constexpr int16_t COM_OPEN_NEVER_QUIET = 0x0100;
constexpr uint16_t COM_DRAIN_LIMIT = 1024;

// Writes the low 8 bits of bits to MCR with OUT2 forced on.
void com_set_modem_control(int16_t bits);

// MSR in the high byte, LSR in the low byte (reading clears their
// delta and error bits).
uint16_t com_read_status();

#endif
