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
// With MORVANTE_STALL_MS the port moves again that many milliseconds after
// the first write it held, as a line does whose flow control lets go: at
// the first of the calls above made from then on, the bytes held (the
// pending writes, or the driver's buffer) go to the system in the order
// they were written, and every later write goes straight to it. Without it
// the stall lasts for ever.
//
// With MORVANTE_STALL_LOG, the name of a file, the port's calls are stamped
// on the performance counter as they come and written to that file at the
// port's CloseHandle, one line each, "CALL MICROSECONDS VALUE": "write" an
// overlapped write the system got, "held" one the stall kept, "moved" the
// stall's end, "queue" a ClearCommError (VALUE the count of the output
// queue it gave), "purge" a PurgeComm (VALUE its flags), "close" the port's
// CloseHandle; VALUE is 0 for the others. The stamps are taken in the program's own process, where the
// program makes the calls: no late reader of the line can move them.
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

[[noreturn]] void give_up(const char* why) {
    fprintf(stderr, "stalled_port: %s\n", why);
    ExitProcess(70);
}

// A variable of the environment as a number; fallback without it.
long number_from(const char* variable, long fallback) {
    char count[16];
    const DWORD length = GetEnvironmentVariableA(variable, count, sizeof count);
    return length > 0 && length < sizeof count ? atol(count) : fallback;
}

bool variable_set(const char* variable) { return GetEnvironmentVariableA(variable, nullptr, 0) > 0; }

long long now_us() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // In two parts: the count times a million would overflow.
    const long long ticks = now.QuadPart;
    return ticks / frequency.QuadPart * 1000000 + ticks % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

// The calls logged for MORVANTE_STALL_LOG, kept until the port's close so
// that writing them out costs the run nothing. A close polls the queue about
// once a millisecond: a run makes a few hundred calls.
struct Call {
    const char* name;
    long long us;
    unsigned long value;
};
Call calls[8192];
int call_count;

void note(const char* name, unsigned long value = 0) {
    static const bool logging = variable_set("MORVANTE_STALL_LOG");
    if (!logging) return;
    if (call_count == sizeof calls / sizeof calls[0]) give_up("more calls on the port than the log holds");
    calls[call_count++] = {name, now_us(), value};
}

