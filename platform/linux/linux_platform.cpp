// The OS seam on Linux: standard output and error, exit, and the break and
// closed-pipe handling over system calls; and the start-up, the C runtime's
// main.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/break_signals.h"
#include "platform/os.h"

namespace {
// Each ends a run the user no longer wants: Ctrl-C at the terminal, the
// polite stop from kill, timeout or a service manager, and the terminal
// or the session going away.
constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int BREAK_SIGNAL_COUNT = sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0];
struct sigaction earlier_actions[BREAK_SIGNAL_COUNT];  // what was there before ours
}  // namespace

sigset_t break_signals_handled;
volatile sig_atomic_t break_came;

// break_handler first: a pause that sees break_came finds the break
// recorded.
void break_signal_received(int) {
    break_handler();
    break_came = 1;
}

void break_handler_install() {
    break_came = 0;
    struct sigaction action = {};
    action.sa_handler = break_signal_received;
    // break_handler only records the break; the others wait while it does.
    // No SA_RESTART: the pause sleeps to a deadline and restarts itself.
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < BREAK_SIGNAL_COUNT; ++i) sigaddset(&action.sa_mask, BREAK_SIGNALS[i]);
    sigemptyset(&break_signals_handled);
    for (int i = 0; i < BREAK_SIGNAL_COUNT; ++i) {
        sigaction(BREAK_SIGNALS[i], nullptr, &earlier_actions[i]);
        // A signal the parent ignored stays ignored: a shell script's
        // background jobs ("&") are not meant to stop at Ctrl-C.
        if (earlier_actions[i].sa_handler == SIG_IGN) continue;
        sigaction(BREAK_SIGNALS[i], &action, nullptr);
        sigaddset(&break_signals_handled, BREAK_SIGNALS[i]);
    }
}

void break_handler_remove() {
    sigemptyset(&break_signals_handled);
    for (int i = 0; i < BREAK_SIGNAL_COUNT; ++i) sigaction(BREAK_SIGNALS[i], &earlier_actions[i], nullptr);
}

namespace {
struct sigaction earlier_pipe_action;
}  // namespace

// A console write to a pipe whose reader has gone (morvante ... | head -1)
// then fails with EPIPE, which console_write passes over, instead of
// ending the program with the port left raw.
void critical_error_handler_install() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &earlier_pipe_action);
}

void critical_error_handler_remove() { sigaction(SIGPIPE, &earlier_pipe_action, nullptr); }

namespace {
// errno of the first console write that failed; 0 while none has.
int console_error;

// A pipe or terminal may take part of the text at a time. Any other failure
// (output closed, disk full) leaves nothing better to do than to go on
// without it, as on DOS; returns the failure's errno, 0 when all was written.
int write_all(int fd, const char* bytes, uint16_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length = static_cast<uint16_t>(length - written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}
}  // namespace

void console_write(const char* bytes, uint16_t length) {
    const int error = write_all(STDOUT_FILENO, bytes, length);
    if (error && !console_error) console_error = error;
}

const char* console_write_error() { return console_error ? strerror(console_error) : nullptr; }

// Errors on standard error, as Linux tools do: "morvante PORT > log" still
// shows the reason at the terminal.
void error_write(const char* bytes, uint16_t length) { write_all(STDERR_FILENO, bytes, length); }

// printf has written everything through write(2) before it returns, so
// there is nothing buffered for exit(3) to flush.
void program_exit(uint8_t status) { _exit(status); }

int main(int argc, char** argv) { program_main(argc, argv); }
