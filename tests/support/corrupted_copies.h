// Corrupted copies of a stream or module for the gate's property tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Copies of `bytes`: the byte at each of `count` spread positions set to 0x00, 0xFF and with bits
// flipped, and the data cut at `count` spread lengths; the byte at each of `nearCount` spread
// positions (the same ones first) set to one above and one below its value. Those two reach the
// checks that stop one past a limit (a count, an index, the end of a range), which 0x00, 0xFF and
// flipped bits mostly jump over.
inline std::vector<std::vector<uint8_t>> corruptedCopies(const std::vector<uint8_t>& bytes, size_t count,
                                                         size_t nearCount) {
    std::vector<std::vector<uint8_t>> copies;
    auto change = [&](size_t at, uint8_t value) {
        copies.push_back(bytes);
        copies.back()[at] = value;
    };
    for (size_t k = 0; k < std::max(count, nearCount); ++k) {
        const size_t at = (k * 7919 + 13) % bytes.size();
        const uint8_t b = bytes[at];
        if (k < count) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(b ^ 0x41)})
                if (value != b) change(at, value);
            copies.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>((k * 104729 + 7) % bytes.size()));
        }
        if (k < nearCount) {
            // Where 0xFF + 1 or 0x00 - 1 wraps, the copy above already holds that value.
            if (b != 0xFF || k >= count) change(at, static_cast<uint8_t>(b + 1));
            if (b != 0x00 || k >= count) change(at, static_cast<uint8_t>(b - 1));
        }
    }
    return copies;
}
