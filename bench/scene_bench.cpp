// Scene rendering timings on Mesa llvmpipe (offscreen, 800 x 600).
//
// A world of 50 model objects, each with one clip of position and rotation curves (three keys)
// and one mesh of 400 lit triangles (20,000 in all), seen by a camera whose eye moves.
// - frame: the RenderWorld handler with glFinish, driver work included.
// - stateOnly: the same handler with empty display lists: the engine's curve evaluation,
//   matrices and GL state calls without the driver's drawing.
// - pose: curve evaluation and matrices alone.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/world_format.h"
#include "meshgen/mesh.h"
#include "platform/gl_context.h"
#include "scene/render.h"
#include "scene/world.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"
#include "../tests/scene/world_builder.h"

namespace {

constexpr int kObjects = 50;
// Each side has 10 x 10 quads of two triangles, 200 triangles, so one two-sided grid has 400 and
// the 50 objects 20,000.
constexpr int kGrid = 10;  // 10 x 10 quads x 2 = 200 triangles per side, both sides drawn

// The models hold pointers into meshes, so meshes must not be resized once buildScene has filled
// both; the worlds come from loadWorlds and are freed by releaseWorlds.
struct Scene {
    std::vector<Mesh> meshes;
    std::vector<Model> models;
    World* worlds = nullptr;
    int32_t worldCount = 0;
};

// Needs a current GL context. The list is a unit square centred on the origin, drawn twice at z =
// +0.01 and z = -0.01 with opposite normals.
uint32_t gridList() {
    const uint32_t list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int side = 0; side < 2; ++side) {
        const float z = side ? -0.01f : 0.01f;
        glNormal3f(0, 0, side ? -1.0f : 1.0f);
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                // For example, i = 3 gives x0 = -0.5 + 0.3 = -0.2 and x1 = -0.1.
                const float x0 = -0.5f + static_cast<float>(i) / kGrid, x1 = x0 + 1.0f / kGrid;
                const float y0 = -0.5f + static_cast<float>(j) / kGrid, y1 = y0 + 1.0f / kGrid;
                glVertex3f(x0, y0, z);
                glVertex3f(x1, y0, z);
                glVertex3f(x1, y1, z);
                glVertex3f(x0, y0, z);
                glVertex3f(x1, y1, z);
                glVertex3f(x0, y1, z);
            }
    }
    glEnd();
    glEndList();
    return list;
}

