// The Win32 driver: opening, programming, writing and closing a
// communications device.
#include <windows.h>

#include "platform/win32/system_text.h"
#include "serial/com.h"
#include "serial/win32/com_win32.h"

namespace {

// The first four ports by number, as the user names them and as the system
// opens them.
const char* const PORT_NAMES[4] = {"COM1", "COM2", "COM3", "COM4"};
const char* const PORT_DEVICES[4] = {"\\\\.\\COM1", "\\\\.\\COM2", "\\\\.\\COM3", "\\\\.\\COM4"};
// The device namespace, which every port's name can be opened in; COM10
// and above can be opened in no other way.
const char DEVICE_PREFIX[] = "\\\\.\\";
constexpr int DEVICE_PREFIX_LENGTH = sizeof DEVICE_PREFIX - 1;

// One byte a write keeps the failure of each byte its own; at 9600 baud a
// byte takes about a millisecond on the line, and a port that takes none in
// a whole second has stopped.
constexpr DWORD WRITE_TIMEOUT_MS = 1000;
// How long com_close waits for the output queue to empty before it drops
// what is left: many times the line time of anything the program queues.
constexpr ULONGLONG CLOSE_DRAIN_MS = 250;
// Overlapped writes on their way at once: more than the program ever
// queues between two pauses.
constexpr int WRITE_SLOTS = 16;

// One byte handed to the system, and the overlapped write that carries it.
// The byte and the OVERLAPPED stay untouched until the write has finished.
struct WriteSlot {
    OVERLAPPED overlapped;
    uint8_t byte;
    bool busy;  // written and its result not yet collected
};

// The driver's state, for the port opened last.
struct WinPort {
    HANDLE handle;                // INVALID_HANDLE_VALUE while closed
    DCB found;                    // the settings at open, put back by com_close
    COMMTIMEOUTS found_timeouts;  // the same for the timeouts
    const char* name;             // the port as the user named it, opened or tried last
    DWORD error;                  // the system's code for the last failure; 0 when none
    bool not_a_port;              // the last failed open led to something that is no serial port
    bool send_failed;             // a write was refused or timed out: nothing more is written
    int16_t dropped;              // bytes the last close had to drop unsent
    WriteSlot slots[WRITE_SLOTS];
    int next_slot;
};
WinPort port = {INVALID_HANDLE_VALUE, {}, {}, nullptr, 0, false, false, 0, {}, 0};

// The system's words for the last failure.
char error_text[256];

// The reason com_error gives when bytes stay in the output queue and the
// system reports no error.
const char* const OUTPUT_STAYS_QUEUED = "output stays queued";

bool is_open() { return port.handle != INVALID_HANDLE_VALUE; }

void send_failure(DWORD error) {
    port.send_failed = true;
    port.error = error;
}

// Collects the result of a slot's write once it has finished; with wait,
// waits for it (no longer than the write timeout). False while the write
// is still on its way.
bool collect(WriteSlot& slot, bool wait) {
    if (!slot.busy) return true;
    DWORD written = 0;
    if (!GetOverlappedResult(port.handle, &slot.overlapped, &written, wait)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return false;
        slot.busy = false;
        // A write cancelled by com_flush or com_close was dropped on purpose.
        if (error != ERROR_OPERATION_ABORTED) send_failure(error);
        return true;
    }
    slot.busy = false;
    // A write the timeout ended before the system took the byte.
    if (written != 1) send_failure(ERROR_TIMEOUT);
    return true;
}

// Writes whose byte the system has not yet taken, after collecting the
// ones that have finished.
int16_t writes_on_their_way() {
    int16_t count = 0;
    for (WriteSlot& slot : port.slots) {
        if (!collect(slot, false)) ++count;
    }
    return count;
}

void collect_all() {
    for (WriteSlot& slot : port.slots) collect(slot, true);
}

// Bytes given to the system and not yet sent: those in the port's output
// queue, or the writes still pending where the driver does not count them
// there. COM_SEND_FAILED once the system has refused a write.
int16_t bytes_on_their_way() {
    const int16_t pending = writes_on_their_way();
    if (port.send_failed) return COM_SEND_FAILED;
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(port.handle, &errors, &status)) {
        send_failure(GetLastError());
        return COM_SEND_FAILED;
    }
    const DWORD queued = status.cbOutQue > static_cast<DWORD>(pending) ? status.cbOutQue : pending;
    return queued > 0x7FFF ? 0x7FFF : static_cast<int16_t>(queued);
}

