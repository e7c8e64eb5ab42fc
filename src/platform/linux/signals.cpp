#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t firstStopSignal = 0;

void recordStopSignal(int signal) {
    if (firstStopSignal == 0) firstStopSignal = signal;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the loops look at the flag within a few milliseconds anyway.
    // The handler is taken away as it runs: the second signal of a kind acts as if none were caught.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int stopSignal() { return firstStopSignal; }
