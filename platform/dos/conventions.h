// DOS's conventions: text lines end with CR LF, and the command line is the
// port number alone, with no options ("-h" is read as a port number like
// any other argument, and has none). The usage message is the DOS
// command's.
#ifndef MORVANTE_CONVENTIONS_H
#define MORVANTE_CONVENTIONS_H

// clib's printf writes every "\n" as CR LF.
constexpr bool CONSOLE_CR_LF = true;

constexpr bool PLATFORM_OPTIONS = false;

// After the banner, for a wrong argument count or no number.
constexpr const char* PLATFORM_USAGE_TEXT =
    "\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4"
    "\n   such as 'MORVANTE 1'\n";

// With no options these are never printed.
constexpr const char* PLATFORM_HELP_TEXT = "";
constexpr const char* PLATFORM_VERSION_TEXT = "";

#endif
