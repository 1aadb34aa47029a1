// The system's words for a Win32 error code, for the messages of the
// program and of its Windows driver.
#ifndef MORVANTE_WIN32_SYSTEM_TEXT_H
#define MORVANTE_WIN32_SYSTEM_TEXT_H

#include <windows.h>

// FormatMessage's text for code in the language Windows is set to, without
// the line end it comes with, into text (size bytes); for a code the system
// has no text for, "System error N" as the system's own tools show it.
// Returns text.
const char* system_error_text(DWORD code, char* text, DWORD size);

#endif
