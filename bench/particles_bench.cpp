// Particle timings.
// - tick: one simulation tick of an emitter of 2000 live particles in a world with a point force,
//   a plane and a sphere deflector (no GL).
// - sprites: drawing 2000 textured sprites (one interleaved indexed draw) on Mesa llvmpipe at
//   800 x 600, with glFinish; trails: the same particles' trails of 8 points (one strip each).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "format/world_format.h"
#include "math/crt_random.h"
#include "platform/gl_context.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "scene/simulation.h"
#include "texgen/texture.h"
#include "../tests/scene/particle_world.h"

namespace {

constexpr int kParticles = 2000;

// A box emitter full of immortal particles spread over a 4-unit cube, with a point force at the
// origin, a floor plane and a sphere deflector in their way.
void buildWorld(ParticleWorld& pw, bool trails) {
    pw.allocateParticles(0, kParticles, trails);
    ParticleSystem& s = pw.system(0);
    s.lifeBase = 0;
    s.emitAccumulator = kParticles;
    s.startColour[0] = s.startColour[1] = s.startColour[2] = s.startColour[3] = 1.0f;
    s.particleSize = 0.05f;
    s.drawSprites = 1;
    if (trails) s.trailLength = 8;
    pw.place(0, Vec3{0, 0, 0}, Vec3{4, 4, 4});
    pw.system(1).emitterParamA = 0.5f;
    pw.system(2).emitterParamA = 0.8f;
    pw.place(2, Vec3{0, -1.5f, 0});
    pw.system(3).emitterParamA = 0.8f;
    pw.place(3, Vec3{1, 0, 0}, Vec3{1.5f, 1.5f, 1.5f});
    crtSrand(1);
    simulateParticles(pw.world(), 0);
}

void BM_SimulationTick(benchmark::State& state) {
    ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_FORCE, OBJ_EFFECTOR_PLANE, OBJ_EFFECTOR_SPHERE});
    buildWorld(pw, false);
    for (auto _ : state) simulateParticles(pw.world(), pw.system(0).nextTick);  // exactly one tick
    state.counters["particles"] = pw.alive(0);
}
BENCHMARK(BM_SimulationTick)->Unit(benchmark::kMicrosecond);

struct DrawContext {
    bool ready = false;
    TextureHandle texture;
    CameraState camera{};
    ParticleQuads quads;
    DrawContext() {
        std::string error;
        if (!createOffscreenContext(800, 600, error)) {
            std::fprintf(stderr, "particles bench: %s\n", error.c_str());
            return;
        }
        uint32_t pixels[16 * 16];
        for (uint32_t& p : pixels) p = 0xFFFFFFFFu;
        glGenTextures(1, &texture.glName);
        glBindTexture(GL_TEXTURE_2D, texture.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        buildParticleQuads(quads, kParticles);
        camera.eye = Vec3{0, 1, 8};
        camera.up = Vec3{0, 1, 0};
        camera.fov = 60;
        glViewport(0, 0, 800, 600);
        setUpCamera(camera, 800.0f / 600.0f);
        ready = true;
    }
};

DrawContext* drawContext(benchmark::State& state) {
    static DrawContext context;
    if (!context.ready) state.SkipWithError("no offscreen OpenGL context");
    return context.ready ? &context : nullptr;
}

void drawBench(benchmark::State& state, bool trails) {
    DrawContext* c = drawContext(state);
    if (!c) return;
    ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_FORCE, OBJ_EFFECTOR_PLANE, OBJ_EFFECTOR_SPHERE});
    buildWorld(pw, trails);
    WorldObject& emitter = pw.object(0);
    emitter.textured = 1;
    emitter.texture = &c->texture;
    emitter.blendSrc = GL_SRC_ALPHA;
    emitter.blendDst = GL_ONE;
    if (trails) pw.system(0).drawSprites = 0;
    for (auto _ : state) {
        drawParticles(pw.world(), c->camera, 0, c->quads);
        glFinish();
    }
}

void BM_DrawSprites(benchmark::State& state) { drawBench(state, false); }
BENCHMARK(BM_DrawSprites)->Unit(benchmark::kMillisecond);

void BM_DrawTrails(benchmark::State& state) { drawBench(state, true); }
BENCHMARK(BM_DrawTrails)->Unit(benchmark::kMillisecond);

}  // namespace
