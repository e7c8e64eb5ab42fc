// The authoring format: round trips, bytes worked out by hand, located errors for bad sources and
// binaries, and agreement with the engine's own section readers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/authoring.h"
#include "authoring/text_common.h"
#include "authoring_test_support.h"
#include "format/model_format.h"
#include "format/variant.h"
#include "format/world_format.h"
#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "meshgen/selection.h"
#include "load/project.h"
#include "synth/song.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"
#include "project/embedded.h"
#include "shows.h"

namespace {

namespace fs = std::filesystem;
using namespace authoring;
using namespace authoring_test;

TEST(AuthoringRoundTrip, EveryFixtureCompilesBackToTheSameBytes) {
    for (const char* name : {"every_record_kestrel.yaml", "every_record_marlin.yaml", "song_kestrel.yaml", "song_marlin.yaml"}) {
        SourceKind kind;
        std::vector<uint8_t> bytes = compileOrFail(fixture(name), kind);
        ASSERT_FALSE(bytes.empty()) << name;
        expectRoundTrip(bytes, kind, variantOf(name), name);
    }
}

TEST(AuthoringFormat, TextureOperatorsAndEventsGiveTheBytesWorkedOutByHand) {
    // A 64 texture (exponent 1): glow on layer 2 merged into r, g, b with CombineAdd (flags 0x17),
    // finished with sub-id 0 and the keep flag; then empty sections; one RenderWorld event.
    std::vector<uint8_t> bytes = compileText(R"(
textures:
  - name: a
    size: 64
    program: |
      glow 2 rgb add radius=100
      finish 2 keep
events:
  - {type: RenderWorld, start: 10, end: 20, world: '#3', camera: '#1', clip: 2, camera_time: [1, -1], clip_time: [0.5, 0]}
)");
    std::vector<uint8_t> expected = {
        0x01, 0x01, 0x02, 0x00,                     // one texture: exponent 1, two operators, id 0
        0x00, 0x02, 0x17, 100,                      // glow
        0x1E, 0x02, 0x0F, 0x00, 0x01,               // finish: sub-id 0, keep
        0x00, 0x00, 0x00,                           // selections, models, worlds
        0x01, 0x00,                                 // one event
        0x0A, 0x00, 0x14, 0x00, 0x00, 0x07,         // start 10, end 20, layer 0, type 7
        0x00, 0x00, 0x1F, 0x03, 0x4A, 0x00, 0x0C, 0x02,  // to: left 0, right 799, top 74, bottom 524
        0x00, 0x00, 0x1F, 0x03, 0x4A, 0x00, 0x0C, 0x02,  // from
        0x03, 0x01, 0x02,                           // world id 3, camera 1, clip 2
        0x80, 0x3F, 0x80, 0xBF, 0x00, 0x3F, 0x00, 0x00,  // 1.0, -1.0, 0.5, 0.0 as 2-byte reals
    };
    EXPECT_EQ(bytes, expected);
}

TEST(AuthoringFormat, PatternsExpandIntoColumnMajorRowTracks) {
    // Two units: the master (type 0) and a ToneSynth whose 11 columns of 4 rows are stored column
    // by column; unwritten parameter cells are FF (keep), the note column holds C-4 = 0x41, off =
    // FF, an empty cell 0 and D#5 = 0x54.
    std::vector<uint8_t> bytes = compileText(R"(
song:
  tempo: 130
  speed: 5
  units:
    - {name: lead, type: ToneSynth, set: {wave1: saw}}
  patterns:
    tune: |
      C-4
      off
      ---
      D#5
  sequence:
    - {lead: tune}
)");
    std::vector<uint8_t> expected = {'T', 'Q', 'X', 0, 130, 5, 4, 0, 0, 0, 2, 0, 3, 1, 0, 0,
                                     4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 2, 0xFF, 0xFF, 0xFF};
    for (int c = 1; c < 10; ++c) expected.insert(expected.end(), 4, 0xFF);
    expected.insert(expected.end(), {0x41, 0xFF, 0x00, 0x54});
    EXPECT_EQ(bytes, expected);
}

TEST(AuthoringFormat, ColumnSpecsRampRepeatAndPlaceCells) {
    Diagnostics d;
    Source s = readText(R"(
song:
  tempo: 120
  speed: 4
  rows: 8
  master:
    volume: ramp 0 70 rows 0-7
    speed: repeat 3 5
  units:
    - name: low
      type: Filter
      columns:
        mode: lowpass
        cutoff: "@2 10 . 30*2; ramp 100 40 rows 6-7"
)", d);
    ASSERT_FALSE(d.failed()) << d.text();
    const SongUnit& master = s.song.units[0];
    EXPECT_EQ(std::vector<uint8_t>(master.data.begin(), master.data.begin() + 8), (std::vector<uint8_t>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(std::vector<uint8_t>(master.data.begin() + 8, master.data.end()), (std::vector<uint8_t>{3, 5, 3, 5, 3, 5, 3, 5}));
    const SongUnit& low = s.song.units[1];
    ASSERT_EQ(low.rows, 8);
    EXPECT_EQ(std::vector<uint8_t>(low.data.begin() + 8, low.data.begin() + 16),
              (std::vector<uint8_t>{0xFF, 0xFF, 10, 0xFF, 30, 30, 100, 40}));
}

TEST(AuthoringFormat, RealsPackToTheStreamWidthAndWarnWhenThatIsNoticeable) {
    struct Case {
        const char* text;
        int bytes;
        bool angle;
        uint32_t bits;
        bool warns;
    } cases[] = {
        {"1", 2, false, 0x3F800000, false},
        {"-0", 2, false, 0x80000000, false},
        {"1.3", 2, false, 0x3FA60000, false},     // 1.296875: within half of the last digit written
        {"100.3", 2, false, 0x42C90000, true},    // rounds to 100.5
        {"100.3", 3, false, 0x42C89A00, false},
        {"90deg", 2, true, 0x3FC90000, false},    // 1.5707964 -> 1.5703125
        {"bits:7FC00001", 2, false, 0x7FC00000, false},
    };
    for (const Case& k : cases) {
        float f;
        std::string error, warning;
        ASSERT_TRUE(parseRealText(k.text, k.bytes, k.angle, f, error, &warning)) << k.text << ": " << error;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, k.bits) << k.text;
        EXPECT_EQ(!warning.empty(), k.warns) << k.text << ": " << warning;
        // What the decompiler writes reads back to the same bits without a warning.
        float back;
        std::string again = formatReal(f, k.bytes);
        warning.clear();
        ASSERT_TRUE(parseRealText(again, k.bytes, false, back, error, &warning)) << again;
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0) << again;
        EXPECT_TRUE(warning.empty()) << again;
    }
    float f;
    std::string error, warning;
    EXPECT_FALSE(parseRealText("90deg", 2, false, f, error, &warning));
    EXPECT_EQ(error, "'90deg': degrees are only accepted where the format wants an angle in radians");
}

// A mesh or emitter written without a blend is drawn opaque ([one, zero]), not black; the
// decompiler leaves that pair out and writes every other one, [zero, zero] included.
TEST(AuthoringFormat, AnUnwrittenBlendIsOpaqueAndRoundTrips) {
    const std::string text =
        "variant: kestrel\n"
        "models:\n"
        "  - name: m\n"
        "    meshes:\n"
        "      - {name: plain, kind: cube}\n"
        "      - {name: dark, kind: cube, blend: [zero, zero]}\n"
        "      - {name: glow, kind: cube, blend: [src_alpha, one]}\n"
        "worlds:\n"
        "  - name: w\n"
        "    objects:\n"
        "      - {name: sparks, kind: emitter_box}\n"
        "      - {name: hub, kind: node}\n";
    Diagnostics d;
    Source source;
    ASSERT_TRUE(readSourceText(text, "blend.yaml", source, d)) << d.text();
    auto blendOf = [](uint32_t flags, int srcShift, int dstShift) {
        return std::pair<uint32_t, uint32_t>{(flags >> srcShift) & 15u, (flags >> dstShift) & 7u};
    };
    const auto& meshes = source.project.models[0].records;
    using Pair = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(blendOf(meshes[0].flags, kBlendSourceShift, kBlendDestShift), Pair(1, 0));  // one, zero
    EXPECT_EQ(blendOf(meshes[1].flags, kBlendSourceShift, kBlendDestShift), Pair(0, 0));
    EXPECT_EQ(blendOf(meshes[2].flags, kBlendSourceShift, kBlendDestShift), Pair(6, 1));  // src_alpha, one
    const auto& objects = source.project.worlds[0].objects;
    EXPECT_EQ(blendOf(objects[0].flags, OBJ_FLAG_BLEND_SRC_SHIFT, OBJ_FLAG_BLEND_DST_SHIFT), Pair(1, 0));
    EXPECT_EQ(blendOf(objects[1].flags, OBJ_FLAG_BLEND_SRC_SHIFT, OBJ_FLAG_BLEND_DST_SHIFT), Pair(0, 0));  // not an emitter

    const std::vector<uint8_t> bytes = writeProjectBinary(source.project);
    expectRoundTrip(bytes, SourceKind::Project, Variant::Kestrel, "blend");
    std::string decompiled;
    ASSERT_TRUE(decompileBinary(bytes, SourceKind::Project, Variant::Kestrel, decompiled, d));
    EXPECT_EQ(decompiled.find("blend: [one, zero]"), std::string::npos) << decompiled;
    EXPECT_NE(decompiled.find("blend: [zero, zero]"), std::string::npos) << decompiled;
    EXPECT_NE(decompiled.find("blend: [src_alpha, one]"), std::string::npos) << decompiled;
}

TEST(AuthoringErrors, MalformedSourcesReportTheirFileAndLine) {
    const std::string tex = "textures:\n  - name: stone\n    program: |\n      noise 0\n      finish 0 keep\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"textures:\n  - name: a\n    program: |\n      glo 0\n", "show.yaml:4: unknown texture operator 'glo'"},
        {"textures:\n  - name: a\n    program: |\n      glow 9\n", "show.yaml:4: glow: target layer 9 is not 0-7"},
        {"textures:\n  - name: a\n    program: |\n      glow 0 size=3\n",
         "show.yaml:4: 'glow' has no parameter 'size' (parameters: radius)"},
        {"textures:\n  - name: a\n    size: 100\n", "show.yaml:3: texture size must be 32, 64, 128, 256 or 512, not 100"},
        {tex + "  - name: b\n    program: |\n      finish 1 name=stone\n",
         "show.yaml:8: duplicate texture name 'stone' (first at show.yaml:5)"},
        {"variant: marlin\ntextures:\n  - program: |\n      corner_gradient 0\n",
         "show.yaml:4: texture operator 'corner_gradient' does not exist in marlin"},
        {"models:\n  - meshes:\n      - {name: g, kind: group, members: [b]}\n      - {name: b, kind: cube}\n",
         "show.yaml:3: group member 'b' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {name: t, kind: loft, path: a, section: a}\n      - {name: a, kind: line, points: 2}\n",
         "show.yaml:3: loft path 'a' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {kind: relax, target: a}\n      - {name: a, kind: cube}\n",
         "show.yaml:3: modifier target 'a' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {name: a, kind: sphere, rings: 300, segments: 4}\n",
         "show.yaml:3: rings must be a whole number from 0 to 255, not '300'"},
        {"models:\n  - meshes:\n      - {name: a, kind: sphere, rings: 2, segments: 4}\n", "show.yaml:3: sphere: rings must be at least 3"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, texture: wood}\n", "show.yaml:3: unknown texture 'wood'"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, colour: red}\n",
         "show.yaml:3: colour must be a colour written #rrggbbaa, not 'red' (quote it: a bare # starts a comment)"},
        {tex + "models:\n  - meshes:\n      - {name: a, kind: cube}\n      - {kind: texture_deform, target: a, texture: stone, type: scale, values: [1, 1]}\n",
         "show.yaml:9: this deform type takes 3 values, not 2"},
        {"textures:\n  - name: s\n    program: |\n      finish 0\nmodels:\n  - meshes:\n      - {name: a, kind: cube}\n      - {kind: texture_deform, target: a, texture: s, type: scale, values: [1, 1, 1]}\n",
         "show.yaml:8: texture_deform: texture must keep its pixels (finish ... keep) for a texture deform to read it"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, spin: 3}\n", "show.yaml:3: unknown field 'spin' in this mesh record (fields: name, kind, id, matrix, position, scale, rotate, wireframe, flip_normals, flip_u, flip_v, swap_uv, depth_pass, blend, texture, env_map, shading, repeat_u, repeat_v, offset_u, offset_v, colour, cull, flags_extra)"},
        {"events:\n  - [type: NoOp\n", "show.yaml:3: end of sequence flow not found"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: Filter}]\n  routes: [a -> b]\n", "show.yaml:5: unknown unit 'b'"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: ToneSynth}]\n  patterns:\n    p: |\n      C-4\n      H-4\n  sequence: [{a: p}]\n",
         "show.yaml:8: 'H-4' is not a note like C-4 or D#5, off, . or a byte"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: d, type: DrumSynth}]\n  patterns:\n    p: |\n      1 2\n  sequence: [{d: p}]\n",
         "show.yaml:7: a row of unit 'd' has 3 cells (kick snare hat), not 2"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: e, type: Echo, set: {delay_left: 0, delay_right: 3}}]\n",
         "show.yaml:4: unit 'e': delay_left 0 at row 0 is not an echo delay (1-255)"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: f, type: Filter}, {name: g, type: Filter}]\n  render: [f, f]\n",
         "show.yaml:5: unit 'f' is rendered twice (the render order lists each unit once)"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: t, type: ToneSynth, set: {wave1: 7}}]\n",
         "show.yaml:4: unit 't': wave1 7 at row 0 is not a waveform (0-5)"},
        {"variant: marlin\nsong:\n  tempo: 100\n  speed: 4\n  units: [{name: q, type: Equalizer}]\n",
         "show.yaml:5: unit type Equalizer does not exist in marlin"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: f, type: Filter, columns: {cutoff: '1 2 3'}}]\n  rows: 2\n",
         "show.yaml:4: column 'cutoff' writes 3 rows but the track has 2"},
    };
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

