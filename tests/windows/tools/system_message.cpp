// SYSTEM_MESSAGE CODE: writes the system's text for a Win32 error code to
// standard output as FormatMessage gives it, line end included, so that the
// tests can compare the program's messages with what the Windows they run on
// (or Wine) says. Status 1 when the system has no text for the code.
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        strtoul(argv[1], nullptr, 10), 0, text, sizeof text, nullptr);
    if (length == 0) return 1;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
    return 0;
}
