// showtool compile: see authoring/commands.h.
#include "authoring/commands.h"

int runCompileCommand(int argc, char** argv) { return authoring::compileCommand(argc, argv, "showtool compile"); }
