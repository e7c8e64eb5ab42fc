// Particle simulation without GL: the tick clock and its interpolation, emission and slot reuse,
// the order of random values, forces, deflectors, the WorldUpdate clock restart and ResetParticles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "format/world_format.h"
#include "math/crt_random.h"
#include "scene/particle_world.h"
#include "scene/simulation.h"
#include "scene/world.h"
#include "timeline/timeline.h"

namespace {

constexpr float kUnit = 0.000030518509f;

// The runtime generator, written out again so the expected values do not come from the code
// under test.
struct ReferenceRandom {
    uint32_t state;
    float next() {
        state = state * 214013u + 2531011u;
        return static_cast<float>((state >> 16) & 0x7FFF);
    }
};

void expectVec3(Vec3 actual, Vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Makes particle k of emitter 0 alive, immortal and at `pos` moving by `velocity` per tick.
void seedParticle(ParticleWorld& pw, int k, Vec3 pos, Vec3 velocity) {
    Particle& p = pw.particle(0, k);
    p.alive = 1;
    p.mortal = 0;
    p.life = p.lifeMax = 1;
    p.pos = p.prevPos = pos;
    p.velocity = velocity;
}

TEST(Simulation, TicksDueSinceNextTickRunAndTheLastOneSetsTheDrawFraction) {
    // A uniform force of one unit per tick along +x counts the ticks in the velocity.
    struct Case {
        int32_t d;  // time - nextTick
        int ticks;
        float drawFraction;
    };
    for (const Case& c : {Case{0, 1, 0.0f}, Case{24, 1, 0.96f}, Case{25, 2, 0.0f}, Case{100, 5, 0.0f}}) {
        ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_FORCE});
        pw.allocateParticles(0, 1);
        pw.system(1).emitterParamA = 100.0f;
        pw.system(1).emitterParamB = 1.0f;
        pw.place(1, Vec3{5, 0, 0});
        seedParticle(pw, 0, Vec3{0, 0, 0}, Vec3{0, 0, 0});
        pw.system(0).nextTick = 1000;
        simulateParticles(pw.world(), 1000 + c.d);

        const Particle& p = pw.particle(0, 0);
        EXPECT_FLOAT_EQ(p.velocity.x, static_cast<float>(c.ticks)) << "d = " << c.d;
        EXPECT_EQ(pw.system(0).nextTick, 1000 + 25 * c.ticks) << "d = " << c.d;
        // The last tick moved from prevPos by `ticks` units.
        EXPECT_FLOAT_EQ(p.pos.x - p.prevPos.x, static_cast<float>(c.ticks)) << "d = " << c.d;
        EXPECT_NEAR(p.drawPos.x, p.prevPos.x + c.ticks * c.drawFraction, 1e-5f) << "d = " << c.d;
    }
}

TEST(Simulation, BeforeTheNextTickParticlesOnlyInterpolate) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 2);
    seedParticle(pw, 0, Vec3{1, 2, 3}, Vec3{0, 0, 0});
    pw.particle(0, 0).prevPos = Vec3{0, 0, 0};
    // Dead particles interpolate too.
    pw.particle(0, 1).pos = Vec3{10, 0, 0};
    pw.system(0).nextTick = 1000;

    simulateParticles(pw.world(), 999);
    EXPECT_EQ(pw.system(0).nextTick, 1000);
    expectVec3(pw.particle(0, 0).drawPos, Vec3{0.96f, 1.92f, 2.88f}, "live, 1 ms before the tick");
    expectVec3(pw.particle(0, 1).drawPos, Vec3{9.6f, 0, 0}, "dead");
    expectVec3(pw.particle(0, 0).pos, Vec3{1, 2, 3}, "position unchanged");

    simulateParticles(pw.world(), 985);
    expectVec3(pw.particle(0, 0).drawPos, Vec3{0.4f, 0.8f, 1.2f}, "15 ms before the tick");
}

TEST(Simulation, ImmortalSystemSpawnsItsWholeStartingRateOnceAndKeepsIt) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 300);
    ParticleSystem& s = pw.system(0);
    s.lifeBase = 0;
    s.emitRate = s.emitAccumulator = 255.0f;

    simulateParticles(pw.world(), 0);
    EXPECT_EQ(pw.alive(0), 255);
    EXPECT_EQ(pw.particle(0, 0).mortal, 0);
    EXPECT_EQ(pw.particle(0, 0).life, 1);  // lifeBase 0, no spread, + 1 for immortals
    EXPECT_EQ(pw.particle(0, 255).alive, 0);

    simulateParticles(pw.world(), 2000);
    EXPECT_EQ(pw.alive(0), 255);
    EXPECT_EQ(pw.particle(0, 0).life, 1);
}

