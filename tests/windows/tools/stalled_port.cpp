// For morvante_stalled, the Windows program built with its WriteFile,
// GetOverlappedResult, ClearCommError and PurgeComm calls routed through the
// wrappers here (--wrap of each one's import, __imp_NAME): a port that stops
// taking bytes, as one does whose line is held by flow control or whose
// adapter's driver has stopped. The first MORVANTE_STALL_AFTER overlapped
// writes (the environment variable's count; the port's writes, not the
// console's) go to the system; every later one stays pending, its byte
// counted in the output queue ClearCommError reports, until a PurgeComm
// with PURGE_TXABORT cancels it, after which GetOverlappedResult says
// ERROR_OPERATION_ABORTED, as the system does for a write cancelled so.
// With MORVANTE_STALL_BUFFERED set too, the port's driver is one that takes
// each write into a buffer of its own at once, as USB adapters' drivers do:
// every later write finishes at once, and its byte stays in the output
// queue ClearCommError reports until a PurgeComm with PURGE_TXCLEAR drops
// it. Without MORVANTE_STALL_AFTER every call goes to the system.
//
// Its CreateFileA and CloseHandle calls come here too, whatever the
// variables say: at the port's CloseHandle, timeouts other than those the
// port had when it was opened end the program (status 70). A real port's
// driver keeps them for the next program to open it; Wine gives each open
// timeouts of its own, so only the handle shows them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

// The import table's entries for the system's functions, and those the
// program's calls go through instead.
extern "C" decltype(&WriteFile) __real___imp_WriteFile;
extern "C" decltype(&GetOverlappedResult) __real___imp_GetOverlappedResult;
extern "C" decltype(&ClearCommError) __real___imp_ClearCommError;
extern "C" decltype(&PurgeComm) __real___imp_PurgeComm;
extern "C" decltype(&CreateFileA) __real___imp_CreateFileA;
extern "C" decltype(&CloseHandle) __real___imp_CloseHandle;

namespace {

struct StalledWrite {
    OVERLAPPED* overlapped;  // null: a free entry
    DWORD bytes;
    bool cancelled;
};
// More than the program ever has on its way.
StalledWrite stalled[64];

// The overlapped writes to let through before the port stalls, as the
// environment gives them; -1, all of them, without the variable.
long writes_before_the_stall() {
    char count[16];
    const DWORD length = GetEnvironmentVariableA("MORVANTE_STALL_AFTER", count, sizeof count);
    return length > 0 && length < sizeof count ? atol(count) : -1;
}

// Bytes the driver's own buffer holds after the stall, with
// MORVANTE_STALL_BUFFERED.
DWORD buffered_bytes;

bool driver_buffers() { return GetEnvironmentVariableA("MORVANTE_STALL_BUFFERED", nullptr, 0) > 0; }

// The entry of the write that overlapped carries; with null, a free entry.
StalledWrite* stalled_write(const OVERLAPPED* overlapped) {
    for (StalledWrite& write : stalled) {
        if (write.overlapped == overlapped) return &write;
    }
    return nullptr;
}

[[noreturn]] void give_up(const char* why) {
    fprintf(stderr, "stalled_port: %s\n", why);
    ExitProcess(70);
}

BOOL WINAPI write_file(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    static long let_through = writes_before_the_stall();
    if (!overlapped || let_through < 0) return __real___imp_WriteFile(file, data, bytes, written, overlapped);
    if (let_through > 0) {
        --let_through;
        return __real___imp_WriteFile(file, data, bytes, written, overlapped);
    }
    static const bool buffers = driver_buffers();
    if (buffers) {
        // Finished at once, as the system reports a write that did.
        buffered_bytes += bytes;
        overlapped->Internal = 0;  // STATUS_SUCCESS
        overlapped->InternalHigh = bytes;
        if (overlapped->hEvent) SetEvent(overlapped->hEvent);
        if (written) *written = bytes;
        return TRUE;
    }
    StalledWrite* write = stalled_write(nullptr);
    if (!write) give_up("more writes on their way than the fake holds");
    *write = {overlapped, bytes, false};
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI get_overlapped_result(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    StalledWrite* write = overlapped ? stalled_write(overlapped) : nullptr;
    if (!write) return __real___imp_GetOverlappedResult(file, overlapped, transferred, wait);
    if (!write->cancelled) {
        // Only the write timeout would end it; the program has so far
        // always cancelled a stalled write before waiting for it.
        if (wait) give_up("a wait for a stalled write");
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    *write = {};
    *transferred = 0;
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
}

BOOL WINAPI clear_comm_error(HANDLE file, LPDWORD errors, LPCOMSTAT status) {
    if (!__real___imp_ClearCommError(file, errors, status)) return FALSE;
    if (status) {
        status->cbOutQue += buffered_bytes;
        for (const StalledWrite& write : stalled) {
            if (write.overlapped && !write.cancelled) status->cbOutQue += write.bytes;
        }
    }
    return TRUE;
}

BOOL WINAPI purge_comm(HANDLE file, DWORD flags) {
    if (flags & PURGE_TXABORT) {
        for (StalledWrite& write : stalled) {
            if (!write.overlapped || write.cancelled) continue;
            write.cancelled = true;
            if (write.overlapped->hEvent) SetEvent(write.overlapped->hEvent);
        }
    }
    if (flags & PURGE_TXCLEAR) buffered_bytes = 0;
    return __real___imp_PurgeComm(file, flags);
}

// The port opened last and the timeouts it had then.
HANDLE port = INVALID_HANDLE_VALUE;
COMMTIMEOUTS timeouts_at_open;

HANDLE WINAPI create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                          DWORD flags, HANDLE model) {
    const HANDLE file = __real___imp_CreateFileA(name, access, share, security, creation, flags, model);
    if (file != INVALID_HANDLE_VALUE && GetCommTimeouts(file, &timeouts_at_open)) port = file;
    return file;
}

BOOL WINAPI close_handle(HANDLE handle) {
    if (handle == port) {
        port = INVALID_HANDLE_VALUE;
        COMMTIMEOUTS now = {};
        if (!GetCommTimeouts(handle, &now) || memcmp(&now, &timeouts_at_open, sizeof now) != 0)
            give_up("the port's timeouts at its close are not those it had at open");
    }
    return __real___imp_CloseHandle(handle);
}

}  // namespace

extern "C" {
decltype(&WriteFile) __wrap___imp_WriteFile = write_file;
decltype(&GetOverlappedResult) __wrap___imp_GetOverlappedResult = get_overlapped_result;
decltype(&ClearCommError) __wrap___imp_ClearCommError = clear_comm_error;
decltype(&PurgeComm) __wrap___imp_PurgeComm = purge_comm;
decltype(&CreateFileA) __wrap___imp_CreateFileA = create_file;
decltype(&CloseHandle) __wrap___imp_CloseHandle = close_handle;
}
