// ECHO.COM, a test tool (not shipped): ECHO <port 1-4> <baud>
//
// Opens the port with the driver, sets the baud rate and 8N1, and sends
// back every byte it receives, in order, until no byte has come for 3 s
// after the first one (or for 20 s when none has come at all). Then it
// closes the port and prints how many bytes it received and sent.
//
// Exit status: 0 after an echo run, 1 for wrong arguments, 2 when no UART
// answers at the port, 3 on a Ctrl-C or Ctrl-Break at one of its DOS calls.
//
// Run it with a path (C:\ECHO.COM 1 9600): COMMAND.COM and DOSBox's shell
// take a bare ECHO, and DOSBox's shell ECHO.COM too, for their own ECHO.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "serial/uart/com_uart.h"
#include "tests/dos/tool_port.h"
#include "tests/dos/tool_text.h"

namespace {
constexpr uint16_t IDLE_AFTER_DATA_MS = 3000;
constexpr uint16_t IDLE_BEFORE_DATA_MS = 20000;
constexpr uint16_t TX_DRAIN_LIMIT_MS = 10000;

enum : uint8_t { STATUS_DONE = 0, STATUS_INTERRUPTED = 3 };
}  // namespace

void program_main(int argc, char** argv) {
    const PortArguments arguments = tool_port_arguments("ECHO", argc, argv);
    const int16_t port_number = arguments.port_number;
    tool_open_port("ECHO", port_number, arguments.baud);

    // Each pass either moves every byte waiting or, when none is waiting,
    // lets 1 ms pass: the idle passes counted are the milliseconds since
    // the last byte came (the loop makes no DOS call and reads the 8254
    // through pause_ms only).
    uint32_t received = 0;
    uint32_t sent = 0;
    uint16_t idle_ms = 0;
    for (;;) {
        const int16_t waiting = com_rx_count();
        if (waiting > 0) {
            for (int16_t i = 0; i < waiting; ++i) {
                com_put_byte(com_get_byte());
                ++received;
                ++sent;
            }
            idle_ms = 0;
            continue;
        }
        if (idle_ms >= (received ? IDLE_AFTER_DATA_MS : IDLE_BEFORE_DATA_MS)) break;
        pause_ms(1);
        ++idle_ms;
    }

    // com_close drops what is still queued: let the ring empty first.
    for (uint16_t waited = 0; com_tx_count() > 0 && waited < TX_DRAIN_LIMIT_MS; ++waited) pause_ms(1);
    tool_close_port();
    char received_text[11];
    char sent_text[11];
    clib::printf("ECHO: COM%d received %s sent %s\n", port_number, decimal(received, received_text),
                 decimal(sent, sent_text));
    clib::exit(STATUS_DONE);
}

void break_handler() {
    // A break at com_open's first DOS call comes before the vector is
    // hooked, with nothing saved yet to put back: close only a hooked port.
    if (com_is_hooked()) com_close();
    break_handler_remove();
    clib::printf("\nECHO: interrupted\n");
    clib::exit(STATUS_INTERRUPTED);
}
