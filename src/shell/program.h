// The show program's entry: setup dialog, window, preparation, the show, shutdown.
#pragma once

#include "shell/show_profile.h"

// Runs the whole program and returns its exit status: 0 after the show, a cancelled dialog or
// Escape; 128 + the signal's number after SIGINT, SIGTERM or SIGHUP (platform/signals.h), which
// end the program as Escape does. A real failure, a lost display included, ends the process with
// status 1 through fatalError or displayLost.
int runShowProgram(const ShowProfile& show);
