#include "platform/memory.h"
#include "shell/program.h"
#include "shows.h"

// Marlin's entry point configures process memory, then runs the show program with marlinShow.
int main() {
    configureProcessMemory();
    return runShowProgram(marlinShow);
}