// A pattern's bad cell is met once for every time the order list plays the pattern; it is one
// problem, reported once.
TEST(AuthoringErrors, AProblemMetAgainAtTheSamePlaceIsReportedOnce) {
    Diagnostics d;
    readText("song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: ToneSynth}]\n  patterns:\n    p: |\n      H-4\n"
             "  sequence: [{a: p}, {a: p}, {a: p}]\n",
             d);
    EXPECT_EQ(d.text(), "show.yaml:7: 'H-4' is not a note like C-4 or D#5, off, . or a byte\n");
}

TEST(AuthoringErrors, IncludesAreReadRelativeToTheirFileAndErrorsNameThatFile) {
    fs::path dir = fs::path(testing::TempDir()) / "authoring_include";
    fs::create_directories(dir / "parts");
    std::ofstream(dir / "main.yaml") << "# the show\ninclude: [parts/tex.yaml]\nmodels:\n  - meshes: [{name: a, kind: cube, texture: wood}]\n";
    std::ofstream(dir / "parts" / "tex.yaml") << "textures:\n  - name: wood\n    program: |\n      noise 0\n      finish 0\n      blur 0\n";
    Diagnostics d;
    std::vector<uint8_t> bytes;
    SourceKind kind;
    EXPECT_FALSE(compileSource((dir / "main.yaml").string(), bytes, kind, d));
    EXPECT_TRUE(bytes.empty());
    ASSERT_FALSE(d.list.empty());
    EXPECT_EQ(d.list[0].where, (dir / "parts" / "tex.yaml").string() + ":6");
    EXPECT_EQ(d.list[0].message, "unknown texture operator 'blur'");
}

