// What the end-to-end tests of showtool share: the command line, a fresh scratch directory, writing
// fixture bytes and reading the PNGs it writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png_reader.h"

// showtool with the given arguments, without a display: every command must work headless.
inline std::string showtool(const std::string& args) {
    return std::string("env -u DISPLAY ") + SHOWTOOL_PATH + " " + args;
}

// An empty directory of its own for one test under the test framework's temporary directory.
inline std::filesystem::path freshDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The RGBA pixels, top row first, of a PNG that must be width x height; empty, with a failure
// recorded, when it cannot be read or has another size.
inline std::vector<uint8_t> readPngPixels(const std::filesystem::path& png, int width, int height) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    std::string error;
    if (!readPngRgba(png.string(), pixels, w, h, error)) {
        ADD_FAILURE() << png.string() << ": " << error;
        return {};
    }
    if (w != width || h != height) {
        ADD_FAILURE() << png.string() << " is " << w << " x " << h << ", not " << width << " x " << height;
        return {};
    }
    return pixels;
}
