// Screen-effect timings on Mesa llvmpipe (offscreen, 800 x 600, the band 800 x 450), each next to
// the copies and quads it is made of, measured in the same run:
// - copy: one copyFrameToTarget (the full 1024 x 1024 target area);
// - quad / texturedQuad / twoUnitQuad: one band-sized quad untextured, with one texture unit, or
//   with both units combining;
// - effects with one pass: FadeQuad (a quad), GrabFrame (a copy), ScaleFeedback (a textured quad
//   and a copy), Blur (two copies and two two-unit quads), SelfModulate (a copy and a two-unit
//   quad), and ClearBuffers;
// - texturedQuadThenCopy and copyThenTwoUnitQuad: the sequences ScaleFeedback and SelfModulate (and
//   Blur twice) are made of, in one frame, which is what an effect pass can be held to.
// Every iteration ends with glFinish, so the driver's work is counted.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/effect_params.h"
#include "platform/gl_context.h"
#include "shell/shell.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"
#include "timeline/screen_effects.h"
#include "timeline/timeline.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr EventFrame kBand{0.5f, 0, 75, 799, 525, 1, 0};

struct Context {
    bool ready = false;
    ShowRenderState render;
    Context() {
        std::string error;
        if (!createOffscreenContext(kWidth, kHeight, error)) {
            std::fprintf(stderr, "screen effects bench: %s\n", error.c_str());
            return;
        }
        initialiseSurfaceState();
        prepareGraphicsAndBuffers(render);
        // Something to copy: a cleared frame and a first grab on every target used.
        glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        uint8_t grab = 0;
        for (grab = 0; grab < 2; ++grab) handleGrabFrame(&kBand, &grab, render.context());
        ready = true;
    }
};

// The context every benchmark shares, or null (the benchmark then skips).
Context* ready(benchmark::State& state) {
    static Context context;
    if (context.ready) return &context;
    state.SkipWithError("no offscreen OpenGL context");
    return nullptr;
}

// The dispatcher's starting point for every handler.
void beginHandler() {
    setPixelProjection();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
}
void endHandler() {
    glPopAttrib();
    glFinish();
}

// A feedback record: white, half transparent, blended over the frame.
struct FeedbackRecord {
    uint8_t bytes[19] = {};
    FeedbackRecord(int first, int second) {
        std::memset(bytes, 255, 8);
        bytes[3] = bytes[7] = 128;
        const int32_t src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
        std::memcpy(bytes + FEEDBACK_BLEND_SRC, &src, 4);
        std::memcpy(bytes + FEEDBACK_BLEND_DST, &dst, 4);
        bytes[FEEDBACK_TARGET] = 1;
        bytes[FEEDBACK_FIRST_COUNT] = static_cast<uint8_t>(first);
        bytes[FEEDBACK_SECOND_COUNT] = static_cast<uint8_t>(second);
    }
};

void bandQuad(const GraphicsState& graphics, int units) {
    glBegin(GL_QUADS);
    const float corners[4][4] = {{0, 75, 0, 0.45f}, {0, 525, 0, 0}, {799, 525, 0.78f, 0}, {799, 75, 0.78f, 0.45f}};
    for (const auto& c : corners) {
        if (units >= 1) graphics.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[2], c[3]);
        if (units >= 2) graphics.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, c[2], c[3]);
        glVertex2f(c[0], c[1]);
    }
    glEnd();
}

