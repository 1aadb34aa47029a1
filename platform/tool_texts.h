// The parts of the Linux and Windows tools' texts that the two say alike,
// for their conventions.h.
#ifndef MORVANTE_TOOL_TEXTS_H
#define MORVANTE_TOOL_TEXTS_H

// The first lines of --help: the synopsis as GNU tools write it, and what
// the program does.
#define TOOL_HELP_OPENING                                                         \
    "Usage: morvante [OPTION] PORT\n"                                             \
    "Send the three command packets to the device on serial port PORT.\n"         \
    "\n"                                                                          \
    "The line is set to 9600 baud, 8 data bits, no parity, 1 stop bit, and the\n" \
    "18 bytes go out in three packets with pauses of 50 and 520 ms between\n"     \
    "them; a run takes about one and a half seconds. Nothing is read back.\n"     \
    "\n"

// Before the list of options in --help: how a long one may be shortened,
// and where the options end.
#define TOOL_OPTION_RULES                                                     \
    "Long options may be shortened as long as no other begins the same way\n" \
    "(--ver for --version). '--' ends the options.\n"

// After a usage error's line.
#define TOOL_USAGE_TEXT "Try 'morvante --help' for more information.\n"

// --version, with no banner.
#define TOOL_VERSION_TEXT "morvante " MORVANTE_VERSION "\n"

#endif
