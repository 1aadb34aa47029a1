// For morvante_fake_outq, the Linux program built with its ioctl calls
// routed through this wrapper (--wrap=ioctl): the kernel's answer to the
// run's first TIOCOUTQ, the check after packet 2, is the count in the
// environment variable MORVANTE_FAKE_OUTQ, as a port that stalls with that
// many bytes of packet 2 still queued would give it. Every other call, and
// every call where the variable is not set, goes to the system.
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    static bool answered = false;
    const char* count = getenv("MORVANTE_FAKE_OUTQ");
    if (request == TIOCOUTQ && count && !answered) {
        answered = true;
        *static_cast<int*>(argument) = atoi(count);
        return 0;
    }
    return __real_ioctl(fd, request, argument);
}
