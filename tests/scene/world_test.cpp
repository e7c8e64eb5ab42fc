// The world section reader: bytes worked out by hand, both variants' clip order, refused files,
// agreement with the authoring compiler, and posing a world instance.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "format/world_format.h"
#include "meshgen/mesh.h"
#include "project/progress.h"
#include "scene/world.h"
#include "scene/world_builder.h"
#include "texgen/texture.h"

namespace {

// Loads a world section, keeps the result for the test and frees it afterwards.
struct LoadedWorlds {
    // Filled by loadWorlds: the world array, the number of worlds it read, and largestEmitter,
    // which starts at -1 and which the emitter test expects to become 70, the ring's particle
    // count, rather than the ball's 30.
    World* worlds = nullptr;
    int32_t count = 0;
    int32_t largestEmitter = -1;
    StreamCursor cursor;
    // By default the load gets no models, no textures and no progress hook; an object whose target
    // is not found keeps a null model, as the resolution test shows.
    LoadedWorlds(const std::vector<uint8_t>& bytes, Model* models = nullptr, int32_t modelCount = 0,
                 TextureHandle* textures = nullptr, LoadProgressHook progress = nullptr)
        : cursor(bytes.data(), bytes.size()) {
        // loadWorlds takes textures before modelCount, unlike this constructor. The load runs
        // here, so by the time a test body sees the object, the cursor already holds the outcome
        // and any error text.
        count = loadWorlds(cursor, worlds, models, textures, modelCount, largestEmitter, progress);
    }
    // Copying is deleted because the destructor frees the worlds; two copies would release the
    // same array twice.
    LoadedWorlds(const LoadedWorlds&) = delete;
    // Frees using the count the load returned, whether the load was accepted or refused.
    ~LoadedWorlds() { releaseWorlds(worlds, count); }
    // A load passes only if the cursor reports no error and no byte is left over, so a reader that
    // stops before a trailing field fails here as well.
    bool readWhole() const { return !cursor.failed() && cursor.remaining() == 0; }
};

TEST(WorldLoader, MinimalEmptyWorld) {
    WorldBuilder b;
    // World count 1, then the header: u16 id 7, light count 0, camera count 0, clip count 3 and
    // u16 object count 0; 1 + 2 + 1 + 1 + 1 + 2 bytes, hence the 1 + 7 check.
    b.u8(1).u16(7).u8(0).u8(0).u8(3).u16(0);
    EXPECT_EQ(b.bytes.size(), 1u + 7u);
    LoadedWorlds w(b.bytes);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    ASSERT_EQ(w.count, 1);
    EXPECT_EQ(w.worlds[0].id, 7);
    EXPECT_EQ(w.worlds[0].clipCount, 3);
    EXPECT_EQ(w.worlds[0].objectCount, 0);
    EXPECT_EQ(w.worlds[0].cameraCount, 0);
    // With no light records, every slot stays disabled.
    for (const WorldLight& l : w.worlds[0].lights) EXPECT_EQ(l.enabled, 0);
}

TEST(WorldLoader, LightsReadOptionalAttenuationAndSpotFields) {
    WorldBuilder b;
    // One world, id 1, with two light records. Each record starts with its slot byte and one more
    // byte, then three ambient and three diffuse colour bytes.
    b.u8(1).u16(1).u8(2);
    // Slot 2, directional (w = 0): no attenuation; cutoff 180: no spot fields.
    b.u8(2).u8(99).raw({255, 0, 51}).raw({0, 128, 255}).pr2(0).pr2(1).pr2(0).pr2(0).pr2(180);
    // Slot 5, positional with attenuation and a spot.
    b.u8(5).u8(0).raw({0, 0, 0}).raw({255, 255, 255}).pr2(1).pr2(2).pr2(3).pr2(1);
    // The three attenuation reals 1, 0.5 and 0.25 follow because w is 1. The cutoff of 45 is under
    // 180, so it brings the spot direction (0, -1, 0) and the exponent 8.
    b.pr2(1).pr2(0.5f).pr2(0.25f).pr2(45).pr2(0).pr2(-1).pr2(0).pr2(8);
    // No cameras, no clips and no objects.
    b.u8(0).u8(0).u16(0);
    LoadedWorlds w(b.bytes);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    const WorldLight& d = w.worlds[0].lights[2];
    EXPECT_EQ(d.enabled, 1);
    // The GL light enum comes from the slot byte, not from the record's position: the first record
    // lands in slot 2.
    EXPECT_EQ(d.glLight, static_cast<uint32_t>(GL_LIGHT2));
    // Colour bytes are divided by 255, so 51 becomes 0.2. The record has no alpha byte, so alpha
    // stays 0.
    EXPECT_FLOAT_EQ(d.ambient[2], 0.2f);
    EXPECT_EQ(d.ambient[3], 0.0f);
    EXPECT_FLOAT_EQ(d.diffuse[1], 128.0f / 255.0f);
    EXPECT_EQ(d.diffuse[3], 0.0f);
    // A directional light gets attenuation (0, 1, 0) without reading any. Its cutoff of 180 means
    // no spot fields, so the exponent stays 0.
    EXPECT_EQ(d.attenuation[0], 0.0f);
    EXPECT_EQ(d.attenuation[1], 1.0f);
    EXPECT_EQ(d.attenuation[2], 0.0f);
    EXPECT_EQ(d.spotCutoff, 180.0f);
    EXPECT_EQ(d.spotExponent, 0.0f);
    const WorldLight& s = w.worlds[0].lights[5];
    EXPECT_EQ(s.glLight, static_cast<uint32_t>(GL_LIGHT5));
    // w = 1 marks the positional light, whose optional fields were read.
    EXPECT_EQ(s.position[3], 1.0f);
    EXPECT_EQ(s.attenuation[1], 0.5f);
    EXPECT_EQ(s.attenuation[2], 0.25f);
    EXPECT_EQ(s.spotCutoff, 45.0f);
    EXPECT_EQ(s.spotDirection[1], -1.0f);
    EXPECT_EQ(s.spotExponent, 8.0f);
    // Slots that no record names stay disabled.
    for (int slot : {0, 1, 3, 4, 6, 7}) EXPECT_EQ(w.worlds[0].lights[slot].enabled, 0);
}

TEST(WorldLoader, ObjectsKeepDefaultsWithoutFlagBitsAndReadThoseThatAreSet) {
    WorldBuilder b;
    // One world with two objects and no clips. Only the fields whose flag bit is set follow an
    // object header.
    b.u8(1).u16(1).u8(0).u8(0).u8(0).u16(2);
    // Parent -1 is written as 0xFFFF and must read back as -1.
    b.object(10, -1, OBJ_NODE, -1, 0);
    b.object(11, 10, OBJ_NODE, -1, OBJ_FLAG_POSITION_Y | OBJ_FLAG_SCALE_Z | OBJ_FLAG_ROTATION);
    b.pr3(2).pr3(3).pr3(0).pr3(0).pr3(0).pr3(1);  // y, scale z, rotation w x y z: a half turn about z
    LoadedWorlds w(b.bytes);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    const WorldObject& plain = w.worlds[0].objects[0];
    EXPECT_EQ(plain.parent, -1);
    EXPECT_EQ(plain.model, nullptr);
    EXPECT_EQ(plain.instance, nullptr);
    // The clip array is expected to be allocated even when the world has no clips.
    EXPECT_EQ(plain.clips != nullptr, true);
    EXPECT_EQ(plain.clipCount, 0);
    EXPECT_EQ(plain.position.x, 0.0f);
    EXPECT_EQ(plain.scale.x, 1.0f);
    EXPECT_EQ(plain.scale.z, 1.0f);
    EXPECT_EQ(plain.rotation.w, 1.0f);
    for (uint8_t c : plain.colour) EXPECT_EQ(c, 255);
    // Identity matrix: of the 16 entries, only indices 0, 5, 10 and 15 are 1.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(plain.transform[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    const WorldObject& set = w.worlds[0].objects[1];
    EXPECT_EQ(set.position.y, 2.0f);
    EXPECT_EQ(set.scale.z, 3.0f);
    EXPECT_EQ(set.rotation.z, 1.0f);
    EXPECT_EQ(set.rotation.w, 0.0f);
    // A half turn about z, then the move: x maps to -x, the translation is (0, 2, 0).
    EXPECT_FLOAT_EQ(set.transform[0], -1.0f);
    // Index 7 holds the y translation, so the matrix keeps the move in column 3 of a row-major
    // layout. Index 10 is the z scale, which a turn about z leaves untouched.
    EXPECT_FLOAT_EQ(set.transform[7], 2.0f);
    EXPECT_FLOAT_EQ(set.transform[10], 3.0f);
}

// One emitter with one clip whose every curve holds one key with a distinct value.
std::vector<uint8_t> emitterWithNumberedCurves(std::initializer_list<int> streamOrder) {
    // A world with one clip and one box emitter. The emitter block is life 10, spread 2, rate 1
    // and 4 particles, then start and end colours of five bytes each, then six reals.
    WorldBuilder b;
    b.u8(1).u16(1).u8(0).u8(0).u8(1).u16(1);
    b.object(1, -1, OBJ_EMITTER_BOX, -1, 0);
    b.u16(10).u16(2).pr2(1).u16(4).raw({0, 0, 0, 0, 0}).raw({0, 0, 0, 0, 0});
    for (int k = 0; k < 6; ++k) b.pr2(0);
    // Each curve gets the value 100 + its index, so a curve read into the wrong slot shows a value
    // that belongs to another. Step curves carry byte values and the rest packed reals, so the
    // byte layout also depends on the order.
    for (int curve : streamOrder) {
        if (clipCurveIsStep(curve))
            b.stepCurve(CURVE_STEP, {{0, 100 + curve}});
        else
            b.curve(CURVE_STEP, {{0, static_cast<float>(100 + curve)}});
    }
    return b.bytes;
}

// Kestrel streams 18 curves and ends with sub-clip and sub-time. Marlin streams 16, with colour
// before emit rate and particle size.
TEST(WorldLoader, ClipCurvesFollowEachVariantsStreamOrder) {
    struct Case {
        Variant variant;
        std::initializer_list<int> order;
    };
    const Case cases[] = {
        {Variant::Kestrel,
         {CLIP_EMIT_RATE, CLIP_PARTICLE_SIZE, CLIP_COLOUR_R, CLIP_COLOUR_G, CLIP_COLOUR_B, CLIP_COLOUR_A,
          CLIP_POSITION_X, CLIP_POSITION_Y, CLIP_POSITION_Z, CLIP_SCALE_X, CLIP_SCALE_Y, CLIP_SCALE_Z,
          CLIP_ROTATION_W, CLIP_ROTATION_X, CLIP_ROTATION_Y, CLIP_ROTATION_Z, CLIP_SUB_CLIP, CLIP_SUB_TIME}},
        {Variant::Marlin,
         {CLIP_COLOUR_R, CLIP_COLOUR_G, CLIP_COLOUR_B, CLIP_COLOUR_A, CLIP_EMIT_RATE, CLIP_PARTICLE_SIZE,
          CLIP_POSITION_X, CLIP_POSITION_Y, CLIP_POSITION_Z, CLIP_SCALE_X, CLIP_SCALE_Y, CLIP_SCALE_Z,
          CLIP_ROTATION_W, CLIP_ROTATION_X, CLIP_ROTATION_Y, CLIP_ROTATION_Z}},
    };
    for (const Case& k : cases) {
        // The variant applies to this iteration's load.
        ScopedVariant v(k.variant);
        LoadedWorlds w(emitterWithNumberedCurves(k.order));
        // readWhole also catches a variant that reads more or fewer curves than were written.
        ASSERT_TRUE(w.readWhole()) << variantName(k.variant) << ": " << w.cursor.error;
        const ObjectClip& clip = w.worlds[0].objects[0].clips[0];
        for (int curve : k.order) {
            ASSERT_EQ(clip.curves[curve].keyCount, 1) << variantName(k.variant) << " curve " << curve;
            EXPECT_EQ(clip.curves[curve].keys[0].value, static_cast<float>(100 + curve))
                << variantName(k.variant) << " curve " << curve;
        }
        // Marlin has no sub-clip curve. Its emitter colour is left at zero rather than the all-255
        // the node test expects.
        if (k.variant == Variant::Marlin) {
            EXPECT_EQ(clip.curves[CLIP_SUB_CLIP].keyCount, 0);
            for (uint8_t c : w.worlds[0].objects[0].colour) EXPECT_EQ(c, 0);  // no default colour
        }
    }
}

TEST(WorldLoader, EmittersAndEffectorsLoadTheirParticleData) {
    WorldBuilder b;
    b.u8(1).u16(1).u8(0).u8(0).u8(0).u16(3);
    // Trails and sprites are on, with blend fields 6 and 1. The trail length field is 3 and the
    // step field 15; they load as 4 and 16, one more than stored.
    const uint32_t flags = OBJ_FLAG_TRAILS | OBJ_FLAG_SPRITES | (6u << OBJ_FLAG_BLEND_SRC_SHIFT) |
                           (1u << OBJ_FLAG_BLEND_DST_SHIFT) | (3u << OBJ_FLAG_TRAIL_LENGTH_SHIFT) |
                           (15u << OBJ_FLAG_TRAIL_STEP_SHIFT);
    b.object(1, -1, OBJ_EMITTER_BALL, -1, flags);
    // Ball emitter: life 80, spread 20, rate 2.5 and 30 particles. The start colour is (255, 255,
    // 0, 255) with spread byte 51, and the end colour is all zero.
    b.u16(80).u16(20).pr2(2.5f).u16(30).raw({255, 255, 0, 255, 51}).raw({0, 0, 0, 0, 0});
    // Six reals in order: param A 0.5, param B 0, particle size 0.25, param C 3, spin range 1 and
    // fade distance 10.
    b.pr2(0.5f).pr2(0).pr2(0.25f).pr2(3).pr2(1).pr2(10);
    b.object(2, -1, OBJ_EMITTER_RING, -1, 0);
    // A ring with 70 particles and no flags, so no trails are allocated for it.
    b.u16(0).u16(0).pr2(1).u16(70).raw({0, 0, 0, 0, 0}).raw({0, 0, 0, 0, 0});
    for (int k = 0; k < 6; ++k) b.pr2(0);
    b.object(3, -1, OBJ_EFFECTOR_FORCE, -1, 0);
    // An effector block is just param A and param B.
    b.pr2(0.2f).pr2(1);
    LoadedWorlds w(b.bytes);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    const WorldObject& e = w.worlds[0].objects[0];
    const ParticleSystem& s = *e.particleSystem;
    // Blend field 6 maps to GL_SRC_ALPHA and 1 maps to GL_ONE.
    EXPECT_EQ(e.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(e.blendDst, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(s.lifeBase, 80);
    EXPECT_EQ(s.lifeSpread, 20);
    EXPECT_EQ(s.emitRate, 2.5f);
    // The load ran one tick at time 0: the accumulator (emitRate at load) gained 2.5 and spent 5.
    EXPECT_EQ(s.emitAccumulator, 0.0f);
    // The next tick is 25 ms after time 0, the same spacing the update test sees between 1025 and
    // 1050.
    EXPECT_EQ(s.nextTick, 25);
    int alive = 0;
    for (int32_t k = 0; k < s.particleCount; ++k) alive += s.particles[k].alive;
    // Five particles come from the load tick, out of 30 allocated slots.
    EXPECT_EQ(alive, 5);
    EXPECT_EQ(s.particleCount, 30);
    EXPECT_EQ(s.startColour[1], 1.0f);
    // 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(s.startColourSpread, 0.2f);
    EXPECT_EQ(s.emitterParamA, 0.5f);
    EXPECT_EQ(s.particleSize, 0.25f);
    EXPECT_EQ(s.emitterParamC, 3.0f);
    EXPECT_EQ(s.spinRange, 1.0f);
    EXPECT_EQ(s.fadeDistance, 10.0f);
    EXPECT_EQ(s.drawSprites, 1);
    EXPECT_EQ(s.drawTrails, 1);
    EXPECT_EQ(s.trailLength, 4);
    EXPECT_EQ(s.trailStep, 16);
    ASSERT_NE(s.particles[29].trail, nullptr);
    // All trails sit in one block with kTrailCapacity entries per particle, so particle 29 starts
    // 29 capacities after particle 0.
    EXPECT_EQ(s.particles[29].trail - s.particles[0].trail, 29 * kTrailCapacity);
    EXPECT_EQ(w.worlds[0].objects[1].particleSystem->particles[0].trail, nullptr);
    EXPECT_EQ(w.worlds[0].objects[2].particleSystem->emitterParamB, 1.0f);
    EXPECT_EQ(w.largestEmitter, 70);
}

TEST(WorldLoader, ResolvesModelsTexturesAndInstancesOfLaterWorlds) {
    // Models are looked up by id, not by index: target 9 must resolve to models[1].
    Model models[2] = {};
    models[0].id = 4;
    models[1].id = 9;
    TextureHandle texture;
    texture.id = 6;
    texture.subId = 2;
    WorldBuilder b;
    b.u8(2);
    b.u16(1).u8(0).u8(0).u8(0).u16(3);
    // A model object with the texture flag and sub-index 2 in its flags, then texture id byte 6,
    // matching the one handle passed in.
    b.object(1, -1, OBJ_MODEL, 9, OBJ_FLAG_TEXTURE | (2u << OBJ_FLAG_TEXTURE_SUB_SHIFT)).u8(6);
    // This targets world id 5, which is only read afterwards, so instances are resolved once all
    // worlds are loaded.
    b.object(2, -1, OBJ_WORLD, 5, 0);
    b.object(3, -1, OBJ_MODEL, 7, 0);
    // The second world, id 5, is empty.
    b.u16(5).u8(0).u8(0).u8(0).u16(0);
    LoadedWorlds w(b.bytes, models, 2, &texture);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    EXPECT_EQ(w.worlds[0].objects[0].model, &models[1]);
    EXPECT_EQ(w.worlds[0].objects[0].texture, &texture);
    EXPECT_EQ(w.worlds[0].objects[0].textured, 1);
    EXPECT_EQ(w.worlds[0].objects[1].instance, &w.worlds[1]);
    EXPECT_EQ(w.worlds[0].objects[1].model, nullptr);
    // An unknown model id leaves the pointer null instead of refusing the file.
    EXPECT_EQ(w.worlds[0].objects[2].model, nullptr);  // no model has id 7
}

// The progress lambda captures nothing, so it records its reports in this namespace-scope vector,
// which the test clears first.
std::vector<float> reportedProgress;

TEST(WorldLoader, ReportsProgressOncePerWorld) {
    reportedProgress.clear();
    WorldBuilder b;
    b.u8(4);
    for (int k = 0; k < 4; ++k) b.u16(k).u8(0).u8(0).u8(0).u16(0);
    {
        LoadedWorlds w(b.bytes, nullptr, 0, nullptr, [](float p) { reportedProgress.push_back(p); });
        EXPECT_TRUE(w.readWhole());
    }
    ASSERT_EQ(reportedProgress.size(), 4u);
    // The reports are 0.9, 0.925, 0.95 and 0.975: worlds fill the last tenth of progress, and each
    // report counts the worlds read before it. Exact equality holds only if the loader computes
    // the value in this same float order.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(reportedProgress[k], 0.9f + 0.1f * static_cast<float>(k) / 4.0f);
}

TEST(WorldLoader, RefusesWhatWouldIndexOutOfBoundsOrNeverEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Variant variant;
        const char* reason;
    };
    // Starts a one-world section with id 1 and the given light count; each case appends the rest.
    auto world = [](int lights) {
        WorldBuilder b;
        b.u8(1).u16(1).u8(lights);
        return b;
    };
    std::vector<Case> cases;
    {
        WorldBuilder b = world(9);
        // Nine lights exceed the limit; the bytes end after the count, so the refusal must come
        // from the count alone.
        cases.push_back({"nine lights", b.bytes, Variant::Kestrel, "at most 8"});
    }
    {
        WorldBuilder b = world(1);
        // A full light record in slot 8, one past the last slot, with w = 0 and cutoff 180, so it
        // has no optional fields.
        b.u8(8).u8(0).raw({0, 0, 0, 0, 0, 0}).pr2(0).pr2(0).pr2(0).pr2(0).pr2(180).u8(0).u8(0).u16(0);
        cases.push_back({"slot 8", b.bytes, Variant::Kestrel, "slot 8"});
    }
    {
        WorldBuilder b = world(0);
        // No emitter block follows, yet the expected message names the blend source, so the flags
        // are refused before any particle data is read.
        b.u8(0).u8(0).u16(1).object(1, -1, OBJ_EMITTER_BOX, -1, 9u << OBJ_FLAG_BLEND_SRC_SHIFT);
        cases.push_back({"blend source 9", b.bytes, Variant::Kestrel, "blend source"});
    }
    {
        WorldBuilder b = world(0);
        // Object 1 is a root, while objects 2 and 3 name each other as parent, a chain that never
        // reaches a root.
        b.u8(0).u8(0).u16(3).object(1, -1, OBJ_NODE, -1, 0).object(2, 3, OBJ_NODE, -1, 0).object(3, 2, OBJ_NODE, -1, 0);
        cases.push_back({"parent ids in a loop", b.bytes, Variant::Kestrel, "own ancestor"});
    }
    {
        WorldBuilder b = world(0);
        b.u8(0).u8(0).u16(2).object(1, -1, OBJ_NODE, -1, 0).object(2, 1, OBJ_NODE, -1, 0);
        // Under Marlin the parent field is read as an index, so the object at index 1 naming
        // parent 1 is its own parent.
        cases.push_back({"marlin parent index of itself", b.bytes, Variant::Marlin, "own ancestor"});
    }
    {
        WorldBuilder b;
        // World 1 instances world 2 and world 2 instances world 1, so posing either would never
        // end.
        b.u8(2).u16(1).u8(0).u8(0).u8(0).u16(1).object(1, -1, OBJ_WORLD, 2, 0);
        b.u16(2).u8(0).u8(0).u8(0).u16(1).object(1, -1, OBJ_WORLD, 1, 0);
        cases.push_back({"worlds instancing each other", b.bytes, Variant::Kestrel, "instances itself"});
    }
    {
        WorldBuilder b = world(0);
        // One camera whose data ends a few bytes in.
        b.u8(1).u8(9).u8(3).raw({0, 0});
        // An empty reason is found in any message, so this case checks only that the load fails.
        cases.push_back({"truncated camera", b.bytes, Variant::Kestrel, ""});
    }
    for (const Case& k : cases) {
        ScopedVariant v(k.variant);
        LoadedWorlds w(k.bytes);
        // Every case must fail, and its error text must contain the case's reason.
        EXPECT_TRUE(w.cursor.failed()) << k.name;
        EXPECT_NE(w.cursor.error.find(k.reason), std::string::npos) << k.name << ": " << w.cursor.error;
    }
}

TEST(WorldLoader, PlayNestedClipFoldsTimeAndScalesColours) {
    WorldBuilder b;
    // One world with no lights or cameras, one clip and one node object. Its clip follows the
    // Kestrel stream order.
    b.u8(1).u16(1).u8(0).u8(0).u8(1).u16(1);
    b.object(1, -1, OBJ_NODE, -1, 0);
    b.stepCurve(CURVE_STEP, {{0, 8}}).stepCurve(CURVE_STEP, {{0, 20}}).emptyCurves(2);  // colour R G B A
    b.curve(CURVE_LINEAR, {{0, 0}, {1, 4}}).emptyCurves(2);                              // position
    b.emptyCurves(3);                                                                    // scale
    b.emptyCurves(4);                                                                    // rotation
    b.stepCurve(CURVE_STEP, {{0, 3}}).curve(CURVE_LINEAR, {{0, 0.5f}});                  // sub-clip, sub-time
    LoadedWorlds w(b.bytes);
    ASSERT_TRUE(w.readWhole()) << w.cursor.error;
    World& world = w.worlds[0];
    WorldObject& o = world.objects[0];

    // 2.25 folds to 0.25, so x is a quarter of the way from 0 to 4, giving 1, and column 3 of the
    // transform follows.
    playNestedClip(world, 0, 2.25f);
    EXPECT_EQ(o.position.x, 1.0f);
    EXPECT_EQ(o.transform[3], 1.0f);
    // Colour values are scaled by 16: 8 gives 128.
    EXPECT_EQ(o.colour[0], 128);
    EXPECT_EQ(o.colour[1], 255);  // 20 x 16 clamped
    EXPECT_EQ(o.colour[2], 255);  // no keys: unchanged
    EXPECT_EQ(o.subClip, 3);
    EXPECT_EQ(o.subTime, 0.5f);

    playNestedClip(world, 0, 2.0f);  // whole: played as it is, past the last key
    // Past the last key, the linear curve holds its final value, 4.
    EXPECT_EQ(o.position.x, 4.0f);

    playNestedClip(world, 1, 0.5f);  // clip index equal to the clip count
    playNestedClip(world, -1, 0.5f);
    // Neither out-of-range call changed anything; x is still the 4 from the whole-number play.
    EXPECT_EQ(o.position.x, 4.0f);
}

// The section as the authoring compiler writes it loads into the values its own binary reader
// sees, field by field.
TEST(WorldLoader, AgreesWithTheAuthoringCompilerOnEveryField) {
    // Runs once per variant, each with its own fixture.
    for (Variant variant : {Variant::Kestrel, Variant::Marlin}) {
        ScopedVariant scoped(variant);
        const std::string path = std::string(FIXTURE_DIR) + "/authoring/every_record_" + variantName(variant) + ".yaml";
        authoring::Source src;
        authoring::Diagnostics d;
        ASSERT_TRUE(authoring::readSourceFile(path, src, d)) << d.text();
        authoring::Project p = src.project;
        // Textures, selections, models and events are cleared, so the binary holds only empty
        // sections around the worlds. Model targets then resolve to nothing, which the loader
        // accepts.
        p.textures.clear();
        p.selections.clear();
        p.models.clear();
        p.events.clear();
        const std::vector<uint8_t> bytes = authoring::writeProjectBinary(p);
        authoring::Project compiled;
        // The loaded section is compared with what the compiler's reader decodes from the same
        // bytes, so packed reals round the same way on both sides and exact float equality holds.
        ASSERT_TRUE(authoring::readProjectBinary(bytes, variant, compiled, d)) << d.text();
        // Three empty sections of one count byte come first; the empty event section's u16 count last.
        const std::vector<uint8_t> section(bytes.begin() + 3, bytes.end() - 2);
        LoadedWorlds w(section);
        ASSERT_TRUE(w.readWhole()) << w.cursor.error;
        ASSERT_EQ(w.count, static_cast<int32_t>(compiled.worlds.size()));
        for (int32_t i = 0; i < w.count; ++i) {
            const authoring::WorldRecord& src = compiled.worlds[static_cast<size_t>(i)];
            const World& got = w.worlds[i];
            SCOPED_TRACE(std::string(variantName(variant)) + " world " + std::to_string(i));
            EXPECT_EQ(got.id, src.id);
            EXPECT_EQ(got.clipCount, src.clipCount);
            for (const authoring::LightRecord& l : src.lights) {
                const WorldLight& g = got.lights[l.slot];
                EXPECT_EQ(g.enabled, 1);
                for (int k = 0; k < 3; ++k) {
                    // Colour bytes are divided by 255, as in the light test. Attenuation is
                    // checked only for positional lights, because directional records carry none.
                    EXPECT_EQ(g.ambient[k], l.ambient[static_cast<size_t>(k)] / 255.0f);
                    EXPECT_EQ(g.diffuse[k], l.diffuse[static_cast<size_t>(k)] / 255.0f);
                    EXPECT_EQ(g.spotDirection[k], l.direction[static_cast<size_t>(k)]);
                    if (l.position[3] != 0) {
                        EXPECT_EQ(g.attenuation[k], l.attenuation[static_cast<size_t>(k)]);
                    }
                }
                for (int k = 0; k < 4; ++k) EXPECT_EQ(g.position[k], l.position[static_cast<size_t>(k)]);
                EXPECT_EQ(g.spotCutoff, l.cutoff);
                EXPECT_EQ(g.spotExponent, l.exponent);
            }
            // An ASSERT inside the lambda returns only from the lambda, so a key-count mismatch
            // skips that curve's keys without ending the test. The mode is compared only when
            // there are keys.
            auto sameCurve = [](const Curve& g, const authoring::CurveRecord& c, const std::string& what) {
                ASSERT_EQ(g.keyCount, static_cast<int32_t>(c.times.size())) << what;
                if (g.keyCount) {
                    EXPECT_EQ(g.mode, c.mode) << what;
                }
                for (int32_t k = 0; k < g.keyCount; ++k) {
                    EXPECT_EQ(g.keys[k].time, c.times[static_cast<size_t>(k)]) << what;
                    EXPECT_EQ(g.keys[k].value, c.values[static_cast<size_t>(k)]) << what;
                }
            };
            ASSERT_EQ(got.cameraCount, static_cast<int32_t>(src.cameras.size()));
            for (int32_t k = 0; k < got.cameraCount; ++k) {
                EXPECT_EQ(got.cameras[k].id, src.cameras[static_cast<size_t>(k)].id);
                for (int c = 0; c < kCameraCurveCount; ++c)
                    sameCurve(got.cameras[k].curves[c], src.cameras[static_cast<size_t>(k)].curves[static_cast<size_t>(c)],
                              "camera curve " + std::to_string(c));
            }
            ASSERT_EQ(got.objectCount, static_cast<int32_t>(src.objects.size()));
            for (int32_t k = 0; k < got.objectCount; ++k) {
                const authoring::ObjectRecord& so = src.objects[static_cast<size_t>(k)];
                const WorldObject& o = got.objects[k];
                SCOPED_TRACE("object " + std::to_string(k));
                EXPECT_EQ(o.id, so.id);
                EXPECT_EQ(o.parent, so.parent);
                EXPECT_EQ(o.kind, so.kind);
                EXPECT_EQ(o.targetId, so.targetId);
                EXPECT_EQ(o.textured, (so.flags & OBJ_FLAG_TEXTURE) ? 1 : 0);
                const float position[3] = {o.position.x, o.position.y, o.position.z};
                const float scale[3] = {o.scale.x, o.scale.y, o.scale.z};
                for (int c = 0; c < 3; ++c) {
                    // An unflagged position reads 0 and an unflagged scale reads 1; the bit for
                    // axis c is the x bit shifted left by c.
                    EXPECT_EQ(position[c], (so.flags & (OBJ_FLAG_POSITION_X << c)) ? so.position[static_cast<size_t>(c)] : 0.0f);
                    EXPECT_EQ(scale[c], (so.flags & (OBJ_FLAG_SCALE_X << c)) ? so.scale[static_cast<size_t>(c)] : 1.0f);
                }
                if (so.flags & OBJ_FLAG_ROTATION) {
                    EXPECT_EQ(o.rotation.w, so.rotation[0]);
                    EXPECT_EQ(o.rotation.x, so.rotation[1]);
                    EXPECT_EQ(o.rotation.y, so.rotation[2]);
                    EXPECT_EQ(o.rotation.z, so.rotation[3]);
                }
                if (objectIsEmitter(so.kind)) {
                    const ParticleSystem& s = *o.particleSystem;
                    EXPECT_EQ(s.lifeBase, so.life);
                    EXPECT_EQ(s.lifeSpread, so.lifeSpread);
                    EXPECT_EQ(s.emitRate, so.emitRate);
                    EXPECT_EQ(s.particleCount, so.particleCount);
                    EXPECT_EQ(s.startColour[3], so.startColour[3] / 255.0f);
                    // endColour[4] is the spread byte.
                    EXPECT_EQ(s.endColourSpread, so.endColour[4] / 255.0f);
                    EXPECT_EQ(s.emitterParamA, so.particleReals[EMITTER_PARAM_A]);
                    EXPECT_EQ(s.emitterParamB, so.particleReals[EMITTER_PARAM_B]);
                    EXPECT_EQ(s.particleSize, so.particleReals[EMITTER_PARTICLE_SIZE]);
                    EXPECT_EQ(s.emitterParamC, so.particleReals[EMITTER_PARAM_C]);
                    EXPECT_EQ(s.spinRange, so.particleReals[EMITTER_SPIN_RANGE]);
                    EXPECT_EQ(s.fadeDistance, so.particleReals[EMITTER_FADE_DISTANCE]);
                    // The authoring library's names for the parameters mean what the engine's do.
                    EXPECT_EQ(emitterTurnPerTick(s), authoring::emitterTurnPerTick(so));
                    // Inner radius is not compared for box emitters.
                    if (so.kind != OBJ_EMITTER_BOX) {
                        EXPECT_EQ(emitterInnerRadius(s), authoring::emitterInnerRadius(so));
                    }
                    EXPECT_EQ(s.drawTrails, (so.flags & OBJ_FLAG_TRAILS) ? 1 : 0);
                    // Trail length is the four-bit field plus one.
                    EXPECT_EQ(s.trailLength, static_cast<int32_t>((so.flags >> OBJ_FLAG_TRAIL_LENGTH_SHIFT) & 15) + 1);
                } else if (objectIsEffector(so.kind)) {
                    const ParticleSystem& s = *o.particleSystem;
                    EXPECT_EQ(s.emitterParamA, so.particleReals[EMITTER_PARAM_A]);
                    EXPECT_EQ(s.emitterParamB, so.particleReals[EMITTER_PARAM_B]);
                    if (so.kind == OBJ_EFFECTOR_FORCE) {
                        EXPECT_EQ(forceStrength(s), authoring::forceStrength(so));
                        EXPECT_EQ(forceIsUniform(s), authoring::forceIsUniform(so));
                    } else {
                        EXPECT_EQ(deflectorBounce(s), authoring::deflectorBounce(so));
                    }
                } else {
                    // Kinds that are neither emitters nor effectors have no particle system.
                    EXPECT_EQ(o.particleSystem, nullptr);
                }
                // The clip count and every curve of every clip must agree.
                ASSERT_EQ(o.clipCount, static_cast<int32_t>(so.clips.size()));
                for (int32_t c = 0; c < o.clipCount; ++c)
                    for (int curve = 0; curve < kClipCurveCount; ++curve)
                        sameCurve(o.clips[c].curves[curve], so.clips[static_cast<size_t>(c)].curves[static_cast<size_t>(curve)],
                                  "clip " + std::to_string(c) + " curve " + std::to_string(curve));
            }
        }
    }
}

}  // namespace
