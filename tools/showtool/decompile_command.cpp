// showtool decompile: see authoring/commands.h.
#include "authoring/commands.h"

int runDecompileCommand(int argc, char** argv) { return authoring::decompileCommand(argc, argv, "showtool decompile"); }
