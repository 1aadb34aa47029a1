// The command line of the Linux and Windows tools beyond the port: their
// options, their reading of a port number, and their usage and port errors
// as tools there write them ("morvante: " and the message on standard
// error, no banner). Built into those two programs only: the DOS command
// takes no options and reads its number as it always has.
#ifndef MORVANTE_OPTIONS_H
#define MORVANTE_OPTIONS_H

#include <stdint.h>

// Answers the options in argv[1..argc-1], the first one wherever it stands
// deciding: --help and -h (and /? on Windows) and --version write their
// text and end the program with status 0, whatever else the command line
// holds; --list and -l list the serial ports, status 0, or 2 when there are
// none, and with an operand beside them are a usage error. A long option
// may be shortened to any beginning of its word that no other shares
// (--ver, --li); one that could be more than one is a usage error that
// names them, as is any other option, status 1. A text the system would
// not take is reported, status 1. "--" ends the options: every argument
// after it is an operand. With no option, returns the argument count
// without the "--", argv[1..] then holding the operands in their order.
int take_options(int argc, char** argv);

// For an operand count (argc as take_options returned it) other than one:
// no port, or an operand after the port. The usage error, status 1.
[[noreturn]] void operand_count_error(int argc, char** argv);

// The tools' port number: digits is decimal digits and nothing else (no
// blank, no sign, no point), any number of them, leading zeros included
// ("04" is 4). True with the number in port_number, any number above 999
// as 1000, so that no length wraps it; false when digits is anything else.
bool read_port_digits(const char* digits, int16_t& port_number);

// For a first operand that is no port: no number (has_number false), or
// port_number outside 1 to 4. Status 1.
[[noreturn]] void port_error(const char* argument, bool has_number, int16_t port_number);

// Before the port named by argument (a number where by_number) is opened:
// where console, the driver's name for the system console it is, is not
// null, a warning on standard error. The run goes on: a script may mean it.
void warn_of_console(const char* argument, bool by_number, const char* console);

#endif