TEST(AuthoringErrors, MalformedBinariesNameTheSectionAndByte) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool song;
        const char* error;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 7}, false, "events section, byte 6: 1 trailing byte after the end of the stream"},
        {{1, 0}, false, "textures section, byte 2: the stream ends early (needs 1 more byte, has 0)"},
        {{1, 0, 1, 0, 32, 0, 0}, false, "textures section, byte 4: texture operator 32 does not exist in kestrel (operators 0-31); the rest of the stream cannot be read"},
        {{1, 0, 1, 0, 5, 0, 15, 1, 2, 3, 4, 5, 6, 'a'}, false, "textures section, byte 13: the text of a text operator has no terminating zero"},
        {{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
         "events section, byte 6: event type 11 does not exist in kestrel (types 0-10); the rest of the stream cannot be read"},
        {{'T', 'Q', 'X', 0, 130, 5, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0xFF, 0xFF, 9}, true,
         "song units section, byte 18: 1 trailing byte after the end of the module"},
        {{'T', 'Q', 'X', 0, 130, 5, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0}, true,
         "song units section, byte 16: the stream ends early (needs 6 more bytes, has 0)"},
    };
    for (const Case& k : cases) {
        Diagnostics d;
        bool ok;
        if (k.song) {
            Song s;
            ok = readSongBinary(k.bytes, Variant::Kestrel, s, d);
        } else {
            Project p;
            ok = readProjectBinary(k.bytes, Variant::Kestrel, p, d);
        }
        EXPECT_FALSE(ok) << k.error;
        ASSERT_FALSE(d.list.empty()) << k.error;
        EXPECT_EQ(d.list[0].where + ": " + d.list[0].message, k.error);
    }
}

