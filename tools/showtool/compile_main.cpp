// showcompile: the build's show compiler. It links only the authoring library, so the shows'
// embedded data can be compiled before showtool (which carries the shows) exists.
//
//   showcompile --show DIR --symbol NAME -o OUT.cpp
#include "authoring/commands.h"

int main(int argc, char** argv) { return authoring::compileCommand(argc, argv, "showcompile"); }
