// The UART driver: one 8250-family UART at a time, interrupt driven, with a
// transmit ring and a receive ring shared with the interrupt handler. It
// implements the operations in com.h as follows; its internals, for its own
// sources, the DOS test tools and the host tests, are in com_uart.h.
//
// com_open(index) selects the port (index as for com_select_port), hooks its
// vector, unmasks its IRQ, enables the UART's receive interrupt and sets OUT2
// with loopback off (DTR, RTS and OUT1 as found). It returns 0 when a UART
// answers; the byte IER read back when none does; COM_OPEN_STUCK when one
// answers but its interrupt never clears. Whatever it returns, the vector
// is hooked and com_close must follow.
//
// com_close masks the IRQ, quiets the UART (IER 0, OUT2 clear), lets a
// request of the IRQ's still waiting in the 8259A into com_isr, which ends
// it, and puts back the vector found by com_open, in that order; then, if
// com_open found the IRQ unmasked (the other port on that line has a
// driver), unmasks it again. Bytes still queued are not sent; com_unsent
// counts them. It needs interrupts enabled, as the program has them, for a
// waiting request to come in.
//
// While the port is open on an IRQ com_open found unmasked, interrupts go
// on to the handler the vector held before: those the UART did not raise,
// and, while the other port's UART drives the line too (its OUT2 set), all
// of them, once com_isr has served its own; that handler must look at its
// own UART, as every handler of a shared line does.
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
// com_is_open is true from the moment com_open hooks the port's vector (a
// failed open included) until com_close gives it back.
//
// com_error names the IRQ the port's vector belongs to: bytes stay queued
// only when its interrupt never comes.
//
// Ports are reached by number only, so the operations for ports by name
// find nothing: no argument names a port (com_names_port) and com_open_path
// opens nothing and fails; com_device_name is null; a failed com_open means
// no UART answers, with no advice to add (com_open_advice null) and never
// something that is no port (com_not_a_port false); com_list_ports lists
// nothing, there being no list of the ports to read; and no port is known
// to be a system console (com_system_console null).
#ifndef MORVANTE_COM_DRIVER_H
#define MORVANTE_COM_DRIVER_H

// Whether the driver's ports have names of their own (com_open_path).
constexpr bool COM_NAMED_PORTS = false;

// No port goes by a numbered name of its own (COMn): the ports have
// numbers only.
constexpr int COM_HIGHEST_NUMBERED_NAME = 0;

// Inline, so that the DOS command's test of its argument compiles away.
inline bool com_names_port(const char*) { return false; }

#endif
