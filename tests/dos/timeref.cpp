// TIMEREF.COM, a test tool (not shipped): TIMEREF <port 1-4> <ms 1-60000>...
//
// The reference for the pauses of a timed run: pauses of known lengths,
// timed exactly as MORVANTE times its own (pause_ms on the 8254's channel
// 2), each start and end marked on the line. It opens the port with the
// driver at 9600 baud 8N1 and queues mark byte '0', then after each pause
// the next mark ('1', '2', ...), each queued as MORVANTE queues a packet's
// first byte, so a mark reaches the wire by the same path and with the
// same delays as a packet start. "TIMEREF 1 50 520" puts marks at 0, 50 and
// 570 ms, where MORVANTE's packets start. Then it lets the last mark leave,
// closes the port and prints
//   TIMEREF: COM<n> marked <count> pauses
//
// Exit status 0; 1 for wrong arguments; 2 when no UART answers at the port;
// 3 on a break at one of its DOS calls.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "serial/com.h"
#include "tests/dos/tool_port.h"
#include "tests/dos/tool_text.h"

namespace {
constexpr uint16_t LINE_BAUD = 9600;
constexpr int MAX_PAUSES = 9;  // marks '0' to '9'
constexpr uint32_t LONGEST_PAUSE_MS = 60000;
constexpr uint8_t FIRST_MARK = '0';
// As MORVANTE waits from its open to its first packet.
constexpr uint16_t LEAD_IN_MS = 400;

enum : uint8_t { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_INTERRUPTED = 3 };

[[noreturn]] void usage() {
    clib::printf("usage: TIMEREF <port 1-4> <ms 1-60000>... (at most 9 pauses)\n");
    clib::exit(STATUS_USAGE);
}
}  // namespace

void program_main(int argc, char** argv) {
    const int pauses = argc - 2;
    if (pauses < 1 || pauses > MAX_PAUSES) usage();
    int16_t port_number;
    if (clib::sscanf(argv[1], "%d", &port_number) != 1 || port_number < 1 || port_number > 4) usage();
    uint16_t lengths[MAX_PAUSES];
    for (int i = 0; i < pauses; ++i) {
        uint32_t ms = 0;
        if (!parse_unsigned(argv[i + 2], 5, ms) || ms < 1 || ms > LONGEST_PAUSE_MS) usage();
        lengths[i] = static_cast<uint16_t>(ms);
    }

    tool_open_port("TIMEREF", port_number, LINE_BAUD);
    pause_ms(LEAD_IN_MS);
    com_put_byte(FIRST_MARK);
    for (int i = 0; i < pauses; ++i) {
        pause_ms(lengths[i]);
        com_put_byte(static_cast<int16_t>(FIRST_MARK + 1 + i));
    }
    tool_close_port();
    clib::printf("TIMEREF: COM%d marked %d pauses\n", port_number, static_cast<int16_t>(pauses));
    clib::exit(STATUS_DONE);
}

void break_handler() {
    if (com_is_open()) com_close();
    break_handler_remove();
    clib::printf("\nTIMEREF: interrupted\n");
    clib::exit(STATUS_INTERRUPTED);
}
