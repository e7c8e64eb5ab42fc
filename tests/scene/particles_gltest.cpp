// Particle drawing on a real Mesa context, pixels read back: sprites facing the camera and turned
// by their angle, the near-eye fade, depth tested but never written, trails fading to black, and
// emitters that draw nothing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "format/variant.h"
#include "format/world_format.h"
#include "platform/gl_context.h"
#include "scene/particle_world.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "texgen/texture.h"

namespace {

constexpr int kSize = 200;

class ParticleDraw : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(kSize, kSize, error)) << error;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A white texture for the sprites.
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        glGenTextures(1, &texture.glName);
        glBindTexture(GL_TEXTURE_2D, texture.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        buildParticleQuads(quads, 8);
        // From 10 away with a 90-degree field of view the view spans -10..10: 10 pixels a unit.
        camera.eye = Vec3{0, 0, 10};
        camera.target = Vec3{0, 0, 0};
        camera.up = Vec3{0, 1, 0};
        camera.fov = 90;
        glViewport(0, 0, kSize, kSize);
        setUpCamera(camera, 1.0f);
    }
    void TearDown() override {
        glDeleteTextures(1, &texture.glName);
        destroyOffscreenContext();
    }

    // Emitter 0 of `pw` as a textured sprite emitter of `size` drawn with (GL_ONE, GL_ONE).
    void makeSpriteEmitter(ParticleWorld& pw, int particles, float size) {
        pw.allocateParticles(0, particles);
        WorldObject& o = pw.object(0);
        o.textured = 1;
        o.texture = &texture;
        o.blendSrc = GL_ONE;
        o.blendDst = GL_ONE;
        pw.system(0).drawSprites = 1;
        pw.system(0).particleSize = size;
    }

    static void setParticle(Particle& p, Vec3 at, float r, float g, float b, float angle = 0) {
        p.alive = 1;
        p.life = p.lifeMax = 1;
        p.drawPos = at;
        const float colour[4] = {r, g, b, 1};
        for (int i = 0; i < 4; ++i) p.colourAtBirth[i] = p.colourAtDeath[i] = colour[i];
        p.angle = angle;
    }

    // Red, green and blue of the pixel with origin top-left, y down.
    static std::array<int, 3> pixel(int x, int y) {
        uint8_t p[4];
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    static int litPixels() {
        std::vector<uint8_t> p(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        int lit = 0;
        for (size_t i = 0; i < p.size(); i += 4) lit += (p[i] | p[i + 1] | p[i + 2]) != 0;
        return lit;
    }

    TextureHandle texture;
    CameraState camera{};
    ParticleQuads quads;
};

using Rgb = std::array<int, 3>;

void expectNear(Rgb got, Rgb want, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << what << ", channel " << i;
}

TEST_F(ParticleDraw, SpriteIsASquareOfTwiceItsSizeFacingTheCameraTurnedByItsAngle) {
    for (float angle : {0.0f, 45.0f}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ParticleWorld pw({OBJ_EMITTER_BOX});
        makeSpriteEmitter(pw, 1, 1.0f);  // 2 x 2 units: pixels 90..110
        setParticle(pw.particle(0, 0), Vec3{0, 0, 0}, 1, 0, 0, angle);
        drawParticles(pw.world(), camera, 0, quads);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        expectNear(pixel(100, 100), Rgb{255, 0, 0}, "centre");
        expectNear(pixel(100, 85), Rgb{0, 0, 0}, "above");
        // Near a corner of the upright square; outside the square turned by 45 degrees.
        expectNear(pixel(108, 108), angle == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 0}, "near the corner");
        // On the diagonal's axis beyond the upright square's edge; inside the turned one.
        expectNear(pixel(112, 100), angle == 0 ? Rgb{0, 0, 0} : Rgb{255, 0, 0}, "right of the edge");
    }
}

TEST_F(ParticleDraw, MarlinSpritesKeepTheEmitterSizeAndNeverTurn) {
    ScopedVariant marlin(Variant::Marlin);
    ParticleWorld pw({OBJ_EMITTER_BOX});
    makeSpriteEmitter(pw, 2, 1.0f);
    setParticle(pw.particle(0, 0), Vec3{-5, 0, 0}, 1, 0, 0, 45.0f);
    setParticle(pw.particle(0, 1), Vec3{5, 0, 0}, 0, 1, 0, 10.0f);
    drawParticles(pw.world(), camera, 0, quads);
    // Upright 2 x 2 squares around pixels 50 and 150.
    expectNear(pixel(58, 108), Rgb{255, 0, 0}, "near the first square's corner");
    expectNear(pixel(62, 100), Rgb{0, 0, 0}, "right of the first square");
    expectNear(pixel(158, 92), Rgb{0, 255, 0}, "near the second square's corner");
}