TEST(AuthoringErrors, TruncatedOrCorruptedBinariesNeverCrash) {
    for (const char* name : {"every_record_kestrel.yaml", "song_kestrel.yaml"}) {
        SourceKind kind;
        std::vector<uint8_t> bytes = compileOrFail(fixture(name), kind);
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
            Diagnostics d;
            std::string text;
            EXPECT_FALSE(decompileBinary(cut, kind, Variant::Kestrel, text, d)) << name << " cut at " << n;
            EXPECT_TRUE(d.failed());
        }
        // Bytes set to FF one at a time (every third, to keep the test quick): reading, checking
        // and (when that passes) decompiling and reading the text again must stay within bounds.
        for (size_t i = 0; i < bytes.size(); i += 3) {
            std::vector<uint8_t> bad = bytes;
            bad[i] = 0xFF;
            Diagnostics d;
            std::string text;
            if (decompileBinary(bad, kind, Variant::Kestrel, text, d)) {
                Source s;
                ASSERT_TRUE(readSourceText(text, "corrupt", s, d)) << name << " byte " << i << "\n" << d.text();
            }
        }
    }
}

// The compiled sections read by the engine's own readers.
struct Sections {
    std::vector<uint8_t> bytes;
    size_t selections = 0, models = 0, worlds = 0, events = 0;  // section offsets
};

