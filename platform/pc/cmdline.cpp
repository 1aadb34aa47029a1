#include "platform/pc/cmdline.h"

int split_command_tail(const char* tail, uint16_t length, char* buffer, char** argv) {
    if (length > CMDLINE_BUFFER_SIZE - 1) length = CMDLINE_BUFFER_SIZE - 1;
    int argc = 0;
    argv[argc++] = const_cast<char*>(PROGRAM_NAME);
    uint16_t in = 0;
    uint16_t out = 0;
    for (;;) {
        while (in < length && (tail[in] == ' ' || tail[in] == '\t')) ++in;
        if (in >= length || tail[in] == '\r' || argc == CMDLINE_MAX_ARGS) break;
        argv[argc++] = &buffer[out];
        bool quoted = false;
        while (in < length && tail[in] != '\r') {
            const char c = tail[in];
            if (!quoted && (c == ' ' || c == '\t')) break;
            ++in;
            if (c == '"')
                quoted = !quoted;
            else
                buffer[out++] = c;
        }
        // Every argument after the first follows a separator that is not
        // copied, so the texts and their NULs fit in length + 1 bytes.
        buffer[out++] = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}
