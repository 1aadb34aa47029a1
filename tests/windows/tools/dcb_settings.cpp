// DCB_SETTINGS: checks the settings the Win32 driver gives a port
// (com_open_settings and com_line_settings), every field of the DCB, against
// the cases below: each function applied to ports found in different states,
// the expected DCB being the found one with the fields the function owns
// written in by hand. A pseudo-terminal under Wine always says 8 data bits
// without parity and has no modem lines, so this is where a wrong data bit
// count, parity or handshake setting shows. Writes one line a case, "CASE:
// as expected" or "CASE: FIELD is X, expected Y" for each field that
// differs; status 0 when every case is as expected, 1 otherwise.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "serial/win32/com_win32.h"

namespace {

// Every field of the DCB, by name. 28 bytes hold them all, with no padding:
// a DCB of another size has fields this list lacks.
static_assert(sizeof(DCB) == 28, "the DCB has fields the list below does not name");
struct Field {
    unsigned long (*get)(const DCB&);
    const char* name;
};
#define FIELD(name)                                                     \
    Field {                                                             \
        [](const DCB& dcb) -> unsigned long { return dcb.name; }, #name \
    }
// The characters as bytes, 0 to 255.
#define CHARACTER(name)                                                                    \
    Field {                                                                                \
        [](const DCB& dcb) -> unsigned long { return static_cast<BYTE>(dcb.name); }, #name \
    }
const Field FIELDS[] = {
    FIELD(DCBlength),    FIELD(BaudRate),    FIELD(fBinary),         FIELD(fParity),           FIELD(fOutxCtsFlow),
    FIELD(fOutxDsrFlow), FIELD(fDtrControl), FIELD(fDsrSensitivity), FIELD(fTXContinueOnXoff), FIELD(fOutX),
    FIELD(fInX),         FIELD(fErrorChar),  FIELD(fNull),           FIELD(fRtsControl),       FIELD(fAbortOnError),
    FIELD(fDummy2),      FIELD(wReserved),   FIELD(XonLim),          FIELD(XoffLim),           FIELD(ByteSize),
    FIELD(Parity),       FIELD(StopBits),    CHARACTER(XonChar),     CHARACTER(XoffChar),      CHARACTER(ErrorChar),
    CHARACTER(EofChar),  CHARACTER(EvtChar), FIELD(wReserved1),
};
#undef FIELD
#undef CHARACTER

// The states a port may be found in.
DCB terminal_program() {
    // As a terminal program may leave it: 7E2 at 115200, hardware and
    // software flow control, DTR and RTS following the handshake, parity
    // checked, errors replaced, nulls stripped, abort on errors.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 115200;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.fNull = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fAbortOnError = TRUE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\n';
    return dcb;
}

DCB every_bit(unsigned char value) {
    DCB dcb;
    memset(&dcb, value, sizeof dcb);
    return dcb;
}

const struct {
    const char* name;
    DCB dcb;
} FOUND[] = {
    {"a terminal program's", terminal_program()},
    // Each field the functions own must be written on purpose, the rest
    // left whatever they hold.
    {"every bit set", every_bit(0xFF)},
    {"every bit clear", every_bit(0x00)},
};

int failures;

void check(const char* name, const DCB& got, const DCB& expected) {
    bool same = true;
    for (const Field& field : FIELDS) {
        const unsigned long is = field.get(got);
        const unsigned long want = field.get(expected);
        if (is == want) continue;
        printf("%s: %s is %lu, expected %lu\n", name, field.name, is, want);
        same = false;
    }
    if (same)
        printf("%s: as expected\n", name);
    else
        ++failures;
}

// What com_open_settings must give, from what it was given.
DCB opened(DCB found) {
    DCB dcb = found;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    return dcb;
}

void check_open() {
    // DTR and RTS as found, and as they must be after: a line that follows
    // handshaking or sending is held on. 3 (every bit set) is TOGGLE for
    // RTS and no defined value for DTR, which is left as it is.
    const struct {
        DWORD dtr_found, rts_found, dtr, rts;
    } modem_lines[] = {
        {DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE},
        {DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {DTR_CONTROL_HANDSHAKE, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
        {DTR_CONTROL_HANDSHAKE, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {3, RTS_CONTROL_TOGGLE, 3, RTS_CONTROL_ENABLE},
    };
    char name[128];
    for (const auto& found : FOUND) {
        for (const auto& lines : modem_lines) {
            DCB given = found.dcb;
            given.fDtrControl = lines.dtr_found;
            given.fRtsControl = lines.rts_found;
            DCB expected = opened(given);
            expected.fDtrControl = lines.dtr;
            expected.fRtsControl = lines.rts;
            DCB got = given;
            com_open_settings(got);
            snprintf(name, sizeof name, "open, found %s with DTR %lu RTS %lu", found.name, lines.dtr_found,
                     lines.rts_found);
            check(name, got, expected);
        }
    }
}

void check_line() {
    // The line control byte as the 8250 takes it: bits 0-1 the data bits
    // less 5, bit 2 a second stop bit, bit 3 parity, bit 4 even, bit 5
    // stick, bit 6 break.
    const struct {
        WORD baud;
        BYTE line_control;
        BYTE byte_size, stop_bits, parity;
    } formats[] = {
        {9600, 0x03, 8, ONESTOPBIT, NOPARITY},  // 8N1, the program's
        {110, 0x00, 5, ONESTOPBIT, NOPARITY},
        {300, 0x01, 6, ONESTOPBIT, NOPARITY},
        {57600, 0x02, 7, ONESTOPBIT, NOPARITY},
        {19200, 0x07, 8, TWOSTOPBITS, NOPARITY},
        {600, 0x06, 7, TWOSTOPBITS, NOPARITY},
        // Two stop bits with 5 data bits are one and a half.
        {50, 0x04, 5, ONE5STOPBITS, NOPARITY},
        {1200, 0x1A, 7, ONESTOPBIT, EVENPARITY},
        {300, 0x0B, 8, ONESTOPBIT, ODDPARITY},
        // Stick parity: 1 with odd, 0 with even.
        {2400, 0x29, 6, ONESTOPBIT, MARKPARITY},
        {4800, 0x3B, 8, ONESTOPBIT, SPACEPARITY},
        // Even and stick mean nothing without parity on; break is not
        // honoured.
        {38400, 0x73, 8, ONESTOPBIT, NOPARITY},
        {65535, 0x7F, 8, TWOSTOPBITS, SPACEPARITY},
        // Any speed as it stands.
        {10000, 0x1C, 5, ONE5STOPBITS, EVENPARITY},
    };
    char name[128];
    for (const auto& found : FOUND) {
        for (const auto& format : formats) {
            DCB expected = found.dcb;
            expected.BaudRate = format.baud;
            expected.ByteSize = format.byte_size;
            expected.StopBits = format.stop_bits;
            expected.Parity = format.parity;
            DCB got = found.dcb;
            com_line_settings(got, format.baud, format.line_control);
            snprintf(name, sizeof name, "line %u baud LCR %02X, found %s", format.baud, format.line_control,
                     found.name);
            check(name, got, expected);
        }
    }
}

}  // namespace

int main() {
    check_open();
    check_line();
    fflush(stdout);
    return failures ? 1 : 0;
}