TEST(Simulation, AnEndlessRateFillsEverySlotWithoutStalling) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 10);
    pw.system(0).lifeBase = 5;
    pw.system(0).emitRate = std::numeric_limits<float>::infinity();
    simulateParticles(pw.world(), 0);
    EXPECT_EQ(pw.alive(0), 10);
}

TEST(Simulation, MortalParticlesLiveLifeBaseTicksCountingTheirBirthTick) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 8);
    ParticleSystem& s = pw.system(0);
    s.lifeBase = 4;
    s.emitRate = 1.0f;

    simulateParticles(pw.world(), 0);  // one tick: one particle, aged once
    EXPECT_EQ(pw.alive(0), 1);
    EXPECT_EQ(pw.particle(0, 0).life, 3);
    EXPECT_EQ(pw.particle(0, 0).lifeMax, 4);
    simulateParticles(pw.world(), 500);  // 20 more: each dies at the end of its fourth tick
    EXPECT_EQ(pw.alive(0), 3);
}

TEST(Simulation, SpawnsDrawRandomValuesInTheirOrderAndFullImmortalSlotsReuseSlotZero) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 3);
    ParticleSystem& s = pw.system(0);
    s.lifeBase = 0;
    s.emitAccumulator = 4.0f;  // four spawns into three slots
    s.startColour[3] = 1.0f;   // a birth alpha is drawn; the death alpha (0) is not
    s.startColourSpread = 0.25f;
    s.spinRange = 2.0f;
    pw.place(0, Vec3{10, 20, 30}, Vec3{2, 2, 2});

    crtSrand(1234);
    simulateParticles(pw.world(), 0);

    // Per spawn: life, birth R G B, angle, spin, birth A, death R G B, then three for the offset.
    ReferenceRandom r{1234};
    std::vector<float> v;
    for (int k = 0; k < 4 * 13; ++k) v.push_back(r.next());
    const float* last = &v[3 * 13];
    const Particle& p = pw.particle(0, 0);
    EXPECT_EQ(pw.alive(0), 3);
    EXPECT_NEAR(p.angle, last[4] * 0.010986663f + last[5] * 2.0f * kUnit, 1e-3f);  // + one tick of spin
    EXPECT_NEAR(p.colourAtBirth[3], 1.0f + (last[6] * kUnit - 0.5f) * 0.5f, 1e-6f);
    EXPECT_EQ(p.colourAtDeath[3], 0.0f);
    const Vec3 offset{last[12] * kUnit - 0.5f, last[11] * kUnit - 0.5f, last[10] * kUnit - 0.5f};
    expectVec3(p.pos, Vec3{10 + 2 * offset.x, 20 + 2 * offset.y, 30 + 2 * offset.z}, "slot 0 holds the fourth spawn");
    // Slot 1 still holds the second spawn.
    const float* second = &v[13];
    EXPECT_NEAR(pw.particle(0, 1).pos.x, 10 + 2 * (second[12] * kUnit - 0.5f), 1e-5f);
}

TEST(Simulation, FullMortalSlotsReplaceTheMostAgedFirstOfEquals) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 3);
    pw.system(0).lifeBase = 10;
    const int32_t lives[3][2] = {{5, 10}, {1, 4}, {2, 8}};  // 0.5, 0.25, 0.25 of life left
    for (int k = 0; k < 3; ++k) {
        Particle& p = pw.particle(0, k);
        p.alive = p.mortal = 1;
        p.life = lives[k][0];
        p.lifeMax = lives[k][1];
    }
    spawnParticle(pw.object(0));
    EXPECT_EQ(pw.particle(0, 1).life, 10);
    EXPECT_EQ(pw.particle(0, 2).life, 2);

    // Unaged particles (all life left) are never preferred: slot 0 is taken.
    for (int k = 0; k < 3; ++k) pw.particle(0, k).life = pw.particle(0, k).lifeMax = 7;
    spawnParticle(pw.object(0));
    EXPECT_EQ(pw.particle(0, 0).lifeMax, 10);
}

// One spawn worked out from the spawning rules with the reference generator: its life, angle and
// spin, and its offset in the emitter's object space.
struct ReferenceSpawn {
    int32_t life;
    float angle, spin;
    Vec3 offset;
};

