#include "shell/program.h"
#include "shows.h"

int main() { return runShowProgram(marlinShow); }
