// The one log path for failures of the platform (display, GL, audio, fonts) and of the program's
// own set-up. A failure prints one line, "<program>: <what failed>; <what to do>", on stderr and
// ends the process with status 1, after running the registered clean-up (which restores the
// display mode).
#pragma once

// The formats are checked as the C library's printf reads them; on Windows that is the compiler
// runtime's standard one (__USE_MINGW_ANSI_STDIO, with %zu and %lld), not the system's.
#if defined(__MINGW32__)
#define LOG_PRINTF(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define LOG_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif

void setProgramName(const char* name);
const char* programName();

// Runs before a fatal exit; at most one. Pass nullptr to clear.
void setFatalCleanup(void (*cleanup)());

[[noreturn]] void fatalError(const char* format, ...) LOG_PRINTF(1, 2);

// Runs before the process ends because its display is gone; must not touch the display. At most
// one. Pass nullptr to clear.
void setDisplayLostCleanup(void (*cleanup)());

// The display went away under the program (the X server ended, the connection dropped): prints
// one line, runs the display-lost clean-up (which stops the music, joining the audio thread) and
// ends the process with status 1 at once. Nothing else runs: exit handlers and destructors would
// talk to the display that is gone.
[[noreturn]] void displayLost(const char* format, ...) LOG_PRINTF(1, 2);

// Each backend's: shows the line of a fatal failure to a viewer whom standard error does not reach
// (a Windows GUI program started from the desktop shows it in a message box); nothing where the
// line went to a terminal or a log anyway (Linux). `line` ends with a newline.
void showFatalLine(const char* line);

// Prints a warning line on stderr and goes on.
void logWarning(const char* format, ...) LOG_PRINTF(1, 2);