ReferenceSpawn referenceSpawn(int kind, const ParticleSystem& s, ReferenceRandom& r) {
    ReferenceSpawn p;
    const bool mortal = s.lifeBase != 0;
    p.life = s.lifeBase + static_cast<int32_t>((r.next() * kUnit - 0.5f) * static_cast<float>(s.lifeSpread)) + (mortal ? 0 : 1);
    for (int c = 0; c < 3; ++c) r.next();  // birth red, green, blue
    p.angle = r.next() * 0.010986663f;
    p.spin = r.next() * s.spinRange * kUnit;
    if (s.startColour[3] != 0.0f) r.next();
    for (int c = 0; c < 3; ++c) r.next();  // death red, green, blue
    if (s.endColour[3] != 0.0f) r.next();
    const float r1 = r.next(), r2 = r.next(), r3 = r.next();
    Vec3 o{r3 * kUnit - 0.5f, r2 * kUnit - 0.5f, r1 * kUnit - 0.5f};
    if (kind != OBJ_EMITTER_BOX) {
        if (kind == OBJ_EMITTER_RING) o.y = 0.0f;
        const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        const Vec3 u{o.x / length * 0.5f, o.y / length * 0.5f, o.z / length * 0.5f};
        const float inner = s.emitterParamA;
        o.x = (inner + (1.0f - inner) * r.next() * kUnit) * u.x;
        o.z = (inner + (1.0f - inner) * r.next() * kUnit) * u.z;
        o.y = kind == OBJ_EMITTER_RING ? r.next() * kUnit - 0.5f : (inner + (1.0f - inner) * r.next() * kUnit) * u.y;
    }
    p.offset = o;
    return p;
}

// Each emitter kind, with the inner radius at its ends and between, placed off the origin and
// stretched differently along each axis. A first tick spawns 102 particles (a starting
// accumulator of 100 plus the rate of 2.5), three more ticks 3, 2 and 3: spawn k has had 4, 3, 2
// or 1 updates, each taking one tick of life and turning it by its spin plus 3 degrees. Every one
// of them sits where the reference sequence puts it, inside its emitter's shape, and a second run
// from the same seed repeats the first bit for bit.
TEST(Simulation, EveryEmitterKindSpawnsTheReferenceSequenceInsideItsShape) {
    const struct {
        int kind;
        float inner;
    } cases[] = {{OBJ_EMITTER_BALL, 0.5f}, {OBJ_EMITTER_BALL, 0.0f}, {OBJ_EMITTER_BALL, 1.0f},
                 {OBJ_EMITTER_BOX, 0.5f},  {OBJ_EMITTER_RING, 0.0f}, {OBJ_EMITTER_RING, 1.0f}};
    const Vec3 at{1, -2, 3}, stretch{2, 3, 4};
    const int spawned = 110;
    auto updatesOf = [](int k) { return k < 102 ? 4 : k < 105 ? 3 : k < 107 ? 2 : 1; };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", inner " + std::to_string(c.inner));
        std::vector<Vec3> runs[2];
        for (std::vector<Vec3>& positions : runs) {
            ParticleWorld pw({c.kind});
            pw.allocateParticles(0, 200);
            ParticleSystem& s = pw.system(0);
            s.lifeBase = 100;
            s.lifeSpread = 40;
            s.emitRate = 2.5f;
            s.emitAccumulator = 100.0f;
            s.startColour[3] = 1.0f;  // a birth alpha is drawn, a death alpha is not
            s.spinRange = 2.0f;
            s.emitterParamA = c.inner;
            s.emitterParamC = 3.0f;
            pw.place(0, at, stretch);
            crtSrand(99);
            simulateParticles(pw.world(), 0);
            simulateParticles(pw.world(), 75);  // three more ticks
            EXPECT_EQ(pw.alive(0), spawned);
            for (int k = 0; k < spawned; ++k) positions.push_back(s.particles[k].pos);

            ReferenceRandom r{99};
            for (int k = 0; k < spawned; ++k) {
                const ReferenceSpawn ref = referenceSpawn(c.kind, s, r);
                const Particle& p = s.particles[k];
                const Vec3 expected{at.x + stretch.x * ref.offset.x, at.y + stretch.y * ref.offset.y,
                                    at.z + stretch.z * ref.offset.z};
                ASSERT_NEAR(p.pos.x, expected.x, 1e-5f) << "particle " << k;
                ASSERT_NEAR(p.pos.y, expected.y, 1e-5f) << "particle " << k;
                ASSERT_NEAR(p.pos.z, expected.z, 1e-5f) << "particle " << k;
                float angle = ref.angle;
                for (int u = 0; u < updatesOf(k); ++u) angle = angle + (ref.spin + 3.0f);
                ASSERT_NEAR(p.angle, angle, 1e-3f) << "particle " << k;
                ASSERT_EQ(p.lifeMax, ref.life) << "particle " << k;
                ASSERT_EQ(p.life, ref.life - updatesOf(k)) << "particle " << k;
            }
        }
        ASSERT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vec3)), 0);
        for (int k = 0; k < spawned; ++k) {
            const Vec3 p = runs[0][static_cast<size_t>(k)];
            const Vec3 o{(p.x - at.x) / stretch.x, (p.y - at.y) / stretch.y, (p.z - at.z) / stretch.z};
            const float flat = std::sqrt(o.x * o.x + o.z * o.z);
            const float length = std::sqrt(flat * flat + o.y * o.y);
            // A direction made 0.5 long, each component scaled by inner..1: the length lies
            // between 0.5 x inner and 0.5 (in x-z for the ring, whose y is uniform).
            const float reach = c.kind == OBJ_EMITTER_RING ? flat : length;
            switch (c.kind) {
            case OBJ_EMITTER_BOX:
                for (float v : {o.x, o.y, o.z}) EXPECT_LE(std::fabs(v), 0.5f + 1e-5f) << k;
                break;
            default:
                EXPECT_LE(reach, 0.5f + 1e-5f) << k;
                EXPECT_GE(reach, 0.5f * c.inner - 1e-5f) << k;
                EXPECT_LE(std::fabs(o.y), 0.5f + 1e-5f) << k;
            }
        }
    }
}