void release_handle() {
    for (WriteSlot& slot : port.slots) {
        if (slot.overlapped.hEvent) CloseHandle(slot.overlapped.hEvent);
        slot.overlapped.hEvent = nullptr;
    }
    CloseHandle(port.handle);
    port.handle = INVALID_HANDLE_VALUE;
}

int16_t give_up(DWORD error) {
    port.error = error;
    release_handle();
    return 1;
}

// GetCommState refused the device that opened. A driver with no serial
// requests answers "invalid function" or "not supported" (Wine, for NUL or
// a file, "invalid handle"); a disk or a pipe is no port whatever it says.
// Any other failure is the port's own. (com_not_a_port has the last word.)
int16_t give_up_without_comm_state(DWORD error) {
    const DWORD type = GetFileType(port.handle);
    port.not_a_port = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
                      error == ERROR_INVALID_HANDLE || type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
    return give_up(error);
}

int16_t open_device(const char* device, const char* name) {
    port.name = name;
    port.error = 0;
    port.not_a_port = false;
    port.send_failed = false;
    port.dropped = 0;
    port.next_slot = 0;
    // No sharing: a second program, or a second run of this one, is
    // refused while this one holds the port.
    port.handle =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (!is_open()) {
        port.error = GetLastError();
        return 1;
    }
    for (WriteSlot& slot : port.slots) {
        slot = {};
        slot.overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!slot.overlapped.hEvent) return give_up(GetLastError());
    }
    // A device that is no serial port has no DCB to give.
    port.found.DCBlength = sizeof port.found;
    if (!GetCommState(port.handle, &port.found)) return give_up_without_comm_state(GetLastError());
    if (!GetCommTimeouts(port.handle, &port.found_timeouts)) return give_up(GetLastError());

    DCB line = port.found;
    com_open_settings(line);

    // Reads return at once (the program reads nothing); each write ends
    // after WRITE_TIMEOUT_MS whether or not the byte left.
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MS;
    if (!SetCommState(port.handle, &line) || !SetCommTimeouts(port.handle, &timeouts)) {
        const DWORD error = GetLastError();
        SetCommState(port.handle, &port.found);
        SetCommTimeouts(port.handle, &port.found_timeouts);
        return give_up(error);
    }
    // Error flags an earlier program left set are of no interest here.
    DWORD errors = 0;
    ClearCommError(port.handle, &errors, nullptr);
    return 0;
}

bool has_device_prefix(const char* name) {
    for (int i = 0; i < DEVICE_PREFIX_LENGTH; ++i) {
        if (name[i] != DEVICE_PREFIX[i]) return false;
    }
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether name is one Windows gives serial ports: COM1 to COM255 in any
// case, written without a leading zero.
bool is_com_name(const char* name) {
    if (lower(name[0]) != 'c' || lower(name[1]) != 'o' || lower(name[2]) != 'm') return false;
    const char* digits = name + 3;
    if (*digits < '1' || *digits > '9') return false;
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9' || p - digits >= 3) return false;
        number = number * 10 + (*p - '0');
    }
    return number <= COM_HIGHEST_NUMBERED_NAME;
}

}  // namespace

bool com_names_port(const char* argument) {
    if (has_device_prefix(argument)) return argument[DEVICE_PREFIX_LENGTH] != '\0';
    return is_com_name(argument);
}

int16_t com_open(int16_t index) {
    const int16_t row = index >= 0 && index <= 2 ? index : 3;
    return open_device(PORT_DEVICES[row], PORT_NAMES[row]);
}

