// The 8250-family UART (8250, 16450, 16550A) as its datasheets name it, for
// the program: the UART driver, the line control byte the Linux and Windows
// drivers translate, and the DOS test tools. The simulated UART names its
// registers on its own (sim/uart.h), so that a wrong constant here makes
// the two disagree instead of moving both.
#ifndef MORVANTE_HARDWARE_UART_8250_H
#define MORVANTE_HARDWARE_UART_8250_H

#include <stdint.h>

// Register offsets from the base address. Offsets 0 and 1 reach DLL and DLM
// instead while LCR_DLAB is set.
enum : uint16_t {
    UART_RBR = 0,  // read: receiver buffer
    UART_THR = 0,  // write: transmitter holding register
    UART_DLL = 0,  // divisor latch, low byte (DLAB set)
    UART_IER = 1,  // interrupt enable
    UART_DLM = 1,  // divisor latch, high byte (DLAB set)
    UART_IIR = 2,  // read: interrupt identification
    UART_FCR = 2,  // write: FIFO control (16550 only)
    UART_LCR = 3,  // line control
    UART_MCR = 4,  // modem control
    UART_LSR = 5,  // line status
    UART_MSR = 6,  // modem status
    UART_SCR = 7,  // scratch (not on the 8250)
};

// IER: which conditions may raise the interrupt output. Bits 4-7 read 0.
enum : uint8_t {
    IER_RDA = 0x01,   // received data available
    IER_THRE = 0x02,  // transmitter holding register empty
    IER_RLS = 0x04,   // receiver line status
    IER_MS = 0x08,    // modem status
};

// IIR: bit 0 clear while an interrupt is pending; bits 1-2 (and 3 on the
// 16550) say which source, highest priority first.
enum : uint8_t {
    IIR_NO_INT = 0x01,
    IIR_ID_MASK = 0x06,
    IIR_RLS = 0x06,      // receiver line status: cleared by reading LSR
    IIR_RDA = 0x04,      // received data: cleared by reading RBR
    IIR_THRE = 0x02,     // THR empty: cleared by this IIR read or a THR write
    IIR_MS = 0x00,       // modem status: cleared by reading MSR
    IIR_TIMEOUT = 0x0C,  // 16550 FIFO character timeout
    IIR_FIFO_ON = 0xC0,  // 16550 with its FIFOs enabled
};

// FCR (16550 only; the driver never writes it).
enum : uint8_t {
    FCR_ENABLE = 0x01,
    FCR_CLEAR_RX = 0x02,
    FCR_CLEAR_TX = 0x04,
    FCR_TRIGGER_MASK = 0xC0,
};

// LCR.
enum : uint8_t {
    LCR_WORD_MASK = 0x03,  // 00 = 5 bits ... 11 = 8 bits
    LCR_STOP2 = 0x04,
    LCR_PARITY = 0x08,
    LCR_EVEN = 0x10,
    LCR_STICK = 0x20,
    LCR_BREAK = 0x40,
    LCR_DLAB = 0x80,
};

// MCR. On PC serial adapters OUT2 gates the interrupt output onto the IRQ line.
enum : uint8_t {
    MCR_DTR = 0x01,
    MCR_RTS = 0x02,
    MCR_OUT1 = 0x04,
    MCR_OUT2 = 0x08,
    MCR_LOOP = 0x10,
};

// LSR. Reading LSR clears OE, PE, FE and BI.
enum : uint8_t {
    LSR_DR = 0x01,
    LSR_OE = 0x02,
    LSR_PE = 0x04,
    LSR_FE = 0x08,
    LSR_BI = 0x10,
    LSR_THRE = 0x20,
    LSR_TEMT = 0x40,
    LSR_FIFO_ERR = 0x80,
};

// MSR. Reading MSR clears the four delta bits.
enum : uint8_t {
    MSR_DCTS = 0x01,
    MSR_DDSR = 0x02,
    MSR_TERI = 0x04,
    MSR_DDCD = 0x08,
    MSR_CTS = 0x10,
    MSR_DSR = 0x20,
    MSR_RI = 0x40,
    MSR_DCD = 0x80,
};

// The UART's clock (1.8432 MHz) over 16: the baud rate of divisor 1.
constexpr uint32_t UART_BASE_BAUD = 115200;

#endif
