// CONSOLE_EVENTS: calls the program's console event handler
// (on_console_event, platform/win32/win32_platform.cpp) with each event as
// the system would, and writes what it did, one line each:
//   "EVENT: answer A, break B, W s"
// A: what it returned (1 TRUE: handled; 0 FALSE: the system's own handling);
// B: 1 when break_handler() had run by the time it returned or 1 s into a
// wait; W: how many whole seconds it took to return. Linked with the
// Windows provider itself, whose main calls this program_main.
#include <stdio.h>
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/console_event.h"

namespace {
volatile LONG breaks;

struct Call {
    DWORD event;
    BOOL answer;
};

DWORD WINAPI call_handler(void* argument) {
    Call& call = *static_cast<Call*>(argument);
    call.answer = on_console_event(call.event);
    return 0;
}

// An event no handler knows.
constexpr DWORD UNKNOWN_EVENT = 7;
}  // namespace

extern "C" void break_handler() { InterlockedIncrement(&breaks); }

void program_main(int, char**) {
    const struct {
        DWORD event;
        const char* name;
    } events[] = {{CTRL_C_EVENT, "CTRL_C_EVENT"},
                  {CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT"},
                  {CTRL_CLOSE_EVENT, "CTRL_CLOSE_EVENT"},
                  {CTRL_LOGOFF_EVENT, "CTRL_LOGOFF_EVENT"},
                  {CTRL_SHUTDOWN_EVENT, "CTRL_SHUTDOWN_EVENT"},
                  {UNKNOWN_EVENT, "event 7"}};
    for (const auto& e : events) {
        breaks = 0;
        Call call = {e.event, FALSE};
        const ULONGLONG start = GetTickCount64();
        const HANDLE thread = CreateThread(nullptr, 0, call_handler, &call, 0, nullptr);
        // The break must be recorded at once, not at the end of a wait.
        const bool returned = WaitForSingleObject(thread, 1000) == WAIT_OBJECT_0;
        const LONG seen = breaks;
        if (!returned) WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        printf("%s: answer %d, break %ld, %llu s\n", e.name, call.answer ? 1 : 0, seen,
               (GetTickCount64() - start) / 1000);
    }
    fflush(stdout);
    program_exit(0);
}
