// The Win32 driver: the settings (the DCB) it gives a port at open and at
// com_set_line.
#include "hardware/uart_8250.h"
#include "serial/win32/com_win32.h"

void com_open_settings(DCB& line) {
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fTXContinueOnXoff = TRUE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    // Left set by earlier software, an error on the line would stop every
    // write until someone calls ClearCommError.
    line.fAbortOnError = FALSE;
    // DTR and RTS keep the level they have; one that follows handshaking or
    // sending would go up and down with the port's traffic instead.
    if (line.fDtrControl == DTR_CONTROL_HANDSHAKE) line.fDtrControl = DTR_CONTROL_ENABLE;
    if (line.fRtsControl == RTS_CONTROL_HANDSHAKE || line.fRtsControl == RTS_CONTROL_TOGGLE)
        line.fRtsControl = RTS_CONTROL_ENABLE;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
}

void com_line_settings(DCB& line, uint16_t baud, int16_t line_control) {
    line.BaudRate = baud;
    line.ByteSize = static_cast<BYTE>(5 + (line_control & LCR_WORD_MASK));
    // The 8250 sends 1.5 stop bits for "two" with 5-bit characters.
    if (!(line_control & LCR_STOP2))
        line.StopBits = ONESTOPBIT;
    else
        line.StopBits = line.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    // Stick parity: the 8250 sends a parity bit of 0 with even, 1 with odd.
    const bool even = line_control & LCR_EVEN;
    if (!(line_control & LCR_PARITY))
        line.Parity = NOPARITY;
    else if (line_control & LCR_STICK)
        line.Parity = even ? SPACEPARITY : MARKPARITY;
    else
        line.Parity = even ? EVENPARITY : ODDPARITY;
}
