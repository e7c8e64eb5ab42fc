// What the end-to-end tests of showtool share: the command line, a fresh scratch directory and
// writing fixture bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
