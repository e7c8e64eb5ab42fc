#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>


namespace {

struct LogState {
    const char* programName = "show";
    void (*fatalCleanup)() = nullptr;
    void (*displayLostCleanup)() = nullptr;
};

LogState logState;

// Formats into one string and writes it with a single call, so the line is not interleaved with
// output of the audio thread. A trailing newline in the message is dropped: the line gets one.
void writeLine(const char* kind, const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();

    std::string line = std::string(logState.programName) + ": " + kind + message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (*kind == '\0') showFatalLine(line.c_str());
}

}  // namespace

void setProgramName(const char* name) { logState.programName = name ? name : "show"; }

const char* programName() { return logState.programName; }

void setFatalCleanup(void (*cleanup)()) { logState.fatalCleanup = cleanup; }

void fatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("", format, args);
    va_end(args);
    // Cleared before the call, so a failure inside the clean-up cannot run it a second time.
    void (*cleanup)() = logState.fatalCleanup;
    logState.fatalCleanup = nullptr;
    if (cleanup)
        cleanup();
    std::exit(1);
}

void setDisplayLostCleanup(void (*cleanup)()) { logState.displayLostCleanup = cleanup; }

void displayLost(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("", format, args);
    va_end(args);
    void (*cleanup)() = logState.displayLostCleanup;
    logState.displayLostCleanup = nullptr;
    logState.fatalCleanup = nullptr;
    if (cleanup)
        cleanup();
    std::_Exit(1);
}

void logWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("warning: ", format, args);
    va_end(args);
}
