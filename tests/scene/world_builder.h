// Builds world sections in tests: packed reals, curves and objects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "../support/byte_builder.h"

struct WorldBuilder : ByteBuilder<WorldBuilder> {
    WorldBuilder& pr2(float v) { return real(v, 2); }
    WorldBuilder& pr3(float v) { return real(v, 3); }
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
