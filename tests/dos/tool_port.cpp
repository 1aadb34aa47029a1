#include "tests/dos/tool_port.h"

#include "clib/clib.h"
#include "hardware/uart_8250.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "serial/uart/com_uart.h"
#include "tests/dos/tool_text.h"

namespace {
constexpr int16_t LINE_8N1 = LCR_WORD_MASK;  // 8 data bits, 1 stop bit, no parity
constexpr uint8_t STATUS_USAGE = 1;
constexpr uint8_t STATUS_NO_PORT = 2;
// Long enough for the last bytes to leave the UART after the ring is empty
// (the holding register and the shift register: about 2 ms at 9600 baud).
constexpr uint16_t LAST_BYTE_MS = 20;

// The baud argument for com_set_line. The driver takes a 16-bit baud rate
// and programs the divisor 115200 / baud, truncated; 115200 itself does not
// fit in 16 bits. Every rate from 57601 up truncates to divisor 1, so
// 65535 (the largest value that fits) stands for all rates above it,
// 115200 included, and the driver still does the programming.
uint16_t driver_baud(uint32_t baud) { return baud > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(baud); }
}  // namespace

PortArguments tool_port_arguments(const char* tool, int argc, char** argv) {
    PortArguments arguments{0, 0};
    // A baud of 0 or 1 would leave the divisor as it was.
    if (argc != 3 || clib::sscanf(argv[1], "%d", &arguments.port_number) != 1 || arguments.port_number < 1 ||
        arguments.port_number > 4 || !parse_unsigned(argv[2], 7, arguments.baud) || arguments.baud < 2 ||
        arguments.baud > UART_BASE_BAUD) {
        clib::printf("usage: %s <port 1-4> <baud 2-115200>\n", tool);
        clib::exit(STATUS_USAGE);
    }
    return arguments;
}

void tool_open_port(const char* tool, int16_t port_number, uint32_t baud) {
    // A break noticed at one of the DOS calls from here on (com_close's own
    // included) runs the tool's break_handler(), which closes the port if it
    // is open.
    break_handler_install();
    if (com_open(static_cast<int16_t>(port_number - 1)) != 0) {
        com_close();
        break_handler_remove();
        clib::printf("%s: no UART answers at COM%d\n", tool, port_number);
        clib::exit(STATUS_NO_PORT);
    }
    com_set_line(driver_baud(baud), LINE_8N1);
    com_flush();
}

void tool_close_port() {
    pause_ms(LAST_BYTE_MS);
    com_close();
    break_handler_remove();
}
