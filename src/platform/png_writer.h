// Writes 8-bit RGBA images as PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>

// `pixels` holds height rows of width RGBA pixels, top row first, each row `stride` bytes apart
// (stride 0 means width * 4). Returns false and explains why in `error`.
bool writePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int stride,
                  std::string& error);
