// Private to the platform backends: what the backend whose GL context is current does for the
// engine's calls in platform/gl_context.h. A backend makes its record current when it makes its
// context current, and clears it (nullptr) when it releases the context.
#pragma once

struct GlBackend {
    void* (*procAddress)(const char* name);
    void (*present)();  // a window swaps its buffers; offscreen, the frame only has to be done
};

void setCurrentGlBackend(const GlBackend* backend);
const GlBackend* currentGlBackend();

// True if `name` is one of the space-separated tokens of `list` (an extension string).
bool listHasToken(const char* list, const char* name);