Sections sectionsOf(const Project& p) {
    Sections s;
    s.bytes = writeProjectBinary(p);
    Project q = p;
    q.selections.clear(), q.models.clear(), q.worlds.clear(), q.events.clear();
    s.selections = writeProjectBinary(q).size() - 5;
    q.selections = p.selections;
    s.models = writeProjectBinary(q).size() - 4;
    q.models = p.models;
    s.worlds = writeProjectBinary(q).size() - 3;
    q.worlds = p.worlds;
    s.events = writeProjectBinary(q).size() - 2;
    return s;
}

TEST(AuthoringEngine, TextureModelAndEventSectionsReadAsCompiled) {
    for (const char* name : {"every_record_kestrel.yaml", "every_record_marlin.yaml"}) {
        Variant v = variantOf(name);
        ScopedVariant scoped(v);
        Diagnostics d;
        Source src;
        ASSERT_TRUE(readSourceFile(fixture(name), src, d)) << d.text();
        Sections s = sectionsOf(src.project);

        StreamCursor c(s.bytes.data(), s.bytes.size());
        ASSERT_TRUE(validateTextureSection(c, -1)) << name << ": " << c.error;
        EXPECT_EQ(c.offset(), s.selections) << name;

        PolygonSelection* selections = nullptr;
        int32_t selectionCount = loadSelections(c, selections);
        ASSERT_FALSE(c.failed()) << c.error;
        ASSERT_EQ(selectionCount, static_cast<int32_t>(src.project.selections.size()));
        for (int32_t i = 0; i < selectionCount; ++i) {
            const Selection& mine = src.project.selections[static_cast<size_t>(i)];
            ASSERT_EQ(selections[i].ruleCount, static_cast<int32_t>(mine.rules.size()));
            for (size_t r = 0; r < mine.rules.size(); ++r) {
                EXPECT_EQ(selections[i].rules[r].ruleKind, mine.rules[r].kind);
                EXPECT_EQ(selections[i].rules[r].combine, mine.rules[r].combine);
                EXPECT_EQ(selections[i].rules[r].argA, mine.rules[r].a);
                EXPECT_EQ(selections[i].rules[r].argB, mine.rules[r].b);
                EXPECT_EQ(selections[i].rules[r].argC, mine.rules[r].c);
            }
        }
        EXPECT_EQ(c.offset(), s.models);
        ASSERT_TRUE(validateModelSection(c, selectionCount)) << name << ": " << c.error;
        EXPECT_EQ(c.offset(), s.worlds) << name;
        releaseSelections(selections, selectionCount);

        StreamCursor e(s.bytes.data() + s.events, s.bytes.size() - s.events);
        ShowProject project;
        int32_t count = loadEventSection(e, nullptr, 0, project);
        ASSERT_FALSE(e.failed()) << e.error;
        EXPECT_EQ(e.remaining(), 0u);
        ASSERT_EQ(count, static_cast<int32_t>(src.project.events.size()));
        for (int32_t i = 0; i < count; ++i) {
            const Event& mine = src.project.events[static_cast<size_t>(i)];
            const TimelineEvent& theirs = project.events[i];
            EXPECT_EQ(theirs.start, mine.start);
            EXPECT_EQ(theirs.end, mine.end);
            EXPECT_EQ(theirs.type, mine.type);
            EXPECT_EQ(theirs.layer, mine.layer);
            EXPECT_EQ(theirs.toRect.left, mine.toRect[0]);
            EXPECT_EQ(theirs.toRect.top, mine.toRect[1]);
            EXPECT_EQ(theirs.fromRect.right, mine.fromRect[2]);
            EXPECT_EQ(theirs.fromRect.bottom, mine.fromRect[3]);
            if (mine.type == 2 || mine.type == 7) {
                const auto* w = static_cast<const WorldEventParams*>(theirs.params);
                EXPECT_EQ(w->cameraIndex, mine.params[1]);
                EXPECT_EQ(w->clipIndex, mine.params[2]);
            } else if (!mine.params.empty() && mine.type != 8) {
                EXPECT_EQ(std::memcmp(theirs.params, mine.params.data(), mine.params.size()), 0) << name << " event " << i;
            }
        }
    }
}