int16_t com_open_path(const char* name) {
    if (has_device_prefix(name)) return open_device(name, name);
    // "COMn" has at most six characters (com_names_port).
    char device[DEVICE_PREFIX_LENGTH + 7];
    int length = 0;
    for (const char* p = DEVICE_PREFIX; *p; ++p) device[length++] = *p;
    for (const char* p = name; *p && length < static_cast<int>(sizeof device) - 1; ++p) device[length++] = *p;
    device[length] = '\0';
    return open_device(device, name);
}

void com_close() {
    if (!is_open()) return;
    const ULONGLONG deadline = GetTickCount64() + CLOSE_DRAIN_MS;
    int16_t left = bytes_on_their_way();
    while (left > 0 && GetTickCount64() < deadline) {
        Sleep(1);
        left = bytes_on_their_way();
    }
    // What the deadline left behind is dropped; the writes it cancels end
    // before their slots are given up. Once the queue has emptied nothing is
    // purged: the bytes an adapter still holds in its chip, which the queue
    // no longer counts, would go with them. (After a failed write others may
    // still be on their way: they are cancelled too.)
    if (left != 0) {
        PurgeComm(port.handle, PURGE_TXABORT | PURGE_TXCLEAR);
        collect_all();
    }
    port.dropped = left > 0 ? left : 0;
    SetCommState(port.handle, &port.found);
    SetCommTimeouts(port.handle, &port.found_timeouts);
    release_handle();
}

void com_set_line(uint16_t baud, int16_t line_control) {
    if (baud <= 1 || !is_open()) return;
    DCB line = {};
    line.DCBlength = sizeof line;
    if (!GetCommState(port.handle, &line)) return;
    com_line_settings(line, baud, line_control);
    SetCommState(port.handle, &line);
}

void com_flush() {
    if (!is_open()) return;
    PurgeComm(port.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    collect_all();
}

void com_put_byte(int16_t value) {
    if (!is_open() || port.send_failed) return;
    WriteSlot& slot = port.slots[port.next_slot];
    collect(slot, true);
    if (port.send_failed) return;
    const HANDLE event = slot.overlapped.hEvent;
    slot.overlapped = {};
    slot.overlapped.hEvent = event;
    slot.byte = static_cast<uint8_t>(value & 0xFF);
    if (!WriteFile(port.handle, &slot.byte, 1, nullptr, &slot.overlapped) && GetLastError() != ERROR_IO_PENDING) {
        send_failure(GetLastError());
        return;
    }
    // Finished at once or on its way: collect reads the result either way.
    slot.busy = true;
    port.next_slot = (port.next_slot + 1) % WRITE_SLOTS;
}

int16_t com_unsent() {
    if (port.send_failed) return COM_SEND_FAILED;
    return is_open() ? bytes_on_their_way() : port.dropped;
}

bool com_is_open() { return is_open(); }

const char* com_device_name() { return port.name; }

const char* com_error() {
    if (!port.error) return port.name ? OUTPUT_STAYS_QUEUED : nullptr;
    return system_error_text(port.error, error_text, sizeof error_text);
}

// Windows says what a refused port needs in its own reason (another program
// has it): there is nothing to add.
const char* com_open_advice() { return nullptr; }

// The driver looks for no console of the system's on a port: none is
// reported. (Under Wine a COMn mapped to the tty of a Linux console goes
// unseen here.)
const char* com_system_console(int16_t) { return nullptr; }
const char* com_system_console_path(const char*) { return nullptr; }

// A COM name is a serial port's whatever its device answers: Wine, for one,
// opens a COM port mapped to nothing, whose device then takes no serial
// requests.
bool com_not_a_port() {
    if (is_open() || !port.not_a_port || !port.name) return false;
    const char* name = has_device_prefix(port.name) ? port.name + DEVICE_PREFIX_LENGTH : port.name;
    return !is_com_name(name);
}
