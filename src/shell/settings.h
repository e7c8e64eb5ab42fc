// ShowSettings: the setup dialog's choices, written once when OK is pressed and only read after.
#pragma once

#include <cstdint>

struct ShowSettings {
    int32_t resolutionIndex = 0;  // index into kResolutions
    int32_t fullScreen = 0;       // full-screen if it equals 1
    int32_t musicOn = 0;          // non-zero: music on
    int32_t quality = 0;          // 0 Low, 1 Medium, 2 High (marlin's main project only)
    int32_t centreOnTop = 0;      // windowed: centre the window and keep it on top
};

struct Resolution {
    int32_t width;
    int32_t height;
};

constexpr int kResolutionCount = 6;
constexpr Resolution kResolutions[kResolutionCount] = {
    {320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}, {1024, 768},
};
