// Running another program from a DOS test tool (INT 21h functions 4B00h
// and 4Dh), as LOWMEM.COM and CRITERR.COM do.
#ifndef MORVANTE_TOOL_EXEC_H
#define MORVANTE_TOOL_EXEC_H

#include <stdint.h>

// Runs the program at path (its full path: EXEC searches no PATH, and a
// .COM is not found without its extension) with a copy of the tool's
// environment, two blank FCBs and the command tail COMMAND.COM would pass
// for argv[first..argc-1]: each argument after a space (quotes the split
// removed are not put back). The program gets memory only if the tool has
// given some back first. Returns 0 once the program has run and ended,
// else DOS's error code.
uint16_t tool_exec(const char* path, int first, int argc, char** argv);

// INT 21h function 4Dh: AL the last child's exit status, AH how it ended
// (0 normally, 1 by Ctrl-C, 2 by a critical error, 3 resident).
uint16_t dos_child_status();

#endif
