#include "shell/program.h"

int runShowProgram(const ShowProfile&) { return 0; }
