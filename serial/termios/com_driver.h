// The termios driver: a serial port as the kernel's tty driver offers it,
// through a device file such as /dev/ttyS0 or /dev/ttyUSB0. It implements
// the operations in com.h as follows.
//
// com_open(index) opens /dev/ttyS0, /dev/ttyS1 or /dev/ttyS2 for index 0, 1
// or 2, and /dev/ttyS3 for any other value; com_open_path(path) opens the
// device file at path. Either one opens it read-write without making it the
// controlling terminal and without waiting for carrier, checks that it is a
// terminal, and takes it for this program alone: an exclusive flock, which
// every program that uses one respects, and the tty's exclusive mode
// (TIOCEXCL), which refuses further opens by anyone unprivileged. A port
// already held either way is reported busy (EBUSY). Then the line goes raw:
// no echo, no signals from characters, no CR or LF translation either way, no
// flow control (neither RTS/CTS nor XON/XOFF), modem lines ignored (CLOCAL),
// receiver on, characters of 8 bits without parity. The speed and the stop
// bits stay as found until com_set_line. HUPCL stays as found throughout, so
// closing lowers DTR and RTS exactly when the port was set up to; nothing
// else touches them. A failed open leaves nothing open and keeps the reason
// for com_error; com_not_a_port is true after one whose path is there but is
// no character device (a file, a folder), or is a device that is no terminal
// (/dev/null).
//
// com_close lets the queued bytes leave for at most 250 ms, polling the
// kernel's output queue (TIOCOUTQ); once it is empty, tcdrain waits for the
// UART or the adapter to send its last bytes. What is still queued at the
// limit is dropped (tcflush) and counted for com_unsent. Then it puts back
// the settings found at open, ends the exclusive mode and closes the device,
// which ends the flock.
//
// com_set_line gives the line the settings of com_line_settings (in
// com_termios.h) at once: bytes on their way may be garbled, as with the
// UART.
//
// com_flush drops both directions' queues in the kernel (tcflush). Bytes the
// adapter has already taken go out regardless.
//
// com_put_byte writes the byte to the device, where the kernel queues it;
// it waits only while the kernel's queue is full. A refused write (EIO once
// an adapter is unplugged) is kept: from then on com_unsent gives
// COM_SEND_FAILED and com_error the system's reason.
//
// com_unsent, while the port is open, is the count in the kernel's output
// queue; a failure to read it (EIO after a hangup) counts as a failure to
// send, as does a failed tcdrain in com_close. After the close it is what
// the close dropped. com_error gives the system's reason for the failure,
// or "output stays queued" when bytes stayed in the queue without one.
//
// com_is_open is true while the device is open.
//
// com_system_console and com_system_console_path name the active system
// console (system_console_at, in com_termios.h) that the device file
// com_open(index) or com_open_path(path) would open is, by its device
// number, whatever the path's name or links; com_list_ports marks such a
// port.
#ifndef MORVANTE_COM_DRIVER_H
#define MORVANTE_COM_DRIVER_H

// Whether the driver's ports have names of their own (com_open_path): here
// their device files.
constexpr bool COM_NAMED_PORTS = true;

// No port goes by a numbered name of its own: every one has a device path.
constexpr int COM_HIGHEST_NUMBERED_NAME = 0;

// An argument that begins with '/' is a device file.
inline bool com_names_port(const char* argument) { return argument[0] == '/'; }

#endif