void write_log() {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("MORVANTE_STALL_LOG", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    FILE* log = fopen(path, "w");
    if (!log) give_up("the log cannot be written");
    for (int i = 0; i < call_count; ++i) fprintf(log, "%s %lld %lu\n", calls[i].name, calls[i].us, calls[i].value);
    if (fclose(log) != 0) give_up("the log cannot be written");
}

struct StalledWrite {
    OVERLAPPED* overlapped;  // null: a free entry
    DWORD bytes;
    bool cancelled;
    HANDLE file;       // where the write goes once the port moves again
    const void* data;  // the caller's, untouched until the write has finished
    long order;        // a write held earlier has a lower number
};
// More than the program ever has on its way.
StalledWrite stalled[64];
long writes_held;

// The overlapped writes to let through before the port stalls, as the
// environment gives them; -1, all of them, without the variable.
long writes_before_the_stall() { return number_from("MORVANTE_STALL_AFTER", -1); }

// Bytes the driver's own buffer holds after the stall, with
// MORVANTE_STALL_BUFFERED, and the port they are for.
DWORD buffered_bytes;
unsigned char buffer[256];
HANDLE buffered_file;

bool driver_buffers() { return variable_set("MORVANTE_STALL_BUFFERED"); }

// When the stall began (the first write held; -1: not yet), and whether the
// port has moved again since.
long long stall_began_us = -1;
bool moved;

// The stall's length in microseconds; negative: for ever.
long long stall_length_us() {
    static const long long length = number_from("MORVANTE_STALL_MS", -1) * 1000;
    return length;
}

// The entry of the write that overlapped carries; with null, a free entry.
StalledWrite* stalled_write(const OVERLAPPED* overlapped) {
    for (StalledWrite& write : stalled) {
        if (write.overlapped == overlapped) return &write;
    }
    return nullptr;
}

// The held write that came first and has not been cancelled, or null.
StalledWrite* first_held() {
    StalledWrite* first = nullptr;
    for (StalledWrite& write : stalled) {
        if (write.overlapped && !write.cancelled && (!first || write.order < first->order)) first = &write;
    }
    return first;
}

// Once the stall has lasted its length: what it held goes to the system,
// and from then on every write does.
void move_again_if_due() {
    if (moved || stall_began_us < 0 || stall_length_us() < 0 || now_us() - stall_began_us < stall_length_us()) return;
    moved = true;
    note("moved");
    while (StalledWrite* write = first_held()) {
        // The caller's OVERLAPPED becomes the system's; its result is the
        // system's from now on.
        if (!__real___imp_WriteFile(write->file, write->data, write->bytes, nullptr, write->overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            give_up("the system refused a write the stall held");
        *write = {};
    }
    if (buffered_bytes > 0) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD written = 0;
        if (!overlapped.hEvent ||
            (!__real___imp_WriteFile(buffered_file, buffer, buffered_bytes, nullptr, &overlapped) &&
             GetLastError() != ERROR_IO_PENDING) ||
            !__real___imp_GetOverlappedResult(buffered_file, &overlapped, &written, TRUE) || written != buffered_bytes)
            give_up("the system refused the bytes the stall held");
        __real___imp_CloseHandle(overlapped.hEvent);
        buffered_bytes = 0;
    }
}

BOOL WINAPI write_file(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    static long let_through = writes_before_the_stall();
    if (!overlapped) return __real___imp_WriteFile(file, data, bytes, written, overlapped);
    move_again_if_due();
    if (let_through < 0 || moved) {
        note("write");
        return __real___imp_WriteFile(file, data, bytes, written, overlapped);
    }
    if (let_through > 0) {
        --let_through;
        note("write");
        return __real___imp_WriteFile(file, data, bytes, written, overlapped);
    }
    note("held");
    if (stall_began_us < 0) stall_began_us = now_us();
    static const bool buffers = driver_buffers();
    if (buffers) {
        if (buffered_bytes + bytes > sizeof buffer) give_up("more bytes held than the fake's buffer holds");
        memcpy(buffer + buffered_bytes, data, bytes);
        buffered_bytes += bytes;
        buffered_file = file;
        // Finished at once, as the system reports a write that did.
        overlapped->Internal = 0;  // STATUS_SUCCESS
        overlapped->InternalHigh = bytes;
        if (overlapped->hEvent) SetEvent(overlapped->hEvent);
        if (written) *written = bytes;
        return TRUE;
    }
    StalledWrite* write = stalled_write(nullptr);
    if (!write) give_up("more writes on their way than the fake holds");
    *write = {overlapped, bytes, false, file, data, writes_held++};
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI get_overlapped_result(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    move_again_if_due();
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
    move_again_if_due();
    if (!__real___imp_ClearCommError(file, errors, status)) return FALSE;
    if (status) {
        status->cbOutQue += buffered_bytes;
        for (const StalledWrite& write : stalled) {
            if (write.overlapped && !write.cancelled) status->cbOutQue += write.bytes;
        }
        note("queue", status->cbOutQue);
    }
    return TRUE;
}

BOOL WINAPI purge_comm(HANDLE file, DWORD flags) {
    move_again_if_due();
    note("purge", flags);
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
    if (handle != port) return __real___imp_CloseHandle(handle);
    note("close");
    port = INVALID_HANDLE_VALUE;
    COMMTIMEOUTS now = {};
    if (!GetCommTimeouts(handle, &now) || memcmp(&now, &timeouts_at_open, sizeof now) != 0)
        give_up("the port's timeouts at its close are not those it had at open");
    const BOOL closed = __real___imp_CloseHandle(handle);
    write_log();
    return closed;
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
