// Stop requests on Windows come through the console: Ctrl+C and Ctrl+Break where the program has a
// console (it was started from one), the console's closing, a logoff or a shutdown. They are
// reported with the numbers of the signals they stand for, so the exit status reads the same as on
// other systems: Ctrl+C and Ctrl+Break as SIGINT, closing the console as SIGHUP, logoff and
// shutdown as SIGTERM.
#include "platform/signals.h"

#include <windows.h>

#include <atomic>

namespace {

constexpr int kSignalHangUp = 1;
constexpr int kSignalInterrupt = 2;
constexpr int kSignalTerminate = 15;

std::atomic<int> firstStopSignal{0};

int signalForConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return kSignalInterrupt;
    case CTRL_CLOSE_EVENT: return kSignalHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return kSignalTerminate;
    default: return 0;
    }
}

// Runs on a thread of its own. The first request is recorded and the program's loops end it in
// order; a second one is not handled, so the system ends the process, as a second signal does.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = signalForConsoleEvent(event);
    if (signal == 0) return FALSE;
    int none = 0;
    if (!firstStopSignal.compare_exchange_strong(none, signal)) return FALSE;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this handler returns: give the loops time to finish.
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int stopSignal() { return firstStopSignal.load(std::memory_order_relaxed); }
