// Writes 8-bit RGBA images as PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>

// `pixels` points at the top row of height rows of width RGBA pixels, each row `stride` bytes after
// the one above it (0 means width * 4; negative for images stored bottom row first, as GL reads them). Returns false and explains why in `error`.
bool writePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int stride,
                  std::string& error);