void blendedWhite() {
    glColor4f(1, 1, 1, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
}

void BM_Copy(benchmark::State& state) {
    Context* context = ready(state);
    if (!context) return;
    const GraphicsState& graphics = context->render.graphics;
    for (auto _ : state) {
        beginHandler();
        glBindTexture(GL_TEXTURE_2D, graphics.renderTargets[1].texture);
        copyFrameToTarget(graphics);
        endHandler();
    }
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

// One band quad with `units` texture units (0: untextured, 2: both combining), and with `copy` -1
// or 1 a copy of the frame before or after it in the same frame. Copy and quad one after the
// other, as the effects order them, cost more than the two measured apart: the driver finishes
// drawing the quad before it copies, or the copy before the quad samples it.
void quadPass(benchmark::State& state, int units, int copy) {
    Context* context = ready(state);
    if (!context) return;
    const GraphicsState& graphics = context->render.graphics;
    for (auto _ : state) {
        beginHandler();
        blendedWhite();
        if (units == 0) glDisable(GL_TEXTURE_2D);
        for (int unit = 0; unit < units; ++unit) {
            if (units > 1) graphics.glActiveTextureARB(unit == 0 ? GL_TEXTURE0_ARB : GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, graphics.renderTargets[1].texture);
        }
        if (copy < 0) copyFrameToTarget(graphics);
        if (units > 1) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        bandQuad(graphics, units);
        if (copy > 0) copyFrameToTarget(graphics);
        endHandler();
    }
}

void BM_Quad(benchmark::State& state) { quadPass(state, 0, 0); }
BENCHMARK(BM_Quad)->Unit(benchmark::kMillisecond);
void BM_TexturedQuad(benchmark::State& state) { quadPass(state, 1, 0); }
BENCHMARK(BM_TexturedQuad)->Unit(benchmark::kMillisecond);
void BM_TwoUnitQuad(benchmark::State& state) { quadPass(state, 2, 0); }
BENCHMARK(BM_TwoUnitQuad)->Unit(benchmark::kMillisecond);
void BM_TexturedQuadThenCopy(benchmark::State& state) { quadPass(state, 1, 1); }
BENCHMARK(BM_TexturedQuadThenCopy)->Unit(benchmark::kMillisecond);
void BM_CopyThenTwoUnitQuad(benchmark::State& state) { quadPass(state, 2, -1); }
BENCHMARK(BM_CopyThenTwoUnitQuad)->Unit(benchmark::kMillisecond);

// One handler call per iteration, as the dispatcher makes it.
void benchHandler(benchmark::State& state, EventHandler handler, void* params) {
    Context* context = ready(state);
    if (!context) return;
    const RenderContext handlerContext = context->render.context();
    for (auto _ : state) {
        beginHandler();
        handler(&kBand, params, handlerContext);
        endHandler();
    }
}

void BM_FadeQuad(benchmark::State& state) {
    uint8_t record[21] = {255, 255, 255, 255, 0, 0, 0, 0};
    const int32_t one = GL_ONE;
    std::memcpy(record + FADE_BLEND_SRC, &one, 4);
    std::memcpy(record + FADE_BLEND_DST, &one, 4);
    benchHandler(state, handleFadeQuad, record);
}
BENCHMARK(BM_FadeQuad)->Unit(benchmark::kMillisecond);

void BM_ClearBuffers(benchmark::State& state) {
    uint8_t record[6] = {0, 0, 0, 255, 1, 1};
    benchHandler(state, handleClearBuffers, record);
}
BENCHMARK(BM_ClearBuffers)->Unit(benchmark::kMillisecond);

void BM_GrabFrame(benchmark::State& state) {
    uint8_t target = 1;
    benchHandler(state, handleGrabFrame, &target);
}
BENCHMARK(BM_GrabFrame)->Unit(benchmark::kMillisecond);

void BM_ScaleFeedbackPass(benchmark::State& state) {
    FeedbackRecord record(1, 3);
    benchHandler(state, handleScaleFeedback, record.bytes);
}
BENCHMARK(BM_ScaleFeedbackPass)->Unit(benchmark::kMillisecond);

void BM_BlurPass(benchmark::State& state) {
    FeedbackRecord record(1, 2);
    benchHandler(state, handleBlur, record.bytes);
}
BENCHMARK(BM_BlurPass)->Unit(benchmark::kMillisecond);

void BM_SelfModulatePass(benchmark::State& state) {
    FeedbackRecord record(1, 0);
    benchHandler(state, handleSelfModulate, record.bytes);
}
BENCHMARK(BM_SelfModulatePass)->Unit(benchmark::kMillisecond);

}  // namespace
