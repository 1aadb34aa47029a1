#include "command_sequence.h"

#include "clib.h"
#include "com.h"
#include "exit_status.h"
#include "platform.h"

namespace {
constexpr uint8_t PACKET_LEAD = 0x24;
constexpr uint16_t LINE_BAUD = 9600;
constexpr int16_t LINE_8N1 = 0x03;

int16_t port_in_use;  // the user's port number, for the break message
}  // namespace

void send_command_packet(int16_t data1, int16_t data2, int16_t data3, int16_t data4, int16_t data5) {
    com_put_byte(PACKET_LEAD);
    com_put_byte(data1 & 0xFF);
    com_put_byte(data2 & 0xFF);
    com_put_byte(data3 & 0xFF);
    com_put_byte(data4 & 0xFF);
    com_put_byte(data5 & 0xFF);
}

void run_command_sequence(int16_t port_number) {
    // From here until the port is closed a Ctrl-C or Ctrl-Break runs
    // break_handler(), so the port's vector never leads into an ended program.
    port_in_use = port_number;
    break_handler_install();

    if (com_open(static_cast<int16_t>(port_number - 1)) != 0) {
        com_close();
        clib::printf("\nNo serial port found at COM%d\n", port_number);
        break_handler_remove();
        clib::exit(EXIT_NO_PORT);
    }
    clib::delay(200);
    com_set_line(LINE_BAUD, LINE_8N1);
    clib::delay(200);
    com_flush();
    send_command_packet(0x46, 0x44, 0x80, 0x00, 0x04);
    clib::delay(50);
    send_command_packet(0x52, 0x20, 0x02, 0x03, 0x04);
    clib::delay(500);
    com_flush();
    clib::delay(20);
    send_command_packet(0x24, 0x24, 0x00, 0x00, 0x00);
    clib::printf("Sent '$ $ $' to serial port %d.\n", port_number);
    // Long enough for the last packet (6.25 ms at 9600 baud) to leave.
    clib::delay(500);
    com_close();
    break_handler_remove();
    clib::exit(EXIT_SENT);
}

void break_handler() {
    // The break may come at one of com_open's own DOS calls, before the
    // port is hooked; then there is nothing to close.
    if (com_is_hooked()) com_close();
    clib::printf("\nInterrupted: COM%d closed\n", port_in_use);
    clib::exit(EXIT_INTERRUPTED);
}
