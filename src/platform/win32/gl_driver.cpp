#include "platform/gl_context.h"

// opengl32.dll and the driver it loads stay mapped for as long as the process runs: there is
// nothing to pin.
void keepGlDriverLoaded() {}