TEST(AuthoringEngine, SongModulesLoadAsCompiled) {
    for (const char* name : {"song_kestrel.yaml", "song_marlin.yaml"}) {
        Variant v = variantOf(name);
        ScopedVariant scoped(v);
        Diagnostics d;
        Source src;
        ASSERT_TRUE(readSourceFile(fixture(name), src, d)) << d.text();
        std::vector<uint8_t> bytes = writeSongBinary(src.song);
        std::string error;
        ASSERT_TRUE(validateSong(bytes.data(), bytes.size(), v, error)) << name << ": " << error;
        loadSong(bytes.data());
        EXPECT_EQ(songState.tempo, src.song.tempo);
        EXPECT_EQ(songState.rowSpeed, src.song.rowSpeed);
        EXPECT_EQ(songState.songLength, src.song.length);
        EXPECT_EQ(songState.routeCount, static_cast<int32_t>(src.song.routes.size()));
        ASSERT_EQ(songState.unitCount, static_cast<int32_t>(src.song.units.size()));
        EXPECT_EQ(songState.trackRows, src.song.units[0].rows);
        for (size_t i = 1; i < src.song.units.size(); ++i) {
            const SongUnit& mine = src.song.units[i];
            const SynthUnit* unit = songState.units[i].get();
            ASSERT_NE(unit, nullptr) << name << " unit " << i;
            ASSERT_EQ(unit->rowCount, mine.rows);
            size_t columns = mine.data.size() / std::max<size_t>(mine.rows, 1);
            for (size_t r = 0; r < mine.rows; ++r)
                for (size_t col = 0; col < columns; ++col)
                    ASSERT_EQ(unit->rows[r * columns + col], mine.data[col * mine.rows + r]) << name << " unit " << i;
        }
        releaseSong();
    }
}

}  // namespace

