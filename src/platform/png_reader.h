// Reads PNG files as 8-bit RGBA (libpng), whatever their colour type and depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fills `pixels` with height rows of width RGBA pixels, top row first. Returns false and explains
// why in `error`.
bool readPngRgba(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height, std::string& error);
