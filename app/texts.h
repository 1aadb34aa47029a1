// Every text the front end writes, each once. The DOS command and the Linux
// and Windows tools say things differently: the DOS command writes every
// message on standard output, on a line of its own after an empty one, and
// names a port COMn; a tool writes "morvante: " and the message on standard
// error, and names the device. A message both say in their own ways is a
// Message, its two forms side by side; a text only one of them has is named
// DOS_ or TOOL_, and one both say alike neither. A build compiles only its
// own command's forms (form, TOOL_COMMAND), so the DOS program carries none
// of the tools' texts. What a text needs of the system it runs on (its forms
// of a port, its exit statuses, where its manual is) comes from the
// provider's conventions.h.
#ifndef MORVANTE_TEXTS_H
#define MORVANTE_TEXTS_H

#include "exit_statuses.h"
#include "platform/os.h"
#include "version.h"

// A message in the DOS command's form and in the tools'. Both take the
// same arguments, the port among them: its number, written COM%d, on DOS;
// the device's name, %s, in a tool.
struct Message {
    const char* dos;
    const char* tool;
};

// The form of message that this build's command writes.
constexpr const char* form(Message message) { return TOOL_COMMAND ? message.tool : message.dos; }

// The banner: the DOS command's first line in every outcome, a tool's once
// the port is open.
constexpr const char* BANNER = "*****   MORVANTE ver " MORVANTE_VERSION "   *****\n";

// The command line.

// A wrong argument count, or a first argument with no number.
constexpr const char* DOS_USAGE =
    "\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4"
    "\n   such as 'MORVANTE 1'\n";
// A port number outside 1 to 4.
constexpr const char* DOS_OUT_OF_RANGE = "\nCOM port out of range, must be 1, 2, 3 or 4\n";

// A tool's usage error: the line, with the argument where it has one
// (between the two parts of a UsageError), then where help is.
struct UsageError {
    const char* before;
    const char* after;
};
constexpr const char* TOOL_USAGE_ERROR = "morvante: %s%s%s\n%s";
constexpr const char* TOOL_TRY_HELP = "Try 'morvante --help' for more information.\n";
constexpr UsageError TOOL_MISSING_PORT = {"missing port", ""};
constexpr UsageError TOOL_EXTRA_OPERAND = {"extra operand '", "'"};
// As GNU tools say it: a single letter, or a word.
constexpr UsageError TOOL_INVALID_OPTION = {"invalid option -- '", "'"};
constexpr UsageError TOOL_UNRECOGNIZED_OPTION = {"unrecognized option '", "'"};

// A tool's first operand that is no port: with a number (the argument),
// out of range; with none, invalid. Each names the system's forms of a
// port; for a number above 4 that a port's name takes, the name that would
// do follows.
constexpr const char* TOOL_PORT_OUT_OF_RANGE = "morvante: port %s is out of range (%s)\n";
constexpr const char* TOOL_INVALID_PORT = "morvante: invalid port '%s' (%s)\n";
constexpr const char* TOOL_PORT_BY_NAME = "morvante: ports above 4 are given by name: morvante COM%d\n";

// Before a tool opens a port that is a system console: "port " where the
// argument is a number, the argument, and the console's name. The run goes
// on.
constexpr const char* TOOL_CONSOLE_WARNING =
    "morvante: warning: %s%s is a system console (%s): its messages share the line\n";
constexpr const char* TOOL_CONSOLE_PORT_NUMBER = "port ";

// What the user asked for: the help, the version, the port list.

// "MORVANTE /?", after the banner: at most 20 lines of at most 79 columns
// with it.
constexpr const char* DOS_HELP =
    "\n"
    "Sends the device on a serial port its three command packets, at 9600\n"
    "baud, 8 data bits, no parity, 1 stop bit. Nothing is read back.\n"
    "\n"
    "MORVANTE port      port: 1 to 4, or COM1 to COM4\n"
    "\n"
    "ERRORLEVEL:\n" EXIT_STATUSES_DOS "See MORVANTE.TXT for more.\n";

