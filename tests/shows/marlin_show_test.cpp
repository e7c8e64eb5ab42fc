// marlin's embedded data against the figures its program is built around: the end time, its own
// loading screen, a main timeline that marlin's engine can play and that draws a scene on every
// centisecond of the show, 25 texture programs that build at the size table's sizes, and a main
// project that puts every part of marlin's engine to use.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "authoring/authoring.h"
#include "format/model_format.h"
#include "format/variant.h"
#include "format/world_format.h"
#include "project/embedded.h"
#include "project/stream.h"
#include "shows.h"
#include "shows/embedded_project.h"
#include "texgen/texture.h"

namespace {

constexpr uint8_t kRenderWorld = 7;
constexpr uint8_t kLastMarlinEventType = 8;
// The show's last centisecond, which must match the end time marlinShow reports; the scene check
// below sizes its table from it.
constexpr int kEndTime = 23650;

// The main project's texture sizes by quality (Low, Medium, High), one row per texture program.
constexpr int32_t kSizes[25][3] = {
    {64, 256, 512},  {128, 256, 512}, {256, 256, 512}, {128, 256, 512}, {64, 64, 64},    {128, 256, 512},
    {128, 128, 128}, {128, 256, 512}, {256, 256, 256}, {256, 512, 512}, {128, 256, 512}, {128, 128, 256},
    {64, 128, 256},  {128, 256, 512}, {256, 256, 512}, {256, 256, 512}, {128, 256, 512}, {128, 256, 512},
    {128, 128, 256}, {128, 256, 512}, {32, 32, 64},    {128, 256, 512}, {128, 256, 512}, {64, 128, 256},
    {256, 256, 512},
};

// Reading and checker failures are recorded as non-fatal expectations, so the project comes back
// even when they fail, and each test guards its own indexing with assertions.
authoring::Project readEmbedded(const uint8_t* bytes, uint32_t length) {
    return readEmbeddedProject(bytes, length, Variant::Marlin);
}

TEST(MarlinShow, EndTimeAndItsOwnLoadingScreen) {
    EXPECT_EQ(marlinShow.showEndTime, kEndTime);
    EXPECT_EQ(marlinShow.creditsText, nullptr);
    const EmbeddedData data = locateEmbeddedData(*marlinShow.embedded);
    const authoring::Project loading = readEmbedded(data.loadingStream, data.loadingLength);
    // The loading screen plays show time trunc(progress x 1000): a scene drawn from 0 to 1000.
    ASSERT_FALSE(loading.events.empty());
    // Set only by an event of type kRenderWorld spanning exactly 0 to 1000; other loading events
    // may exist if they end by 1000.
    bool drawsAll = false;
    for (const authoring::EventRecord& e : loading.events) {
        EXPECT_LE(e.end, 1000);
        drawsAll |= e.type == kRenderWorld && e.start == 0 && e.end == 1000;
    }
    EXPECT_TRUE(drawsAll);
    EXPECT_FALSE(loading.textures.empty()) << "the loading screen draws with textures of its own";
}

TEST(MarlinShow, MainTimelinePlaysOnMarlinsEngineWithASceneOnEveryCentisecond) {
    const EmbeddedData data = locateEmbeddedData(*marlinShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);
    ASSERT_FALSE(main.events.empty());
    // One flag per centisecond from 0 through kEndTime inclusive, hence kEndTime + 1 entries.
    std::vector<bool> drawn(kEndTime + 1, false);
    for (size_t i = 0; i < main.events.size(); ++i) {
        const authoring::EventRecord& e = main.events[i];
        // The player draws in stored order and never sorts, so the layers are stored ascending.
        if (i > 0) {
            EXPECT_LE(main.events[i - 1].layer, e.layer) << "event " << i;
        }
        // Types above kLastMarlinEventType fail here; the last test also requires that every type
        // from 0 through 8 appears.
        EXPECT_LE(e.type, kLastMarlinEventType) << "event " << i;
        EXPECT_LE(e.end, kEndTime) << "event " << i;
        // Spans are inclusive at both ends.
        if (e.type == kRenderWorld) {
            // The t <= kEndTime bound keeps the index inside the table even for an event already
            // failing the check above: an end of 23700 stops marking at 23650.
            for (int t = e.start; t <= e.end && t <= kEndTime; ++t) drawn[static_cast<size_t>(t)] = true;
        }
    }
    std::vector<int> gaps;
    for (int t = 0; t <= kEndTime; ++t)
        if (!drawn[static_cast<size_t>(t)]) gaps.push_back(t);
    // The streamed message is evaluated only when the expectation fails, that is when gaps holds
    // at least one entry, so gaps.front() is never read on an empty vector.
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " centiseconds without a scene, the first at " << gaps.front();
}

TEST(MarlinShow, TwentyFiveTextureProgramsBuildAtTheTablesSizesAtLowAndHigh) {
    ASSERT_NE(marlinShow.textureSizes, nullptr);
    ASSERT_EQ(marlinShow.textureSizes->count, 25);
    for (int i = 0; i < 25; ++i)
        for (int q = 0; q < 3; ++q) EXPECT_EQ(marlinShow.textureSizes->sizes[i][q], kSizes[i][q]) << i << ", " << q;

    const EmbeddedData data = locateEmbeddedData(*marlinShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);
    // One texture program per size-table row, so the ids checked below can index kSizes.
    ASSERT_EQ(main.textures.size(), 25u);

    // The variant is held for the whole build, and the workspace is prepared before any build and
    // released only after both passes.
    ScopedVariant marlin(Variant::Marlin);
    prepareTextureWorkspace();
    TextureBuildSettings settings;
    settings.sizeTable = marlinShow.textureSizes;
    // Only qualities 0 and 2 are built; the medium column is checked against the table above but
    // never built.
    for (int quality : {0, 2}) {
        settings.quality = quality;
        // A new cursor per pass, so each build reads the main stream from its start.
        StreamCursor cursor(data.mainStream, data.mainLength);
        TextureHandle* head = nullptr;
        ASSERT_TRUE(buildTextures(cursor, settings, head)) << cursor.error;
        std::vector<bool> built(25, false);
        for (const TextureHandle* h = head; h; h = h->next) {
            // The assertions stop the test before an id outside 0 to 24 could index built or
            // kSizes.
            ASSERT_GE(h->id, 0);
            ASSERT_LT(h->id, 25);
            built[static_cast<size_t>(h->id)] = true;
            EXPECT_EQ(h->size, kSizes[h->id][quality]) << "program " << h->id << " at quality " << quality;
        }
        // Each program must yield at least one handle in the list; a program whose id never
        // appears fails here.
        for (int i = 0; i < 25; ++i) EXPECT_TRUE(built[static_cast<size_t>(i)]) << "program " << i << " finishes nothing";
        // Each pass releases its own list before the next builds another.
        releaseTextures(head);
    }
    releaseTextureWorkspace();
}

TEST(MarlinShow, MainProjectPutsEveryPartOfMarlinsEngineToUse) {
    const EmbeddedData data = locateEmbeddedData(*marlinShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);

    // Each set gathers the values that appear and is compared with a complete expected set at the
    // end, so a missing value and an extra one both fail.
    std::set<int> opcodes, shapes, objectKinds, curveModes, eventTypes;
    for (const authoring::TextureProgram& t : main.textures)
        for (const authoring::TextureOp& op : t.ops) opcodes.insert(op.opcode);
    // A texture deform in marlin always reads selection 0; one that selects (mode 1 or 2) needs
    // the rules it applies to exist there.
    int deforms = 0, selectingDeforms = 0;
    for (const authoring::ModelProgram& m : main.models)
        for (const authoring::MeshRecord& r : m.records) {
            // Deforms are kept out of the shape set, which must then hold exactly the six mesh
            // kinds.
            if (r.kind != MOD_TEXTURE_DEFORM) {
                shapes.insert(r.kind);
                continue;
            }
            ++deforms;
            if (r.selectMode != 0) {
                ++selectingDeforms;
                // Asserted before selections[0] is read; lastRule must then index a rule that
                // selection holds.
                ASSERT_FALSE(main.selections.empty()) << r.where;
                EXPECT_LT(r.lastRule, main.selections[0].rules.size()) << r.where;
            }
        }
    bool parented = false;
    for (const authoring::WorldRecord& w : main.worlds) {
        for (const authoring::CameraRecord& c : w.cameras)
            for (const authoring::CurveRecord& curve : c.curves)
                if (!curve.times.empty()) curveModes.insert(curve.mode);
        for (const authoring::ObjectRecord& o : w.objects) {
            objectKinds.insert(o.kind);
            // True once any object has a parent index of zero or more.
            parented |= o.parent >= 0;
            for (const authoring::ClipRecord& clip : o.clips)
                for (const authoring::CurveRecord& curve : clip.curves)
                    if (!curve.times.empty()) curveModes.insert(curve.mode);
        }
    }
    for (const authoring::EventRecord& e : main.events) eventTypes.insert(e.type);

    std::set<int> allOpcodes;
    // Opcodes 0 through 30 inclusive: 31 values, each of which must appear in some texture
    // program.
    for (int op = 0; op <= 30; ++op) allOpcodes.insert(op);
    EXPECT_EQ(opcodes, allOpcodes);
    EXPECT_EQ(shapes, (std::set<int>{MESH_CUBE, MESH_SPHERE, MESH_CYLINDER, MESH_CONE, MESH_GRID, MESH_RING}));
    EXPECT_GT(deforms, 0);
    EXPECT_GT(selectingDeforms, 0);
    EXPECT_EQ(objectKinds, (std::set<int>{OBJ_NODE, OBJ_MODEL, OBJ_EMITTER_BALL, OBJ_EMITTER_BOX, OBJ_EMITTER_RING,
                                        OBJ_EFFECTOR_PLANE, OBJ_EFFECTOR_SPHERE, OBJ_EFFECTOR_FORCE}));
    EXPECT_TRUE(parented);
    EXPECT_EQ(curveModes, (std::set<int>{CURVE_STEP, CURVE_LINEAR, CURVE_HERMITE}));
    EXPECT_EQ(eventTypes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
