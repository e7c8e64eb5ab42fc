// Builds world sections in tests: packed reals, curves, lights and objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <vector>

struct WorldBuilder {
    std::vector<uint8_t> bytes;

    WorldBuilder& u8(int v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    WorldBuilder& u16(int v) {
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    WorldBuilder& raw(std::initializer_list<int> values) {
        for (int v : values) u8(v);
        return *this;
    }
    // The top n bytes of the float, little-endian.
    WorldBuilder& real(float v, int n) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int k = 4 - n; k < 4; ++k) u8(static_cast<int>((bits >> (8 * k)) & 0xFF));
        return *this;
    }
    WorldBuilder& pr2(float v) { return real(v, 2); }
    WorldBuilder& pr3(float v) { return real(v, 3); }
    WorldBuilder& u32(uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
        return *this;
    }
    // Keys as (time, value).
    WorldBuilder& curve(int mode, std::initializer_list<std::pair<float, float>> keys) {
        u8(static_cast<int>(keys.size())).u8(mode);
        for (auto [t, v] : keys) pr2(t).pr2(v);
        return *this;
    }
    WorldBuilder& stepCurve(int mode, std::initializer_list<std::pair<float, int>> keys) {
        u8(static_cast<int>(keys.size())).u8(mode);
        for (auto [t, v] : keys) pr2(t).u8(v);
        return *this;
    }
    WorldBuilder& emptyCurves(int n) {
        for (int k = 0; k < n; ++k) u8(0).u8(0);
        return *this;
    }
    // An object header: id, parent, kind, target id, flags.
    WorldBuilder& object(int id, int parent, int kind, int targetId, uint32_t flags) {
        u16(id).u16(parent & 0xFFFF).u8(kind).u8(targetId & 0xFF);
        return u32(flags);
    }
};
