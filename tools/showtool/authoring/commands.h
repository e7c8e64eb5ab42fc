// The authoring commands as command lines. argv[0] is the command's name; `prefix` names the
// program in messages. Status 0 done, 1 failed (located errors on stderr), 2 usage error.
#pragma once

namespace authoring {

int compileCommand(int argc, char** argv, const char* prefix);
int decompileCommand(int argc, char** argv, const char* prefix);
int checkCommand(int argc, char** argv, const char* prefix);

}  // namespace authoring
