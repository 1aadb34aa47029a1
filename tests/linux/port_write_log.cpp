// A logger that the tests preload (LD_PRELOAD) into the program they run:
// each write() to one device, the port, and its close(), are stamped on the
// monotonic clock just before and just after the call, and one line per
// call is appended to a log file; so is each break signal (SIGINT, SIGTERM,
// SIGHUP) the program takes, through the handler it installed or from
// sigtimedwait, stamped as it takes it. What a pseudo-terminal's master
// side reads comes through a kernel worker that runs at ordinary priority,
// so on a busy machine it is late however fast the reader is; these stamps
// are the program's own schedule, untouched by when anyone reads.
//
// The settings come from the environment:
//   PORT_WRITE_LOG       the log file, appended to (nothing is logged without it)
//   PORT_WRITE_DEVICE    the port, a device file: calls on any file with its
//                        device number are logged (a link to it, or the same
//                        pseudo-terminal opened by another name, counts too)
//   PORT_WRITE_DELAY_US  each write to the port returns this many microseconds
//                        after it handed its bytes over, as a slow driver call
//                        would (0 or unset: at once)
//
// Each line of the log, in decimal but for the bytes:
//   CALL BEFORE AFTER RESULT ERRNO POLICY BYTES
// CALL is "start" (the logger's own start-up in the program's process),
// "write", "close" or "signal"; BEFORE and AFTER are CLOCK_MONOTONIC in
// nanoseconds around the system's call (a write's delay comes after AFTER;
// for a signal both are the moment it was taken); RESULT is what it
// returned (a signal's number), ERRNO its errno when that was -1 (else 0);
// POLICY the caller's scheduling policy (0 ordinary, 1 SCHED_FIFO); BYTES
// the bytes a write took, in hex ("-" for none). Python's time.monotonic()
// reads the same clock. A line is made without the C library's formatting,
// so that a signal handler may write one.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);
using CloseCall = int (*)(int);
using SigactionCall = int (*)(int, const struct sigaction*, struct sigaction*);
using SigtimedwaitCall = int (*)(const sigset_t*, siginfo_t*, const timespec*);

// Set once, when the library is loaded, before the program's own code runs
// (the log's descriptor again wherever the program took its place).
struct Settings {
    WriteCall system_write;  // the calls the logger stands in front of
    CloseCall system_close;
    SigactionCall system_sigaction;
    SigtimedwaitCall system_sigtimedwait;
    const char* log_path;  // the log file's name, or null: log nothing
    int log;               // the log file open, or -1
    ino_t log_file;        // its inode, to know it by
    dev_t device;          // the port's device number
    long delay_ns;         // each write to the port returns this much later
};
Settings settings = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0, 0};

// A line of the log holds at most this many of a call's bytes, so that one
// line stays one write to the log; the program writes a byte a call.
constexpr size_t LOGGED_BYTES = 256;
constexpr long NS_PER_SECOND = 1'000'000'000L;

long long now_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

// The log is kept on a descriptor far above those a program uses, so that a
// shell's "exec 3>FILE" and the like do not take its place; where one has
// all the same, the log is opened again.
constexpr int LOG_FD_FLOOR = 900;

void open_log() {
    const int fd = open(settings.log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    settings.log = fcntl(fd, F_DUPFD_CLOEXEC, LOG_FD_FLOOR);
    settings.system_close(fd);
    struct stat file;
    if (settings.log >= 0 && fstat(settings.log, &file) == 0) settings.log_file = file.st_ino;
}

bool log_still_ours() {
    struct stat file;
    return settings.log >= 0 && fstat(settings.log, &file) == 0 && file.st_ino == settings.log_file;
}

bool is_port(int fd) {
    struct stat file;
    return settings.log_path && fstat(fd, &file) == 0 && S_ISCHR(file.st_mode) && file.st_rdev == settings.device;
}

// Appends text, and a number in decimal, and a blank after each.
void append_text(char* line, int& used, const char* text) {
    while (*text) line[used++] = *text++;
    line[used++] = ' ';
}

void append_decimal(char* line, int& used, long long value) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) line[used++] = '-';
    while (count) line[used++] = digits[--count];
    line[used++] = ' ';
}

void log_call(const char* call, long long before, long long after, long result, int error, const void* bytes) {
    static const char HEX[] = "0123456789abcdef";
    char line[96 + 2 * LOGGED_BYTES];
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    int used = 0;
    append_text(line, used, call);
    append_decimal(line, used, before);
    append_decimal(line, used, after);
    append_decimal(line, used, result);
    append_decimal(line, used, result < 0 ? error : 0);
    append_decimal(line, used, policy);
    const auto* data = static_cast<const unsigned char*>(bytes);
    const size_t shown = bytes && result > 0 ? (static_cast<size_t>(result) < LOGGED_BYTES ? result : LOGGED_BYTES) : 0;
    for (size_t i = 0; i < shown; ++i) {
        line[used++] = HEX[data[i] >> 4];
        line[used++] = HEX[data[i] & 0x0F];
    }
    if (shown == 0) line[used++] = '-';
    line[used++] = '\n';
    if (!log_still_ours()) open_log();
    // O_APPEND: a line lands whole at the end even with two writers.
    settings.system_write(settings.log, line, used);
}