TEST(Simulation, ForcesPushAlongADirectionOrPullByInverseSquare) {
    struct Case {
        const char* what;
        Vec3 at;
        float strength;
        float mode;  // emitterParamB: 1 selects a direction
        Vec3 velocity;
    };
    const Case cases[] = {
        {"direction mode at the origin", Vec3{0, 0, 0}, 50, 1.0f, Vec3{0, 0, 0}},
        {"direction mode along +y", Vec3{0, 3, 0}, 50, 1.0f, Vec3{0, 0.5f, 0}},
        {"pull towards a point 2 away", Vec3{2, 0, 0}, 8, 0.0f, Vec3{0.02f, 0, 0}},
        {"push from a point 2 away", Vec3{2, 0, 0}, -8, 0.0f, Vec3{-0.02f, 0, 0}},
    };
    for (const Case& c : cases) {
        ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_FORCE});
        pw.allocateParticles(0, 1);
        pw.system(1).emitterParamA = c.strength;
        pw.system(1).emitterParamB = c.mode;
        pw.place(1, c.at);
        seedParticle(pw, 0, Vec3{0, 0, 0}, Vec3{0, 0, 0});
        simulateParticles(pw.world(), 0);
        expectVec3(pw.particle(0, 0).velocity, c.velocity, c.what);
    }
}

TEST(Simulation, SphereDeflectorBouncesOnlyParticlesThatCrossItsSurface) {
    // Sphere of radius 1 (0.5 scaled by 2) at the origin. A crossing particle is moved to the hit
    // point, given the mirrored velocity times the bounce factor, set back by velocity x (t - 1),
    // then integrated.
    struct Case {
        const char* what;
        Vec3 pos, velocity;
        float bounce;
        Vec3 expectedPos, expectedVelocity;
    };
    const Case cases[] = {
        {"inside, stays inside", Vec3{0, 0, 0}, Vec3{0.1f, 0, 0}, 1, Vec3{0.1f, 0, 0}, Vec3{0.1f, 0, 0}},
        {"outside, passes by", Vec3{2, 2, 0}, Vec3{-0.5f, 0, 0}, 1, Vec3{1.5f, 2, 0}, Vec3{-0.5f, 0, 0}},
        // Hits x = 1 at t = 2/3 of the step.
        {"enters", Vec3{2, 0, 0}, Vec3{-1.5f, 0, 0}, 1, Vec3{2, 0, 0}, Vec3{1.5f, 0, 0}},
        {"enters, bounce 0.5", Vec3{2, 0, 0}, Vec3{-1.5f, 0, 0}, 0.5f, Vec3{1.5f, 0, 0}, Vec3{0.75f, 0, 0}},
        // Hits x = 1 at t = 1/3.
        {"leaves", Vec3{0.5f, 0, 0}, Vec3{1.5f, 0, 0}, 1, Vec3{0.5f, 0, 0}, Vec3{-1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_SPHERE});
        pw.allocateParticles(0, 1, true);
        pw.system(0).drawTrails = 1;
        pw.system(0).trailLength = 4;
        pw.system(1).emitterParamA = c.bounce;
        pw.place(1, Vec3{0, 0, 0}, Vec3{2, 2, 2});
        seedParticle(pw, 0, c.pos, c.velocity);
        simulateParticles(pw.world(), 0);
        const Particle& p = pw.particle(0, 0);
        expectVec3(p.pos, c.expectedPos, c.what);
        expectVec3(p.velocity, c.expectedVelocity, c.what);
        // A bounce records the hit point in the trail before the tick's own entry.
        const bool bounced = c.velocity.x != c.expectedVelocity.x;
        EXPECT_EQ(p.trailHead, bounced ? 2 : 1) << c.what;
        if (bounced) expectVec3(p.trail[1], Vec3{1, 0, 0}, c.what);
        expectVec3(p.trail[p.trailHead], p.pos, c.what);
    }
}

