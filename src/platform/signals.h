// Requests from the system to end the program: SIGINT (Ctrl+C in a terminal), SIGTERM (kill, a
// logout, a system shutdown) and SIGHUP (the terminal or the session went away). The player ends
// on each as on Escape: music stopped, display mode restored, every thread joined. Its exit status
// then says which signal ended it, as a shell reports a program killed by it: 128 + the signal's
// number (SIGHUP 129, SIGINT 130, SIGTERM 143).
//
// The handler only records the signal; the program's loops look at it between frames, between
// units of loading work and while the setup dialog waits. Each handler fires once: a second
// signal of the same kind ends the process at once, for a program that no longer answers.
#pragma once

// Installs the handlers. Call once, first thing, before SDL's video or audio starts, so that SDL
// keeps its own handlers out.
void catchStopSignals();

// The first stop signal received, or 0.
int stopSignal();

// The exit status of a program ended by `signal`: 128 + its number; 0 for no signal.
constexpr int exitStatusForSignal(int signal) { return signal > 0 ? 128 + signal : 0; }
