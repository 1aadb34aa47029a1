#include "command_sequence.h"

#include "clib.h"
#include "com.h"
#include "exit_status.h"
#include "platform.h"

namespace {
constexpr uint8_t PACKET_LEAD = 0x24;
constexpr uint16_t LINE_BAUD = 9600;
constexpr int16_t LINE_8N1 = 0x03;

// The port as the user named it, for the messages: a number, or a device
// path (then the number is 0).
int16_t port_number_in_use;
const char* port_path_in_use;
}  // namespace

void send_command_packet(int16_t data1, int16_t data2, int16_t data3, int16_t data4, int16_t data5) {
    com_put_byte(PACKET_LEAD);
    com_put_byte(data1 & 0xFF);
    com_put_byte(data2 & 0xFF);
    com_put_byte(data3 & 0xFF);
    com_put_byte(data4 & 0xFF);
    com_put_byte(data5 & 0xFF);
}

namespace {
// Whether the messages name a path. Constant false with a driver that has
// no device files, so that build carries none of the path messages.
bool named_by_path() { return COM_DEVICE_PATHS && port_path_in_use; }

[[noreturn]] void report_open_failure() {
    // A driver with device files says which one it tried and why it failed;
    // the UART driver knows only that no UART answered.
    if (COM_DEVICE_PATHS)
        clib::eprintf("\nCannot open %s: %s\n", com_device_name(), com_open_error());
    else
        clib::eprintf("\nNo serial port found at COM%d\n", port_number_in_use);
    break_handler_remove();
    clib::exit(EXIT_NO_PORT);
}

// With the port open: the line, the three packets and their pauses, then
// the close.
[[noreturn]] void send_sequence() {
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
    if (named_by_path())
        clib::printf("Sent '$ $ $' to serial port %s.\n", port_path_in_use);
    else
        clib::printf("Sent '$ $ $' to serial port %d.\n", port_number_in_use);
    // Long enough for the last packet (6.25 ms at 9600 baud) to leave.
    clib::delay(500);
    com_close();
    break_handler_remove();
    clib::exit(EXIT_SENT);
}
}  // namespace

void run_command_sequence(int16_t port_number) {
    // From here until the port is closed a Ctrl-C or Ctrl-Break runs
    // break_handler(), so the port's vector never leads into an ended program.
    port_number_in_use = port_number;
    break_handler_install();

    if (com_open(static_cast<int16_t>(port_number - 1)) != 0) {
        com_close();
        report_open_failure();
    }
    send_sequence();
}

void run_command_sequence_on_device(const char* path) {
    port_path_in_use = path;
    break_handler_install();
    // A failed com_open_path leaves nothing open.
    if (com_open_path(path) != 0) report_open_failure();
    send_sequence();
}

void break_handler() {
    // The break may come during com_open, before the port is hooked (at one
    // of its DOS calls, or before the device is open); then there is nothing
    // to close.
    if (com_is_hooked()) com_close();
    if (named_by_path())
        clib::eprintf("\nInterrupted: %s closed\n", port_path_in_use);
    else
        clib::eprintf("\nInterrupted: COM%d closed\n", port_number_in_use);
    clib::exit(EXIT_INTERRUPTED);
}