TEST(Simulation, PlaneDeflectorBouncesParticlesCrossingItsPlane) {
    // A plane through (0, 1, 0) with normal +y; bounce factor 1.
    struct Case {
        const char* what;
        Vec3 pos, velocity, expectedPos, expectedVelocity;
    };
    const Case cases[] = {
        {"stays above", Vec3{0, 2, 0}, Vec3{0, -0.5f, 0}, Vec3{0, 1.5f, 0}, Vec3{0, -0.5f, 0}},
        // Hits at t = 0.5: set back to the hit point - velocity / 2, then integrated.
        {"crosses downwards", Vec3{0, 2, 0}, Vec3{0, -2, 0}, Vec3{0, 2, 0}, Vec3{0, 2, 0}},
        {"crosses upwards", Vec3{3, 0, 0}, Vec3{0, 4, 0}, Vec3{3, 0, 0}, Vec3{0, -4, 0}},
    };
    for (const Case& c : cases) {
        ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EFFECTOR_PLANE});
        pw.allocateParticles(0, 1);
        pw.system(1).emitterParamA = 1.0f;
        pw.place(1, Vec3{0, 1, 0});
        seedParticle(pw, 0, c.pos, c.velocity);
        simulateParticles(pw.world(), 0);
        expectVec3(pw.particle(0, 0).pos, c.expectedPos, c.what);
        expectVec3(pw.particle(0, 0).velocity, c.expectedVelocity, c.what);
        expectVec3(pw.system(1).planeNormal, Vec3{0, 1, 0}, c.what);
        EXPECT_FLOAT_EQ(pw.system(1).planeDistance, 1.0f) << c.what;
    }
}

TEST(Simulation, WorldUpdateRestartsTheClockOnItsFirstFrameAndMovesEmitters) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    pw.allocateParticles(0, 10);
    pw.system(0).lifeBase = 100;
    pw.system(0).emitRate = 1.0f;
    pw.object(0).position = Vec3{4, 0, 0};  // applied by the handler's transform update
    WorldEventParams params{&pw.world(), 0, 0, 0, 0, 0, 0};

    EventFrame first{0.0f, 0, 0, 0, 0, 0, 60000};
    handleWorldUpdate(&first, &params, RenderContext{});  // the 60 s not simulated are skipped: one tick
    EXPECT_EQ(pw.system(0).nextTick, 60025);
    EXPECT_EQ(pw.alive(0), 1);
    EXPECT_GE(pw.particle(0, 0).pos.x, 3.5f);

    EventFrame later{0.5f, 0, 0, 0, 0, 1, 60060};
    handleWorldUpdate(&later, &params, RenderContext{});
    EXPECT_EQ(pw.system(0).nextTick, 60075);
    EXPECT_EQ(pw.alive(0), 3);

    WorldEventParams none{nullptr, 0, 0, 0, 0, 0, 0};
    handleWorldUpdate(&later, &none, RenderContext{});  // no world: nothing
}

TEST(Simulation, ResetParticlesKillsEveryParticleAndSpawningRefillsFromTheStart) {
    ParticleWorld pw({OBJ_NODE, OBJ_EMITTER_BOX, OBJ_EFFECTOR_FORCE});
    pw.allocateParticles(1, 4);
    pw.system(1).lifeBase = 100;
    pw.system(1).emitRate = 1.0f;
    simulateParticles(pw.world(), 50);  // three ticks
    ASSERT_EQ(pw.alive(1), 3);

    WorldRefParams params{&pw.world()};
    handleResetParticles(nullptr, &params, RenderContext{});
    EXPECT_EQ(pw.alive(1), 0);
    simulateParticles(pw.world(), 75);
    EXPECT_EQ(pw.alive(1), 1);
    EXPECT_EQ(pw.particle(1, 0).alive, 1);

    WorldRefParams none{nullptr};
    handleResetParticles(nullptr, &none, RenderContext{});
}

}  // namespace
