#include "platform/log.h"

// A Linux player is started from a terminal, a desktop launcher that logs its standard error, or
// a script: the line on stderr reaches whoever needs it.
void showFatalLine(const char*) {}
