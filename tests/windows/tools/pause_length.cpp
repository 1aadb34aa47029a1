// PAUSE_LENGTH MS...: runs the Windows pause (platform/win32/pause.cpp) for
// each length in turn and writes how long each took, in microseconds on the
// performance counter, one line each: "MS LENGTH". The pause alone, without
// the program around it.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/pause.h"

int main(int argc, char** argv) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int i = 1; i < argc; ++i) {
        const uint16_t ms = static_cast<uint16_t>(atoi(argv[i]));
        LARGE_INTEGER before;
        LARGE_INTEGER after;
        QueryPerformanceCounter(&before);
        pause_ms(ms);
        QueryPerformanceCounter(&after);
        const long long ticks = after.QuadPart - before.QuadPart;
        printf("%u %lld\n", ms, ticks * 1000000 / frequency.QuadPart);
    }
    pause_timer_release();
    return 0;
}