namespace {

TEST(AuthoringShows, TheProgramsCarryTheirCompiledSources) {
    for (const char* name : {"kestrel", "marlin"}) {
        const ShowProfile* show = findShow(name);
        ASSERT_NE(show, nullptr);
        std::vector<uint8_t> image;
        uint32_t mainOffset = 0, loadingOffset = 0;
        Diagnostics d;
        std::vector<std::array<int32_t, 3>> sizes;
        ASSERT_TRUE(compileShow(std::string(FIXTURE_DIR) + "/../../shows/" + name, image, mainOffset, loadingOffset, d,
                                &sizes))
            << d.text();
        // marlin carries its per-quality texture sizes from show.yaml; kestrel has none.
        if (show->textureSizes) {
            ASSERT_EQ(static_cast<int32_t>(sizes.size()), show->textureSizes->count) << name;
            for (size_t r = 0; r < sizes.size(); ++r)
                for (int q = 0; q < 3; ++q) EXPECT_EQ(sizes[r][static_cast<size_t>(q)], show->textureSizes->sizes[r][q]);
        } else {
            EXPECT_TRUE(sizes.empty()) << name;
        }
        const EmbeddedLayout& layout = *show->embedded;
        ASSERT_EQ(image.size(), layout.imageSize) << name;
        EXPECT_EQ(std::memcmp(image.data(), layout.image, image.size()), 0) << name;
        EXPECT_EQ(mainOffset, layout.mainOffset);
        EXPECT_EQ(loadingOffset, layout.loadingOffset);
        // Each blob decompiles and compiles back to itself.
        EmbeddedData data = locateEmbeddedData(layout);
        expectRoundTrip({data.song, data.song + data.songLength}, SourceKind::Song, show->variant, name);
        expectRoundTrip({data.mainStream, data.mainStream + data.mainLength}, SourceKind::Project, show->variant, name);
        expectRoundTrip({data.loadingStream, data.loadingStream + data.loadingLength}, SourceKind::Project, show->variant, name);
    }
}

TEST(AuthoringShows, TextureSizeTablesAreCheckedWithTheirLines) {
    const fs::path marlin = fs::path(FIXTURE_DIR) / "../../shows/marlin";
    fs::path dir = fs::path(testing::TempDir()) / "authoring_sizes";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The show's sources with the files its main project includes; every case writes show.yaml.
    fs::copy(marlin, dir, fs::copy_options::recursive);
    Source main;
    Diagnostics rd;
    ASSERT_TRUE(readSourceFile((dir / "main.yaml").string(), main, rd)) << rd.text();
    const size_t programs = main.project.textures.size();

    // show.yaml: the header lines 1-4, "textureSizes:" on line 5, the first row on line 6, then
    // enough valid rows for every texture program.
    auto showYaml = [&](const char* variant, const char* firstRow, size_t rows) {
        std::string y = std::string("variant: ") + variant + "\nsong: song.yaml\nmain: main.yaml\nloading: loading.yaml\n" +
                        "textureSizes:\n  - " + firstRow + "\n";
        for (size_t r = 1; r < rows; ++r) y += "  - [64, 64, 64]\n";
        return y;
    };
    const size_t enough = std::max<size_t>(programs, 1);
    struct Case {
        std::string yaml;
        std::string error;  // empty: compiles
    } cases[] = {
        {showYaml("marlin", "[32, 64, 512]", enough), ""},
        {showYaml("kestrel", "[32, 64, 512]", enough), "show.yaml:6: textureSizes is for marlin"},
        {showYaml("marlin", "[32, 100, 512]", enough), "show.yaml:6: a texture size is 32, 64, 128, 256 or 512"},
        {showYaml("marlin", "[32, 1024, 512]", enough), "show.yaml:6: texture size"},
        {showYaml("marlin", "[32, 64]", enough), "show.yaml:6: a textureSizes row is [low, medium, high]"},
    };
    for (const Case& k : cases) {
        std::ofstream(dir / "show.yaml") << k.yaml;
        std::vector<uint8_t> image;
        uint32_t mainOffset = 0, loadingOffset = 0;
        Diagnostics d;
        std::vector<std::array<int32_t, 3>> sizes;
        bool ok = compileShow(dir.string(), image, mainOffset, loadingOffset, d, &sizes);
        if (k.error.empty()) {
            ASSERT_TRUE(ok) << d.text();
            ASSERT_EQ(sizes.size(), enough);
            EXPECT_EQ(sizes[0][0], 32);
            EXPECT_EQ(sizes[0][2], 512);
        } else {
            EXPECT_FALSE(ok) << k.yaml;
            EXPECT_NE(d.text().find(k.error), std::string::npos) << d.text();
        }
    }
    // Fewer rows than the main project has texture programs.
    ASSERT_GE(programs, 1u) << "marlin's placeholder main project should have texture programs";
    std::ofstream(dir / "show.yaml") << "variant: marlin\nsong: song.yaml\nmain: main.yaml\nloading: loading.yaml\n"
                                        "textureSizes: []\n";
    std::vector<uint8_t> image;
    uint32_t mainOffset = 0, loadingOffset = 0;
    Diagnostics d;
    EXPECT_FALSE(compileShow(dir.string(), image, mainOffset, loadingOffset, d));
    EXPECT_NE(d.text().find("show.yaml:5: textureSizes has 0 rows for " + std::to_string(programs) + " texture programs"),
              std::string::npos)
        << d.text();
}

}  // namespace

