#include "platform/log.h"

#include <windows.h>

// A GUI program started from Explorer has no standard error: the line that says why the show
// ends goes into a message box, or nobody would see it. Started from a console (or Wine in a
// terminal) it has one, and the line was printed there.
void showFatalLine(const char* line) {
    if (GetStdHandle(STD_ERROR_HANDLE) != nullptr) return;
    MessageBoxA(nullptr, line, programName(), MB_OK | MB_ICONERROR);
}
