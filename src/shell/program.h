// The show program's entry: setup dialog, window, preparation, the show, shutdown.
#pragma once

#include "shell/show_profile.h"

// Runs the whole program and returns its exit status: 0 after the show, a cancelled dialog or
// Escape; a real failure ends the process with status 1 through fatalError.
int runShowProgram(const ShowProfile& show);