TEST_F(ParticleDraw, ParticlesNearerThanFadeDistanceFadeAndDepthIsNeverWritten) {
    ParticleWorld pw({OBJ_EMITTER_BOX});
    makeSpriteEmitter(pw, 3, 1.0f);
    pw.system(0).fadeDistance = 10.0f;
    // Exactly at the fade distance (8 deep, 6 aside): full colour, around pixel 100 - 6 / 8 x 100.
    setParticle(pw.particle(0, 0), Vec3{-6, 0, 2}, 0, 1, 0);
    // 6 from the eye: 0.6 of its colour. The farther one behind it, drawn later, still adds: the
    // nearer sprite wrote no depth.
    setParticle(pw.particle(0, 1), Vec3{0, 0, 4}, 0.5f, 0, 0);
    setParticle(pw.particle(0, 2), Vec3{0, 0, -2}, 0, 0, 1);
    drawParticles(pw.world(), camera, 0, quads);
    expectNear(pixel(25, 100), Rgb{0, 255, 0}, "at the fade distance");
    expectNear(pixel(100, 100), Rgb{77, 0, 255}, "faded near one over the far one");
}

TEST_F(ParticleDraw, EmittersWithoutLiveParticlesOrWithOnePointTrailsDrawNothing) {
    ParticleWorld pw({OBJ_EMITTER_BOX, OBJ_EMITTER_RING});
    makeSpriteEmitter(pw, 4, 1.0f);  // all dead
    pw.allocateParticles(1, 1, true);
    pw.object(1).blendSrc = GL_ONE;
    pw.object(1).blendDst = GL_ZERO;
    Particle& p = pw.particle(1, 0);
    setParticle(p, Vec3{0, 0, 0}, 1, 1, 1);
    for (int k = 0; k < kTrailCapacity; ++k) p.trail[k] = Vec3{static_cast<float>(k) - 5.0f, 0, 0};
    p.trailHead = 0;
    drawParticles(pw.world(), camera, 0, quads);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(ParticleDraw, TrailsAreLineStripsFadingFromTheParticleColourToBlack) {
    ParticleWorld pw({OBJ_EMITTER_RING});
    pw.allocateParticles(0, 1, true);
    ParticleSystem& s = pw.system(0);
    s.trailLength = 4;
    s.trailStep = 2;
    pw.object(0).blendSrc = GL_ONE;
    pw.object(0).blendDst = GL_ZERO;
    Particle& p = pw.particle(0, 0);
    setParticle(p, Vec3{0, 0, 0}, 1, 1, 1);
    // Ring of 8 with the head at 1: the strip visits entries 1, 7, 5, 3, at x = 8, 6, 4, 2, with
    // weights 1, 3/4, 1/2, 1/4. Entries not visited lie far off screen.
    const float x[8] = {-99, 8, -99, 2, -99, 4, -99, 6};
    for (int k = 0; k < 8; ++k) p.trail[k] = Vec3{x[k], -2, 0};
    p.trailHead = 1;
    drawParticles(pw.world(), camera, 0, quads);
    // The line runs along row 120, from pixel 180 (white) to 120 (a quarter of white), and the
    // colour falls linearly along it: at x = 7 (pixel 170) it is between 1 and 3/4.
    EXPECT_GT(litPixels(), 50);
    EXPECT_LT(litPixels(), 200);
    int brightest = 0, dimmest = 255;
    for (int row = 118; row <= 122; ++row) {
        brightest = std::max(brightest, pixel(178, row)[0]);
        dimmest = std::min(dimmest, pixel(122, row)[0] == 0 ? 255 : pixel(122, row)[0]);
    }
    EXPECT_GT(brightest, 230);
    EXPECT_LT(dimmest, 90);
    EXPECT_GT(dimmest, 50);
    expectNear(pixel(100, 120), Rgb{0, 0, 0}, "left of the oldest point");
}

}  // namespace