// A tool's --help, -h (and /? where the system takes it), with no banner.
// Its conversions take, in order: the pause after the first packet and the
// one after the second, in ms, from the sequence's timeline; the system's
// forms of a port (PLATFORM_PORT_HELP, one sentence or more, ending where
// the tools' own follows on its line); the options' lines
// (TOOL_HELP_OPTIONS); the exit statuses as the system's scripts read them
// (PLATFORM_STATUS_HELP); and the rest of the paragraph on where the texts
// go, then where to read on (PLATFORM_HELP_END).
constexpr const char* TOOL_HELP =
    "Usage: morvante [OPTION] PORT\n"
    "Send the three command packets to the device on serial port PORT.\n"
    "\n"
    "The line is set to 9600 baud, 8 data bits, no parity, 1 stop bit, and the\n"
    "18 bytes go out in three packets with pauses of %d and %d ms between\n"
    "them; a run takes about one and a half seconds. Nothing is read back.\n"
    "\n"
    "%s A port number is decimal digits alone.\n"
    "\n"
    "Long options may be shortened as long as no other begins the same way\n"
    "(--ver for --version). '--' ends the options.\n"
    "\n"
    "%s"
    "\n"
    "%s"
    "\n"
    "The banner and the success line go to standard output, every error to\n"
    "standard error. %s";
// The options' lines of the help, on a system that does not take "/?" and
// on one that does (PLATFORM_SLASH_HELP).
struct HelpOptions {
    const char* without_slash;
    const char* with_slash;
};
constexpr HelpOptions TOOL_HELP_OPTIONS = {
    "  -l, --list     list the serial ports, what each one is, and exit\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n",
    "  -l, --list      list the serial ports, what each one is, and exit\n"
    "  -h, --help, /?  show this text and exit\n"
    "      --version   show the version and exit\n"};

// --version, with no banner.
constexpr const char* TOOL_VERSION = "morvante " MORVANTE_VERSION "\n";

// One line of --list: the driver's words for one port.
constexpr const char* TOOL_PORT_LINE = "%s\n";
constexpr const char* TOOL_NO_PORTS = "morvante: no serial ports found\n";

// A text the user asked for that the system refused or cut short: the
// system's reason.
constexpr const char* TOOL_WRITE_ERROR = "morvante: write error: %s\n";

// The command sequence's endings.

// The sequence went out: the port as the user named it, by its number or,
// to a driver whose ports have names, by its name.
constexpr const char* SENT_TO_NUMBER = "Sent '$ $ $' to serial port %d.\n";
constexpr const char* SENT_TO_NAME = "Sent '$ $ $' to serial port %s.\n";

// The port could not be opened. The UART driver knows only whether a UART
// answered, and if one did, that its interrupt never cleared: the port's
// number.
constexpr const char* DOS_NO_PORT = "\nNo serial port found at COM%d\n";
constexpr const char* DOS_PORT_STUCK = "\nCOM%d is stuck: its interrupt never clears\n";
// A tool's driver names the device it tried, and says why it failed, and
// what to do where it knows: the device, and the reason or the advice.
constexpr const char* TOOL_NOT_A_PORT =
    "morvante: '%s' is not a serial port\n"
    "morvante: 'morvante --list' shows the serial ports this system has\n";
constexpr const char* TOOL_CANNOT_OPEN = "morvante: cannot open '%s': %s\n";
constexpr const char* TOOL_OPEN_ADVICE = "morvante: %s\n";

// Bytes queued have not gone out, said once the port is closed: the port
// and the driver's reason.
constexpr Message NOT_SENDING = {"\nCOM%d is not sending: %s\n", "morvante: %s is not sending: %s\n"};
// The close found bytes still queued: the port and how many.
constexpr Message STOPPED_SENDING = {"\nCOM%d stopped sending: %d bytes not sent\n",
                                     "morvante: %s stopped sending: %d bytes not sent\n"};
// A break before the last packet was handed over, once the port is closed:
// "after" or "before", the packet (of the three), the port.
constexpr Message INTERRUPTED = {"\nInterrupted %s packet %d of 3: COM%d closed\n",
                                 "morvante: interrupted %s packet %d of 3: %s closed\n"};
constexpr const char* INTERRUPTED_AFTER = "after";
constexpr const char* INTERRUPTED_BEFORE = "before";
// A break before the port was opened.
constexpr Message INTERRUPTED_BEFORE_OPEN = {"\nInterrupted\n", "morvante: interrupted\n"};

#endif
