// particleLook without GL: the near-eye fade, colours by age or from the clip's colour curves, and
// the size from the clip's size curve (kestrel) or the emitter.
#include <gtest/gtest.h>

#include "format/variant.h"
#include "format/world_format.h"
#include "scene/curve.h"
#include "scene/particle_world.h"
#include "scene/particles.h"

namespace {

// One clip whose curves are all empty; `setCurve` gives one of them a single key.
void addClip(WorldObject& o) {
    o.clips = new ObjectClip[1]();
    o.clipCount = 1;
}
void setCurve(WorldObject& o, int curve, float value) {
    Curve& c = o.clips[0].curves[curve];
    c.keyCount = 1;
    c.mode = CURVE_STEP;
    c.keys = new CurveKey[2]();
    c.keys[0].value = value;
}

struct LookWorld {
    ParticleWorld pw{{OBJ_EMITTER_BOX}};
    LookWorld() {
        pw.allocateParticles(0, 1);
        pw.system(0).particleSize = 0.75f;
        Particle& p = pw.particle(0, 0);
        p.alive = 1;
        p.life = 3;
        p.lifeMax = 4;  // age 0.25
        const float birth[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        const float death[4] = {0.0f, 0.5f, 1.0f, 0.0f};
        for (int i = 0; i < 4; ++i) {
            p.colourAtBirth[i] = birth[i];
            p.colourAtDeath[i] = death[i];
        }
        p.drawPos = Vec3{0, 0, 0};
    }
    float look(float colour[4], Vec3 eye, int clip = 0) { return particleLook(pw.object(0), 0, clip, colour, eye); }
};

TEST(ParticleLook, FadesLinearlyToNothingAtTheEyeInsideFadeDistance) {
    struct Case {
        float fadeDistance;
        float eyeDistance;
        float fade;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{10, 10, 1}, Case{10, 30, 1}, Case{10, 5, 0.5f}, Case{10, 0, 0}}) {
        LookWorld w;
        w.pw.system(0).fadeDistance = c.fadeDistance;
        float colour[4];
        const float size = w.look(colour, Vec3{0, c.eyeDistance, 0});
        EXPECT_EQ(size, 0.75f);
        // Age 0.25 between the birth and death colours, every channel times the fade.
        const float expected[4] = {0.75f, 0.5f, 0.25f, 0.75f};
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(colour[i], expected[i] * c.fade)
                << "fade distance " << c.fadeDistance << ", eye at " << c.eyeDistance << ", channel " << i;
    }
}

TEST(ParticleLook, ClipCurvesOverrideColourChannelsAndSizeWhereTheyHaveKeys) {
    for (Variant v : {Variant::Kestrel, Variant::Marlin}) {
        ScopedVariant variant(v);
        LookWorld w;
        addClip(w.pw.object(0));
        setCurve(w.pw.object(0), CLIP_COLOUR_G, 255);
        setCurve(w.pw.object(0), CLIP_PARTICLE_SIZE, 2.5f);
        float colour[4];
        const float size = w.look(colour, Vec3{0, 0, 100});
        EXPECT_FLOAT_EQ(colour[0], 0.75f);
        EXPECT_FLOAT_EQ(colour[1], 255.0f / 256.0f);  // a step value of 255 is 255 / 256
        EXPECT_FLOAT_EQ(colour[2], 0.25f);
        // marlin has no size curve: always the emitter's particleSize.
        EXPECT_EQ(size, v == Variant::Marlin ? 0.75f : 2.5f) << variantName(v);

        // A clip the emitter does not have falls back to the colours and size of the particle.
        const float other = w.look(colour, Vec3{0, 0, 100}, 1);
        EXPECT_FLOAT_EQ(colour[1], 0.5f);
        EXPECT_EQ(other, 0.75f);
    }
}

TEST(ParticleQuads, SizedByCapacityWithCornerTextureCoordinates) {
    ParticleQuads quads;
    buildParticleQuads(quads, 2);
    ASSERT_EQ(quads.indices.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(quads.indices[i], i);
    ASSERT_EQ(quads.vertices.size(), 8u * 12u);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 8; ++v) {
        const float* vertex = &quads.vertices[v * 12];
        EXPECT_EQ(vertex[0], corners[v % 4][0]) << v;
        EXPECT_EQ(vertex[1], corners[v % 4][1]) << v;
        for (int f = 2; f < 12; ++f) EXPECT_EQ(vertex[f], 0.0f) << v;
    }

    // Worlds without emitters: the next project's buffers are empty, not the previous ones.
    buildParticleQuads(quads, 0);
    EXPECT_TRUE(quads.indices.empty());
    EXPECT_TRUE(quads.vertices.empty());
}

}  // namespace
