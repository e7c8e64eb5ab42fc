// The little-endian writers every test stream builder shares; each builder derives from
// ByteBuilder<itself> so that the writers chain with its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

template <typename Self>
struct ByteBuilder {
    std::vector<uint8_t> bytes;

    Self& u8(int v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return self();
    }
    Self& u16(int v) {
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    Self& u32(uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        return u16(static_cast<int>(v >> 16));
    }
    Self& raw(std::initializer_list<int> values) {
        for (int v : values) u8(v);
        return self();
    }
    // The top n bytes of the float, little-endian (a packed real of n bytes).
    Self& real(float v, int n) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int k = 4 - n; k < 4; ++k) u8(static_cast<int>((bits >> (8 * k)) & 0xFF));
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};
