// WorldUpdate driving a world from its clip: emitters spawn where the clip puts them at that frame,
// effectors act from where it moves them, and the emit-rate curve sets how many are born per tick.
#include <gtest/gtest.h>

#include <cstdint>

#include "format/world_format.h"
#include "scene/particle_world.h"
#include "scene/simulation.h"
#include "scene/world.h"
#include "timeline/timeline.h"

namespace {

EventFrame frameAt(float progress, int32_t timeMs, bool wasActive) {
    return EventFrame{progress, 0, 0, 0, 0, static_cast<uint8_t>(wasActive ? 1 : 0), timeMs};
}

void expectVec3(Vec3 actual, Vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(WorldUpdate, EmitterSpawnsWhereItsClipPutsItAtThatFrame) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 8);
    pw.system(0).lifeBase = 100;
    pw.system(0).emitRate = 1.0f;
    pw.addClips(1);
    // x runs 0 .. 100 over the event; scale 0 puts every spawn exactly on the emitter's origin.
    pw.setCurve(0, 0, CLIP_POSITION_X, CURVE_LINEAR, {{0, 0}, {1, 100}});
    for (int c : {CLIP_SCALE_X, CLIP_SCALE_Y, CLIP_SCALE_Z}) pw.setCurve(0, 0, c, CURVE_STEP, {{0, 0}});
    WorldEventParams params{&pw.world(), 0, 0, 0, 0, 0, 0};

    EventFrame first = frameAt(0.0f, 1000, false);  // one tick, at x = 0
    handleWorldUpdate(&first, &params, RenderContext{});
    EventFrame second = frameAt(0.5f, 1050, true);  // ticks at 1025 and 1050, both at x = 50
    handleWorldUpdate(&second, &params, RenderContext{});

    EXPECT_EQ(pw.alive(0), 3);
    expectVec3(pw.particle(0, 0).pos, Vec3{0, 0, 0}, "born in the first frame");
    expectVec3(pw.particle(0, 1).pos, Vec3{50, 0, 0}, "born in the second frame's first tick");
    expectVec3(pw.particle(0, 2).pos, Vec3{50, 0, 0}, "born in its second tick");

    // A clip index past the world's clips poses nothing: the next spawn is still at x = 50.
    WorldEventParams noClip{&pw.world(), 0, 1, 0, 0, 0, 0};
    EventFrame third = frameAt(1.0f, 1075, true);
    handleWorldUpdate(&third, &noClip, RenderContext{});
    expectVec3(pw.particle(0, 3).pos, Vec3{50, 0, 0}, "born with the clip index out of range");
}

TEST(WorldUpdate, EffectorsActFromWhereTheClipMovesThem) {
    struct Case {
        const char* what;
        int kind;
        Vec3 loadedAt, scale;
        float movedToX;
        float paramA, paramB;
        Vec3 pos, velocity;  // of the particle before the tick
        Vec3 expectedPos, expectedVelocity;
    };
    const Case cases[] = {
        // From x = 2 the pull would be +0.02 per tick; from x = -4 it is D A / |D|^3 x 0.01 =
        // (-4, 0, 0) x 8 / 64 x 0.01.
        {"a force pulling towards its new place", OBJ_EFFECTOR_FORCE, Vec3{2, 0, 0}, Vec3{1, 1, 1}, -4, 8, 0,
         Vec3{0, 0, 0}, Vec3{0, 0, 0}, Vec3{-0.005f, 0, 0}, Vec3{-0.005f, 0, 0}},
        // A sphere of radius 1 moved from x = 10 to the origin: the particle hits its surface at
        // x = 1, 2/3 of the way through the tick, and bounces back to where it started. Left at
        // x = 10 the sphere would let it pass to x = 0.5.
        {"a sphere moved into the particle's path", OBJ_EFFECTOR_SPHERE, Vec3{10, 0, 0}, Vec3{2, 2, 2}, 0, 1, 0,
         Vec3{2, 0, 0}, Vec3{-1.5f, 0, 0}, Vec3{2, 0, 0}, Vec3{1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        ParticleWorld pw({OBJ_EMITTER_BOX, c.kind});
        pw.allocateParticles(0, 1);
        Particle& p = pw.particle(0, 0);
        p.alive = 1;
        p.life = p.lifeMax = 1;
        p.pos = p.prevPos = c.pos;
        p.velocity = c.velocity;
        pw.system(1).emitterParamA = c.paramA;
        pw.system(1).emitterParamB = c.paramB;
        pw.place(1, c.loadedAt, c.scale);
        pw.addClips(1);
        pw.setCurve(1, 0, CLIP_POSITION_X, CURVE_STEP, {{0, c.movedToX}});
        WorldEventParams params{&pw.world(), 0, 0, 0, 0, 0, 0};
        EventFrame frame = frameAt(0.5f, 0, false);  // one tick
        handleWorldUpdate(&frame, &params, RenderContext{});
        expectVec3(p.pos, c.expectedPos, c.what);
        expectVec3(p.velocity, c.expectedVelocity, c.what);
    }
}

TEST(WorldUpdate, EmitRateCurveSetsTheRateAndTheAccumulatorCarriesItsFraction) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 16);
    pw.system(0).lifeBase = 1000;
    pw.addClips(1);
    pw.setCurve(0, 0, CLIP_EMIT_RATE, CURVE_LINEAR, {{0, 0.5f}, {1, 2.5f}});
    WorldEventParams params{&pw.world(), 0, 0, 0, 0, 0, 0};
    // Every tick adds the frame's rate to the accumulator, then spawns while it holds 1 or more.
    struct Step {
        float progress;
        int32_t timeMs;
        float rate;
        float accumulator;
        int32_t alive;
    };
    const Step steps[] = {
        {0.0f, 0, 0.5f, 0.5f, 0},   // one tick: 0.5
        {0.5f, 50, 1.5f, 0.5f, 3},  // two: 2.0 spawns 2, then 1.5 spawns 1 and keeps 0.5
        {1.0f, 75, 2.5f, 0.0f, 6},  // one: 3.0 spawns 3
    };
    for (const Step& s : steps) {
        EventFrame frame = frameAt(s.progress, s.timeMs, s.timeMs != 0);
        handleWorldUpdate(&frame, &params, RenderContext{});
        EXPECT_EQ(pw.system(0).emitRate, s.rate) << "at " << s.timeMs << " ms";
        EXPECT_EQ(pw.system(0).emitAccumulator, s.accumulator) << "at " << s.timeMs << " ms";
        EXPECT_EQ(pw.alive(0), s.alive) << "at " << s.timeMs << " ms";
    }
}

}  // namespace
