// The size of the show's drawing surface: the window's client area, or the offscreen surface of
// tests and showtool. Set once when the surface is created and never changed afterwards.
#pragma once

#include <cstdint>

struct ScreenState {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

extern ScreenState screen;
