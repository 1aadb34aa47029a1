// For the Windows build of fuzz_options.cpp: the Win32 driver's test of a
// port's name, which its own file cannot give outside Windows. As the help
// text says: COM1 to COM255 in any case, written without a leading zero,
// or a device name written \\.\NAME.
#include <string.h>

#include "serial/com.h"

bool com_names_port(const char* argument) {
    if (strncmp(argument, "\\\\.\\", 4) == 0) return argument[4] != '\0';
    if ((argument[0] | 0x20) != 'c' || (argument[1] | 0x20) != 'o' || (argument[2] | 0x20) != 'm') return false;
    const char* digits = argument + 3;
    if (*digits < '1' || *digits > '9' || strlen(digits) > 3) return false;
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + (*p - '0');
    }
    return number <= COM_HIGHEST_NUMBERED_NAME;
}