// Another library's start-up may call before this one's has run.
void find_system_calls() {
    if (!settings.system_write) settings.system_write = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    if (!settings.system_close) settings.system_close = reinterpret_cast<CloseCall>(dlsym(RTLD_NEXT, "close"));
    if (!settings.system_sigaction)
        settings.system_sigaction = reinterpret_cast<SigactionCall>(dlsym(RTLD_NEXT, "sigaction"));
    if (!settings.system_sigtimedwait)
        settings.system_sigtimedwait = reinterpret_cast<SigtimedwaitCall>(dlsym(RTLD_NEXT, "sigtimedwait"));
}

// The break signals, whose taking is logged.
bool is_break_signal(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

// The program's own actions for the break signals, which the logger's
// handler stands in front of: set once the program installs a handler.
struct sigaction program_actions[NSIG];

void log_signal_taken(int signal_number) {
    const int error = errno;
    const long long taken = now_ns();
    log_call("signal", taken, taken, signal_number, 0, nullptr);
    errno = error;
}

// Stamps the signal, then runs the program's handler as the system would
// have: with the same information and context.
void on_break_signal(int signal_number, siginfo_t* info, void* context) {
    if (settings.log_path) log_signal_taken(signal_number);
    const struct sigaction& program = program_actions[signal_number];
    if (program.sa_flags & SA_SIGINFO)
        program.sa_sigaction(signal_number, info, context);
    else
        program.sa_handler(signal_number);
}

void wait_until(long long moment_ns) {
    const timespec until = {static_cast<time_t>(moment_ns / NS_PER_SECOND),
                            static_cast<long>(moment_ns % NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

__attribute__((constructor)) void set_up() {
    find_system_calls();
    const char* log = getenv("PORT_WRITE_LOG");
    const char* device = getenv("PORT_WRITE_DEVICE");
    struct stat port;
    if (!log || !device || stat(device, &port) != 0 || !S_ISCHR(port.st_mode)) return;
    settings.device = port.st_rdev;
    if (const char* delay = getenv("PORT_WRITE_DELAY_US")) settings.delay_ns = atol(delay) * 1000L;
    settings.log_path = log;
    open_log();
    // The program's own start, stamped in its process: what it does before
    // its first write is timed from here, not from when a busy machine (or
    // an emulator's loader) got round to running it.
    const long long started = now_ns();
    log_call("start", started, started, 0, 0, nullptr);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    find_system_calls();
    if (!is_port(fd)) return settings.system_write(fd, bytes, count);
    const long long before = now_ns();
    const ssize_t result = settings.system_write(fd, bytes, count);
    const int error = errno;
    const long long after = now_ns();
    log_call("write", before, after, result, error, bytes);
    if (settings.delay_ns > 0) wait_until(after + settings.delay_ns);
    errno = error;
    return result;
}

// A handler the program installs for a break signal is kept, and the
// logger's own put in its place with the same mask and flags; what the
// program asks of the action in force is its own.
extern "C" int sigaction(int signal_number, const struct sigaction* action, struct sigaction* earlier) {
    find_system_calls();
    if (!settings.log_path || signal_number <= 0 || signal_number >= NSIG || !is_break_signal(signal_number))
        return settings.system_sigaction(signal_number, action, earlier);
    const struct sigaction kept = program_actions[signal_number];
    const bool handled =
        action && ((action->sa_flags & SA_SIGINFO) || (action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN));
    struct sigaction in_force;
    int result;
    if (handled) {
        struct sigaction standing_in = *action;
        standing_in.sa_flags |= SA_SIGINFO;
        standing_in.sa_sigaction = on_break_signal;
        program_actions[signal_number] = *action;
        result = settings.system_sigaction(signal_number, &standing_in, &in_force);
    } else {
        result = settings.system_sigaction(signal_number, action, &in_force);
    }
    if (result == 0 && earlier) {
        *earlier = in_force;
        if ((in_force.sa_flags & SA_SIGINFO) && in_force.sa_sigaction == on_break_signal) *earlier = kept;
    }
    return result;
}

extern "C" int sigtimedwait(const sigset_t* set, siginfo_t* info, const timespec* timeout) {
    find_system_calls();
    const int taken = settings.system_sigtimedwait(set, info, timeout);
    if (taken > 0 && settings.log_path && is_break_signal(taken)) log_signal_taken(taken);
    return taken;
}

extern "C" int close(int fd) {
    find_system_calls();
    if (!is_port(fd)) return settings.system_close(fd);
    const long long before = now_ns();
    const int result = settings.system_close(fd);
    const int error = errno;
    log_call("close", before, now_ns(), result, error, nullptr);
    errno = error;
    return result;
}
