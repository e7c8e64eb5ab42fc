// Private to the platform adapters: which backend made the GL context that is current now, so that
// entry points and buffer swaps go to that backend. The window adapter and the offscreen adapter
// each set it when they make their context current and clear it when they release it.
#pragma once

#include <cstdint>

enum class GlContextOwner : uint8_t {
    None,
    Window,     // SDL2 show window
    Offscreen,  // EGL surfaceless
};

struct GlOwnerState {
    GlContextOwner owner = GlContextOwner::None;
};

extern GlOwnerState glOwner;
