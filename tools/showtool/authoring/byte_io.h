// The byte cursor and writer the binary sections share. The reader refuses only what the bytes make
// impossible to read (a stream that ends inside a record); the checker judges the values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring.h"
#include "project/stream.h"

namespace authoring {

// A bounded cursor that names its section in every error and stops at the first one.
struct ByteReader {
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
    const char* section = "";
    Diagnostics& d;
    bool bad = false;

    Where here(size_t at) const { return std::string(section) + " section, byte " + std::to_string(at); }
    Where here() const { return here(pos); }

    bool need(size_t n) {
        if (bad) return false;
        if (bytes.size() - pos < n) {
            d.error(here(), "the stream ends early (needs " + std::to_string(n) + " more byte" + (n == 1 ? "" : "s") +
                                ", has " + std::to_string(bytes.size() - pos) + ")");
            bad = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return bytes[pos++];
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[pos + i];
        pos += 4;
        return v;
    }
    float real(int n) {
        if (!need(static_cast<size_t>(n))) return 0;
        const float f = decodePackedReal(bytes.data() + pos, n);
        pos += static_cast<size_t>(n);
        return f;
    }
    std::vector<uint8_t> take(size_t n) {
        if (!need(n)) return {};
        std::vector<uint8_t> out(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + n));
        pos += n;
        return out;
    }
};

struct ByteWriter {
    std::vector<uint8_t> out;
    void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    }
    // The top n bytes of the float, little-endian.
    void real(float f, int n) {
        uint8_t packed[4];
        encodePackedReal(f, n, packed);
        out.insert(out.end(), packed, packed + n);
    }
    void bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
};

}  // namespace authoring
