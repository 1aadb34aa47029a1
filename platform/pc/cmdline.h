// The start-up's part of a DOS C library: argc and argv formed from the DOS
// command tail (PSP offset 80h: a length byte, then the text, ended by CR).
#ifndef MORVANTE_PC_CMDLINE_H
#define MORVANTE_PC_CMDLINE_H

#include <stdint.h>

constexpr int CMDLINE_MAX_ARGS = 64;      // a tail holds at most 127 characters
constexpr int CMDLINE_BUFFER_SIZE = 128;  // each argument's text and its NUL
constexpr const char* PROGRAM_NAME = "MORVANTE";

// Splits the tail into arguments: space and TAB separate them; double quotes
// group text that holds them and are not part of the argument ("" is an empty
// argument). The tail ends at length or at the first CR. argv[0] is the
// program's name; argv[argc] is null. buffer holds CMDLINE_BUFFER_SIZE bytes,
// argv CMDLINE_MAX_ARGS + 1 entries. Returns argc.
int split_command_tail(const char* tail, uint16_t length, char* buffer, char** argv);

#endif