// With drawLists false no list is compiled and every mesh's triangleList stays 0, which is how
// stateOnly and pose get empty draws; otherwise all 50 meshes share the one list.
void buildScene(Scene& s, bool drawLists) {
    const uint32_t list = drawLists ? gridList() : 0;
    s.meshes.resize(kObjects);
    s.models.resize(kObjects);
    for (int k = 0; k < kObjects; ++k) {
        Mesh& m = s.meshes[static_cast<size_t>(k)];
        m = Mesh{};
        mat4Identity(m.transform);
        for (uint8_t& c : m.colour) c = 200;
        m.blendSrc = GL_ONE;
        m.blendDst = GL_ZERO;
        m.depthPass = true;
        m.cullEnabled = true;
        m.triangleList = list;
        // The model id k + 1 is the one the object record below refers to, which is how each
        // object finds its mesh.
        s.models[static_cast<size_t>(k)] = Model{k + 1, &m, 1, {0, 0}};
    }
    WorldBuilder b;
    b.u8(1).u16(1).u8(1);
    b.u8(0).u8(0).raw({30, 30, 30}).raw({255, 255, 255}).pr2(1).pr2(1).pr2(1).pr2(0).pr2(180);
    b.u8(1).u8(0);
    b.curve(CURVE_HERMITE, {{0, -20}, {50, 0}, {100, 20}}).curve(CURVE_LINEAR, {{0, 5}, {100, 8}});
    b.curve(CURVE_CUBIC, {{0, 30}, {50, 25}, {100, 30}}).emptyCurves(3);
    b.curve(CURVE_LINEAR, {{0, 0}, {100, 30}}).curve(CURVE_STEP, {{0, 60}});
    b.u8(1).u16(kObjects);
    for (int k = 0; k < kObjects; ++k) {
        b.object(k + 1, -1, OBJ_MODEL, k + 1, OBJ_FLAG_POSITION_X | OBJ_FLAG_POSITION_Z);
        // Objects lie on a 10 x 5 grid spaced 3 apart: x runs from -13.5 to 13.5 and z from -6 to
        // 6; for k = 23, x = -4.5 and z = 0.
        b.pr3(static_cast<float>(k % 10) * 3 - 13.5f).pr3(static_cast<float>(k / 10) * 3 - 6);
        b.emptyCurves(4);                                                       // colour
        b.curve(CURVE_HERMITE, {{0, 0}, {50, 1}, {100, 0}}).emptyCurves(2);    // position
        b.emptyCurves(3);                                                       // scale
        b.curve(CURVE_LINEAR, {{0, 1}, {50, 0}, {100, -1}});                   // rotation w x y z
        b.curve(CURVE_LINEAR, {{0, 0}, {50, 0}, {100, 0}});
        b.curve(CURVE_LINEAR, {{0, 0}, {50, 1}, {100, 0}});
        b.curve(CURVE_LINEAR, {{0, 0}, {50, 0}, {100, 0}});
        b.emptyCurves(2);  // sub-clip, sub-time
    }
    StreamCursor c(b.bytes.data(), b.bytes.size());
    int32_t largestEmitter = 0;
    // A load failure is only printed, and the benchmark carries on with whatever worlds were
    // returned.
    s.worldCount = loadWorlds(c, s.worlds, s.models.data(), nullptr, kObjects, largestEmitter);
    if (c.failed()) std::fprintf(stderr, "scene bench: %s\n", c.error.c_str());
}

void releaseScene(Scene& s) {
    // All meshes share one list, so deleting it once through mesh 0 is enough; a zero name means
    // none was made.
    if (!s.meshes.empty() && s.meshes[0].triangleList) glDeleteLists(s.meshes[0].triangleList, 1);
    releaseWorlds(s.worlds, s.worldCount);
}

bool openContext(benchmark::State& state) {
    std::string error;
    if (createOffscreenContext(800, 600, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// The context is opened before buildScene because gridList issues GL calls.
void renderFrames(benchmark::State& state, bool drawLists) {
    if (!openContext(state)) return;
    Scene s;
    buildScene(s, drawLists);
    WorldEventParams params{s.worlds, 0, 0, 0, 100, 0, 100};
    EventFrame frame{0.0f, 0, 75, 799, 525, 1, 0};
    ShowRenderState render;
    const RenderContext context = render.context();
    int k = 0;
    for (auto _ : state) {
        // Progress steps through 0.00 to 0.99 by 0.01 and wraps, so each frame evaluates the
        // curves at a new time; k = 150 gives 0.50.
        frame.progress = static_cast<float>(k++ % 100) / 100.0f;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setPixelProjection();
        handleRenderWorld(&frame, &params, context);
        glFinish();
    }
    releaseScene(s);
    destroyOffscreenContext();
}

void frame(benchmark::State& state) { renderFrames(state, true); }
void stateOnly(benchmark::State& state) { renderFrames(state, false); }

// Runs without a GL context, since buildScene with false never calls gridList, and only the worlds
// need releasing.
void pose(benchmark::State& state) {
    Scene s;
    buildScene(s, false);
    int k = 0;
    for (auto _ : state) {
        // The time cycles through 0 to 99, the span of the curve keys written in buildScene.
        poseWorld(s.worlds[0], 0, static_cast<float>(k++ % 100));
        benchmark::DoNotOptimize(s.worlds[0].objects[kObjects - 1].transform);
    }
    releaseWorlds(s.worlds, s.worldCount);
}

BENCHMARK(frame)->Unit(benchmark::kMillisecond);
BENCHMARK(stateOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(pose)->Unit(benchmark::kMicrosecond);

}  // namespace
