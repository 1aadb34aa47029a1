#include "app/command_sequence.h"

#include "app/exits.h"
#include "app/texts.h"
#include "clib/clib.h"
#include "exit_statuses.h"
#include "platform/os.h"
#include "serial/com.h"

namespace {
constexpr uint8_t PACKET_LEAD = 0x24;
constexpr uint16_t LINE_BAUD = 9600;
constexpr int16_t LINE_8N1 = 0x03;

// After a break the packet already queued is let out whole before the
// close: six bytes take 6.25 ms at 9600 baud; a few byte times more and a
// port that has stopped sending is given up on.
constexpr uint16_t BREAK_DRAIN_LIMIT_MS = 10;
// The queue drains into the port itself, whose transmitter still holds up
// to two bytes (the UART's holding and shift registers: 2.1 ms at 9600
// baud). Some emulated UARTs drop those when the port is closed, so they are
// given their time too.
constexpr uint16_t TRANSMITTER_DRAIN_MS = 3;

constexpr int16_t PACKET_COUNT = 3;

// The port as the user named it, for the DOS messages and the success line:
// a number, or a device path (then the number is 0).
int16_t port_number_in_use;
const char* port_path_in_use;
// The packets handed to the driver so far: each goes out whole, so after a
// break they are what the device got.
int16_t packets_handed;

// Queues one command packet: the lead byte 0x24 and the low 8 bits of each
// of the five data values. Returns once the six bytes are queued, the
// packet counted handed over.
void send_command_packet(int16_t data1, int16_t data2, int16_t data3, int16_t data4, int16_t data5) {
    const int16_t packet[] = {PACKET_LEAD, data1, data2, data3, data4, data5};
    for (const int16_t value : packet) com_put_byte(value & 0xFF);
    ++packets_handed;
}

// Whether the success line names the port as the user did, by a path or a
// name. Constant false with a driver whose ports have no names, so that build
// carries no path.
bool named_by_path() { return COM_NAMED_PORTS && port_path_in_use; }

// A tool's messages name the device it opened or tried.
static_assert(!TOOL_COMMAND || COM_NAMED_PORTS, "a tool's messages name the port by its device");

// The port as a message names it (Message): on DOS its number, which the
// message writes as COMn; in a tool the device the driver opened or tried.
auto port_named() {
    if constexpr (TOOL_COMMAND)
        return com_device_name();
    else
        return port_number_in_use;
}

[[noreturn]] void finish(int status) {
    critical_error_handler_remove();
    break_handler_remove();
    clib::exit(status);
}

// opened: what the failed com_open or com_open_path returned. The drivers
// know different things of a port they could not open (app/texts.h), so
// the two commands say different things.
[[noreturn]] void report_open_failure(int16_t opened) {
    if constexpr (TOOL_COMMAND) {
        if (com_not_a_port()) {
            clib::eprintf(TOOL_NOT_A_PORT, com_device_name());
        } else {
            clib::eprintf(TOOL_CANNOT_OPEN, com_device_name(), com_error());
            if (const char* advice = com_open_advice()) clib::eprintf(TOOL_OPEN_ADVICE, advice);
        }
    } else {
        clib::eprintf(opened == COM_OPEN_STUCK ? DOS_PORT_STUCK : DOS_NO_PORT, port_number_in_use);
    }
    finish(EXIT_NO_PORT);
}

// The bytes queued so far have not gone out: the device did not get its
// commands. Said once the port is closed.
[[noreturn]] void report_not_sending() {
    clib::eprintf(form(NOT_SENDING), port_named(), com_error());
    finish(EXIT_NO_PORT);
}

// The check after packets 1 and 2, and the one before the success line:
// the port is closed at once and the rest of the run skipped.
[[noreturn]] void give_up_not_sending() {
    com_close();
    report_not_sending();
}

// Once the port is closed after a break that came before the last packet
// was handed over: which packets the device got, "before packet 1 of 3"
// where it got none.
[[noreturn]] void report_interrupted() {
    const char* const when = packets_handed ? INTERRUPTED_AFTER : INTERRUPTED_BEFORE;
    const int16_t packet = packets_handed ? packets_handed : 1;
    clib::eprintf(form(INTERRUPTED), when, packet, port_named());
    finish(EXIT_INTERRUPTED);
}

// The close, and the ending it leaves. What it found still queued never
// reached the device: that outcome overrules the success line and a break.
// Otherwise every packet handed over went out whole: all three, and the run
// is sent, whether or not a break shortened the wait before the close;
// fewer, and a break ended the run.
[[noreturn]] void close_and_end() {
    com_close();
    const int16_t unsent = com_unsent();
    if (unsent == COM_SEND_FAILED) report_not_sending();
    if (unsent != 0) {
        clib::eprintf(form(STOPPED_SENDING), port_named(), unsent);
        finish(EXIT_NO_PORT);
    }
    if (packets_handed < PACKET_COUNT) report_interrupted();
    finish(EXIT_SENT);
}

// A break: the packet already queued goes out whole (a device never gets
// part of one), then the port is closed. pause_ms, which no break cuts
// short.
[[noreturn]] void end_on_break() {
    for (uint16_t waited = 0; com_unsent() > 0 && waited < BREAK_DRAIN_LIMIT_MS; ++waited) pause_ms(1);
    pause_ms(TRANSMITTER_DRAIN_MS);
    close_and_end();
}

// Between two steps of the sequence: a break recorded meanwhile ends the run
// here, at a packet boundary.
void step_done() {
    if (break_seen) end_on_break();
}

// A pause of ms from now, then the break check: a break ends the pause
// within a few ms (pause_until, platform/os.h), and the run there.
void pause(uint16_t ms) {
    timeline_start();
    pause_until(ms);
    step_done();
}

// The same to a moment on the timeline that starts with the first packet.
void pause_to(uint16_t offset_ms) {
    pause_until(offset_ms);
    step_done();
}

// With the port open: the line, the three packets and their pauses, then
// the close.
[[noreturn]] void send_sequence() {
    packets_handed = 0;  // zero at start-up; the host tests run many times
    // The pauses are the sequence's timing: from here on the program runs
    // ahead of ordinary programs where the system lets it.
    run_priority_raise();
    if constexpr (TOOL_COMMAND) clib::printf(BANNER);
    step_done();
    pause(200);
    com_set_line(LINE_BAUD, LINE_8N1);
    pause(200);
    com_flush();
    timeline_start();
    send_command_packet(0x46, 0x44, 0x80, 0x00, 0x04);
    pause_to(SECOND_PACKET_AT);
    send_command_packet(0x52, 0x20, 0x02, 0x03, 0x04);
    pause_to(FLUSH_AT);
    // Packets 1 and 2 took 12.5 ms of line time and have had 550 ms: any byte
    // still queued means the port is not sending (on the UART, the transmit
    // interrupt never came).
    if (com_unsent() != 0) give_up_not_sending();
    com_flush();
    pause_to(THIRD_PACKET_AT);
    send_command_packet(0x24, 0x24, 0x00, 0x00, 0x00);
    // A driver that sees a write refused knows it at once: no success line.
    if (com_unsent() == COM_SEND_FAILED) give_up_not_sending();
    if (named_by_path())
        clib::printf(SENT_TO_NAME, port_path_in_use);
    else
        clib::printf(SENT_TO_NUMBER, port_number_in_use);
    // From here a break only shortens the wait before the close: the last
    // packet still goes out whole, and the run ends as sent.
    step_done();
    pause_to(CLOSE_AT);
    close_and_end();
}
}  // namespace

void run_command_sequence(int16_t port_number) {
    port_number_in_use = port_number;
    // From here until the port is closed a critical error in a DOS call
    // fails that call instead of ending the program with the port hooked.
    critical_error_handler_install();
    if (const int16_t opened = com_open(static_cast<int16_t>(port_number - 1))) {
        com_close();
        report_open_failure(opened);
    }
    send_sequence();
}

void run_command_sequence_on_device(const char* path) {
    port_path_in_use = path;
    critical_error_handler_install();
    // A failed com_open_path leaves nothing open.
    if (const int16_t opened = com_open_path(path)) report_open_failure(opened);
    send_sequence();
}
