// The screen-effect tests' fixture: a real Mesa context at 640 x 480 with the render targets made,
// one event of a type loaded from a stream and dispatched, and pixels read back counting rows from
// the window's top. The band every event gets is x 0 to 640, y 60 to 420 from the top; the render
// targets are 1024 x 512.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "load/project.h"
#include "shell/shell.h"
#include "support/stream_builder.h"
#include "texgen/texture.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"

constexpr int kWidth = 640, kHeight = 480;
constexpr int kBandTop = 60, kBandBottom = 420;
constexpr int kOne = 1, kZero = 0;  // GL_ONE, GL_ZERO

struct Rgb {
    int r, g, b;
};

// Parameter bytes, with int32 fields little-endian.
struct Params {
    std::vector<int> bytes;
    Params& colour(int r, int g, int b, int a) {
        bytes.insert(bytes.end(), {r, g, b, a});
        return *this;
    }
    Params& i32(int v) {
        for (int i = 0; i < 4; ++i) bytes.push_back((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Params& u8(int v) {
        bytes.push_back(v);
        return *this;
    }
};

// ScaleFeedback, Blur and SelfModulate share one record; colour white, opaque, replacing the frame.
inline Params feedback(int target, int first, int second) {
    return Params().colour(255, 255, 255, 255).colour(255, 255, 255, 255).i32(kOne).i32(kZero).u8(target).u8(first).u8(
        second);
}

class ScreenEffectsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(kWidth, kHeight, error)) << error;
        initialiseSurfaceState();
        prepareGraphicsAndBuffers(render);
    }
    void TearDown() override {
        project = ShowProject();
        releaseGraphicsAndBuffers(render);
        destroyOffscreenContext();
        releaseTextureWorkspace();
    }

    // Loads one event of the type spanning show times 0 to 100 and dispatches it at t.
    void run(int type, const Params& params, int32_t t = 0) {
        StreamBuilder s;
        s.u16(1);
        s.event(0, 100, 0, type, {0, 74, 799, 524}, {0, 74, 799, 524});
        for (int b : params.bytes) s.u8(b);
        StreamCursor c(s.bytes.data(), s.bytes.size());
        project = ShowProject();
        ASSERT_EQ(loadEventSection(c, nullptr, 0, project), 1);
        dispatchTimeline(t, project, render.context());
    }

    static void clearTo(Rgb c) {
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Pixel at x, counting rows from the window's top.
    static Rgb pixel(int x, int topRow) {
        uint8_t p[4];
        glReadPixels(x, kHeight - 1 - topRow, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    static std::vector<uint8_t> band() {
        std::vector<uint8_t> pixels(kWidth * (kBandBottom - kBandTop) * 4);
        glReadPixels(0, kHeight - kBandBottom, kWidth, kBandBottom - kBandTop, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    ShowProject project;
    ShowRenderState render;  // a fresh show's, made for each test
    GraphicsState& graphics = render.graphics;
};

inline void expectNear(Rgb actual, Rgb expected, const std::string& where) {
    EXPECT_LE(std::abs(actual.r - expected.r), 1) << where;
    EXPECT_LE(std::abs(actual.g - expected.g), 1) << where;
    EXPECT_LE(std::abs(actual.b - expected.b), 1) << where;
}
