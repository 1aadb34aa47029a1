// The Win32 driver: a serial port as Windows offers it, a communications
// device opened by name (COM1 to COM255, or any device as \\.\NAME, such as
// the name a USB adapter's driver gives). It implements the operations in
// com.h as follows.
//
// com_open(index) opens COM1, COM2 or COM3 for index 0, 1 or 2, and COM4 for
// any other value; com_open_path(name) opens the port com_names_port accepts
// in name: "COMn" (any case) as \\.\COMn, so that COM10 and above open too,
// and \\.\NAME as it stands. Either one opens it for reading and writing,
// shared with no one, for overlapped writes; then the port's settings (its
// DCB) and its timeouts are kept for com_close, and the line is given the
// settings of com_open_settings (in com_win32.h): 8 data bits without
// parity, binary, with every kind of flow control off, DTR and RTS as found
// unless set to follow handshaking or sending. The speed and the stop bits
// stay as found until com_set_line. A failed open leaves nothing open and
// keeps the system's error for com_error; so does a failed write.
// com_not_a_port is true after an open whose name led to a device that takes
// no communications requests (\\.\NUL, a file, a volume): GetCommState
// refused it as a request the device does not know, or the handle is a
// disk's or a pipe's; never for a COMn name, which is a port's whatever fails.
//
// com_put_byte hands the byte to the system as an overlapped write and
// returns without waiting for it to go out, as the UART's ring does; it waits
// only while every write slot still holds a byte on its way. Each write is
// bounded by the port's write timeout, so a port that stops taking bytes
// (an adapter pulled out, a line held by flow control outside the program)
// fails the write instead of hanging the program. Once a write has failed
// or timed out, no more bytes are written, and com_unsent says so.
//
// com_close waits, for at most 250 ms, until the system reports no byte left
// in the port's output queue (ClearCommError), then drops what is still
// there (PurgeComm; nothing is purged once the queue has emptied), puts back
// the settings and timeouts found at open and closes the handle. Bytes it
// had to drop are counted in com_unsent.
//
// com_unsent, while the port is open, is the count in the port's output
// queue, or the writes still pending where that is more; COM_SEND_FAILED
// once a write was refused or timed out, or the queue could not be read.
// com_error gives the system's text for that failure (FormatMessage), or
// "output stays queued" when bytes stayed queued without one.
//
// com_set_line gives the line the settings of com_line_settings (in
// com_win32.h) at once, as the UART driver does (bytes on their way may be
// garbled). com_flush
// drops both directions' queues in the system.
//
// com_is_open is true while the port is open.
#ifndef MORVANTE_COM_DRIVER_H
#define MORVANTE_COM_DRIVER_H

// Whether the driver's ports have names of their own (com_open_path), which
// the messages then show: here COMn and \\.\NAME.
constexpr bool COM_NAMED_PORTS = true;

// The highest n of the names COMn the driver opens (COM1 to COM255); a port
// number above 4 is reached by its name.
constexpr int COM_HIGHEST_NUMBERED_NAME = 255;

#endif
