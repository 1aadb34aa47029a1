// The Win32 driver's own part beyond the operations in com.h: the settings
// it gives a port, each a function of what it is given alone, touching no
// device.
#ifndef MORVANTE_COM_WIN32_H
#define MORVANTE_COM_WIN32_H

#include <stdint.h>
#include <windows.h>

// Changes line, the settings found on a port at open, to the ones com_open
// gives it: binary, 8 data bits, no parity and no parity checking, every
// kind of flow control off (neither CTS nor DSR watched, DSR not needed for
// receiving, no XON/XOFF either way, sending not stopped by an XOFF), no
// error character, no null stripping, no abort on errors. DTR and RTS keep
// their level, except that one set to follow handshaking (DTR or RTS) or to
// toggle with sending (RTS) is held on instead. Every other field (the
// speed, the stop bits, the flow control characters and limits) stays as
// found.
void com_open_settings(DCB& line);

// Changes line to the speed baud, as it stands, and to the character format
// of bits 0-5 of line_control, as com.h lays them out: 5 to 8 data bits; one
// stop bit, or two (one and a half with 5 data bits, as the 8250 sends
// them); no parity, odd, even, or stick parity (a parity bit of 1 with odd,
// mark; of 0 with even, space). Even and stick mean nothing without parity
// on; bit 6 (break) is not honoured. Every other field stays as it was.
void com_line_settings(DCB& line, uint16_t baud, int16_t line_control);

#endif
