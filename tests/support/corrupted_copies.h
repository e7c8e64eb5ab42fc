// Corrupted copies of a stream or module for the gate's property tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Copies of `bytes`: each byte at `count` spread positions set to three other values, and the
// data cut at `count` spread lengths.
inline std::vector<std::vector<uint8_t>> corruptedCopies(const std::vector<uint8_t>& bytes, size_t count) {
    std::vector<std::vector<uint8_t>> copies;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = (k * 7919 + 13) % bytes.size();
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[at] ^ 0x41)}) {
            if (value == bytes[at]) continue;
            copies.push_back(bytes);
            copies.back()[at] = value;
        }
        copies.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>((k * 104729 + 7) % bytes.size()));
    }
    return copies;
}
