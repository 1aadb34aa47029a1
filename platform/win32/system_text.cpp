#include "platform/win32/system_text.h"

const char* system_error_text(DWORD code, char* text, DWORD size) {
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  size, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    if (length == 0) {
        const char unknown[] = "System error ";
        for (length = 0; unknown[length] && length + 1 < size; ++length) text[length] = unknown[length];
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + code % 10);
            code /= 10;
        } while (code != 0);
        while (n && length + 1 < size) text[length++] = digits[--n];
    }
    text[length] = '\0';
    return text;
}
