// Helpers shared by the texture generator tests: a small workspace, a scratch image and a way to
// run one operator on them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "math/crt_random.h"
#include "texgen/operators.h"
#include "texgen/workspace.h"

// A workspace of the given size with a scratch image, layers filled with pseudo-random pixels
// (from a generator of the test's own, so that no operator's use of the C runtime one disturbs it).
struct OperatorBench {
    TextureWorkspace ws;
    std::vector<uint32_t> scratch;

    explicit OperatorBench(int size) : ws(size), scratch(static_cast<size_t>(size) * size) {}

    int count() const { return ws.width * ws.height; }
    uint32_t* layer(int n) { return ws.layers[n]; }

    void fillRandom(int layerIndex, uint32_t seed) {
        uint32_t s = seed * 2654435761u + 1;
        for (int i = 0; i < count(); ++i) {
            s = s * 1664525u + 1013904223u;
            ws.layers[layerIndex][i] = s ^ (s >> 13);
        }
    }
    void fill(int layerIndex, uint32_t pixel) {
        for (int i = 0; i < count(); ++i) ws.layers[layerIndex][i] = pixel;
    }

    // Copies `target` into the scratch image and runs the operator on it (no merge).
    std::vector<uint32_t>& run(uint8_t opcode, std::initializer_list<int> params, int target = 0) {
        TextureOperation op;
        op.opcode = opcode;
        op.target = static_cast<uint8_t>(target);
        int i = 0;
        for (int p : params) op.params[i++] = static_cast<uint8_t>(p);
        copyPixels(scratch.data(), ws.layers[target], count());
        TextureOperator f = textureOperator(opcode);
        EXPECT_NE(f, nullptr);
        if (f) f(ws, scratch.data(), op);
        return scratch;
    }

    uint32_t at(int x, int y) const { return scratch[static_cast<size_t>(y) * ws.width + x]; }
    uint32_t in(int layerIndex, int x, int y) const {
        return ws.layers[layerIndex][(y & (ws.height - 1)) * ws.width + (x & (ws.width - 1))];
    }
};

inline uint32_t rgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}
