// showtool check: see authoring/commands.h.
#include "authoring/commands.h"

int runCheckCommand(int argc, char** argv) { return authoring::checkCommand(argc, argv, "showtool check"); }
