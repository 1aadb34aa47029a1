// The program's exit statuses, which a batch file tests with ERRORLEVEL.
#ifndef MORVANTE_EXIT_STATUS_H
#define MORVANTE_EXIT_STATUS_H

enum ExitStatus {
    EXIT_SENT = 0,         // the command sequence went out
    EXIT_ANSWERED = 0,     // the help, the version or the port list shown
    EXIT_USAGE = 1,        // wrong argument count, or port number out of range
    EXIT_UNWRITTEN = 1,    // the help, the version or the port list could not be written
    EXIT_NO_PORT = 2,      // the device did not get its commands: no port, stuck, not sending; no port to list
    EXIT_INTERRUPTED = 3,  // Ctrl-C or Ctrl-Break (on Linux SIGINT, SIGTERM or SIGHUP)
    EXIT_CANNOT_RUN = 4,   // processor or memory too small (set by the start-up)
};

#endif