namespace {

// The sample show of docs/authoring.md: each block after a "<!-- sample: FILE -->" line.
TEST(AuthoringShows, TheDocumentedSampleShowCompilesAndRoundTrips) {
    std::ifstream doc(std::string(FIXTURE_DIR) + "/../../docs/authoring.md");
    ASSERT_TRUE(doc) << "docs/authoring.md";
    fs::path dir = fs::path(testing::TempDir()) / "authoring_sample";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string line, file;
    std::ofstream out;
    bool inBlock = false;
    int files = 0;
    while (std::getline(doc, line)) {
        if (line.rfind("<!-- sample: ", 0) == 0) {
            file = line.substr(13, line.find(" -->") - 13);
        } else if (!file.empty() && line == "```yaml") {
            out.open(dir / file);
            inBlock = true;
            ++files;
        } else if (inBlock && line == "```") {
            out.close();
            inBlock = false;
            file.clear();
        } else if (inBlock) {
            out << line << "\n";
        }
    }
    ASSERT_EQ(files, 5);
    std::vector<uint8_t> image;
    uint32_t mainOffset = 0, loadingOffset = 0;
    Diagnostics d;
    ASSERT_TRUE(compileShow(dir.string(), image, mainOffset, loadingOffset, d)) << d.text();
    EXPECT_TRUE(d.list.empty()) << d.text();
    EmbeddedLayout layout{image.data(), static_cast<uint32_t>(image.size()), mainOffset, loadingOffset};
    EmbeddedData data = locateEmbeddedData(layout);
    expectRoundTrip({data.song, data.song + data.songLength}, SourceKind::Song, Variant::Kestrel, "sample song");
    expectRoundTrip({data.mainStream, data.mainStream + data.mainLength}, SourceKind::Project, Variant::Kestrel, "sample main");
    expectRoundTrip({data.loadingStream, data.loadingStream + data.loadingLength}, SourceKind::Project, Variant::Kestrel, "sample loading");
}

}  // namespace
