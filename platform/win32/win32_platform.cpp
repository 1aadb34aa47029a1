// The OS seam on Windows: standard output and error, exit, the console's
// control events and the critical-error mode over the Win32 API; and the
// start-up, the C runtime's main.
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/console_event.h"
#include "platform/win32/pause.h"
#include "platform/win32/system_text.h"

namespace {

// How long the console's close may wait for the program to finish its
// current step and put the port back: the longest step (a pause ends at the
// break, but a write's timeout and then the close's bounded drain do not)
// with room to spare, inside the five seconds Windows gives a process
// before it ends it.
constexpr DWORD CONSOLE_CLOSE_WAIT_MS = 4000;

}  // namespace

namespace {
// A break: recorded first, then the pause under way woken to act on it.
void break_received() {
    break_handler();
    pause_break_event_set();
}
}  // namespace

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: break_received(); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this returns. The main
            // thread acts on the break at once and exits, which ends this
            // thread too; the wait only bounds how long that may take.
            break_received();
            Sleep(CONSOLE_CLOSE_WAIT_MS);
            return TRUE;
        default: return FALSE;
    }
}

namespace {

// The system's code for the first console write that failed; 0 while none
// has, and its words.
DWORD console_error;
char console_error_text[256];

// A pipe may take part of the text at a time. Any other failure (output
// closed, disk full) leaves nothing better to do than to go on without it,
// as on DOS; returns the system's code for it, 0 when all was written.
DWORD write_all(DWORD handle_number, const char* bytes, uint16_t length) {
    const HANDLE handle = GetStdHandle(handle_number);
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, length, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes += written;
        length = static_cast<uint16_t>(length - written);
    }
    return 0;
}

}  // namespace

// A process started with Ctrl-C disabled (CREATE_NEW_PROCESS_GROUP, or
// "start /b") keeps it disabled: the handler sees only Ctrl-Break then.
void break_handler_install() {
    pause_break_event_make();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void break_handler_remove() { SetConsoleCtrlHandler(on_console_event, FALSE); }

namespace {
UINT earlier_error_mode;
}  // namespace

// The system's own answer to a critical error (a drive not ready, a device
// that fails) is a dialog box that waits for someone to click it; with
// SEM_FAILCRITICALERRORS the call fails at once instead, and the run goes
// on to its close. A console write to a closed pipe only fails on Windows.
void critical_error_handler_install() {
    earlier_error_mode = GetErrorMode();
    SetErrorMode(earlier_error_mode | SEM_FAILCRITICALERRORS);
}

void critical_error_handler_remove() { SetErrorMode(earlier_error_mode); }

void console_write(const char* bytes, uint16_t length) {
    const DWORD error = write_all(STD_OUTPUT_HANDLE, bytes, length);
    if (error && !console_error) console_error = error;
}

const char* console_write_error() {
    return console_error ? system_error_text(console_error, console_error_text, sizeof console_error_text) : nullptr;
}

void error_write(const char* bytes, uint16_t length) { write_all(STD_ERROR_HANDLE, bytes, length); }

// printf has written everything through WriteFile before it returns, so
// there is nothing buffered to flush.
void program_exit(uint8_t status) {
    pause_timer_release();
    ExitProcess(status);
}

int main(int argc, char** argv) { program_main(argc, argv); }
