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

// The event names no to or from rectangle, yet both carry left 0, right 799, top 74, bottom 524,
// so the compiler fills in that rectangle itself. A 2-byte real is the upper half of the float's
// bits, stored low byte first: 1.0 is 0x3F800000, so 0x3F80 is written as 0x80, 0x3F. The world
// '#3' and camera '#1' become ids 3 and 1.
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
    // The whole stream is compared, so a byte too many or too few anywhere fails the test, not
    // just a wrong value.
    EXPECT_EQ(bytes, expected);
}

// Reals are rounded to the nearest value that fits the width. 100.3 is 0x42C8999A. At 2 bytes the
// dropped half 0x999A is at least 0x8000, so it rounds up to 0x42C9, which is 100.5, far enough
// off to warn. At 3 bytes the dropped byte 0x9A rounds 0x42C899 up to 0x42C89A.
TEST(AuthoringFormat, RealsPackToTheStreamWidthAndWarnWhenThatIsNoticeable) {
    // bytes is the stream width the real is packed to, angle says whether a degree suffix is
    // allowed, bits is the expected float pattern, and warns says whether a warning is expected.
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
        // Bit patterns are compared rather than floats, because -0 compares equal to 0 as a float
        // and its sign would go unchecked.
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, k.bits) << k.text;
        EXPECT_EQ(!warning.empty(), k.warns) << k.text << ": " << warning;
        // What the decompiler writes reads back to the same bits without a warning.
        float back;
        // The text is read back with angle false, so formatReal must write plain radians with no
        // degree suffix.
        std::string again = formatReal(f, k.bytes);
        warning.clear();
        ASSERT_TRUE(parseRealText(again, k.bytes, false, back, error, &warning)) << again;
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0) << again;
        EXPECT_TRUE(warning.empty()) << again;
    }
    float f;
    std::string error, warning;
    // With angle false the same "90deg" that passed above is refused, and the whole message is
    // checked.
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
    // Pulls the 4-bit source factor and the 3-bit destination factor out of a flags word, at
    // whichever shifts the record type uses.
    auto blendOf = [](uint32_t flags, int srcShift, int dstShift) {
        return std::pair<uint32_t, uint32_t>{(flags >> srcShift) & 15u, (flags >> dstShift) & 7u};
    };
    // The records of the first model are its meshes in source order: plain, dark, glow.
    const auto& meshes = source.project.models[0].records;
    using Pair = std::pair<uint32_t, uint32_t>;
    // The mesh written without a blend gets source 1 and destination 0, the [one, zero] pair, not
    // the [zero, zero] of dark.
    EXPECT_EQ(blendOf(meshes[0].flags, kBlendSourceShift, kBlendDestShift), Pair(1, 0));  // one, zero
    EXPECT_EQ(blendOf(meshes[1].flags, kBlendSourceShift, kBlendDestShift), Pair(0, 0));
    // In these fields src_alpha is encoded as 6 and one as 1.
    EXPECT_EQ(blendOf(meshes[2].flags, kBlendSourceShift, kBlendDestShift), Pair(6, 1));  // src_alpha, one
    const auto& objects = source.project.worlds[0].objects;
    EXPECT_EQ(blendOf(objects[0].flags, OBJ_FLAG_BLEND_SRC_SHIFT, OBJ_FLAG_BLEND_DST_SHIFT), Pair(1, 0));
    // Only the emitter gets the default pair; the node keeps both fields at 0.
    EXPECT_EQ(blendOf(objects[1].flags, OBJ_FLAG_BLEND_SRC_SHIFT, OBJ_FLAG_BLEND_DST_SHIFT), Pair(0, 0));  // not an emitter

    // The binary is written from the parsed project directly, without a check pass, and must still
    // survive the round trip.
    const std::vector<uint8_t> bytes = writeProjectBinary(source.project);
    expectRoundTrip(bytes, SourceKind::Project, Variant::Kestrel, "blend");
    std::string decompiled;
    ASSERT_TRUE(decompileBinary(bytes, SourceKind::Project, Variant::Kestrel, decompiled, d));
    EXPECT_EQ(decompiled.find("blend: [one, zero]"), std::string::npos) << decompiled;
    EXPECT_NE(decompiled.find("blend: [zero, zero]"), std::string::npos) << decompiled;
    EXPECT_NE(decompiled.find("blend: [src_alpha, one]"), std::string::npos) << decompiled;
}

TEST(AuthoringErrors, MalformedSourcesReportTheirFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        // A syntax error gives its column too: the end of the text, and the second colon.
        {"events:\n  - [type: NoOp\n", "show.yaml:3:1: end of sequence flow not found"},
        {"events: a: b\n", "show.yaml:1:10: illegal map value"},
    };
    // firstError skips warnings, so each case must produce this error as its first real one, with
    // file, line and column.
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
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
    // A failed compile leaves the output empty rather than partly written.
    EXPECT_TRUE(bytes.empty());
    ASSERT_FALSE(d.list.empty());
    // The error names the included file and its line, not main.yaml or the include line.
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
    // The song flag picks the reader, and only the first diagnostic's place and message are
    // compared.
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
        // Every proper prefix, from empty up to one byte short, must be refused with a diagnostic,
        // not read past its end.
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
            // Each copy changes a single byte, so any failure points at the one offset that was
            // hit.
            std::vector<uint8_t> bad = bytes;
            bad[i] = 0xFF;
            Diagnostics d;
            std::string text;
            // A change can still decode, for example where the byte is a free value. The text it
            // gives must then read back without error.
            if (decompileBinary(bad, kind, Variant::Kestrel, text, d)) {
                Source s;
                ASSERT_TRUE(readSourceText(text, "corrupt", s, d)) << name << " byte " << i << "\n" << d.text();
            }
        }
    }
}

// The compiled sections read by the engine's own readers.
struct Sections {
    // bytes is the full project stream, and the four counts are the offsets at which each later
    // section begins in it.
    std::vector<uint8_t> bytes;
    size_t selections = 0, models = 0, worlds = 0, events = 0;  // section offsets
};

// Each offset is found by writing the project with that section and all later ones emptied. An
// empty section still writes its count: one byte for selections, models and worlds, two for
// events. So the stream ends 5, 4, 3 or 2 bytes past the wanted offset. For example, a 9-byte
// texture section with the rest cleared writes 14 bytes, putting selections at 9.
Sections sectionsOf(const Project& p) {
    Sections s;
    s.bytes = writeProjectBinary(p);
    // Works on a copy so that the caller's project is left untouched.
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
        // Held for the whole iteration, so that it is in place before any engine reader runs on
        // this fixture's bytes.
        ScopedVariant scoped(v);
        Diagnostics d;
        Source src;
        ASSERT_TRUE(readSourceFile(fixture(name), src, d)) << d.text();
        Sections s = sectionsOf(src.project);

        // One cursor runs through textures, selections and models, and each reader must stop
        // exactly at the next section's offset.
        StreamCursor c(s.bytes.data(), s.bytes.size());
        ASSERT_TRUE(validateTextureSection(c, TextureBuildSettings{})) << name << ": " << c.error;
        EXPECT_EQ(c.offset(), s.selections) << name;

        // loadSelections fills this pointer, and it is released only after validateModelSection,
        // which checks model references against selectionCount.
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

        // Events are read through their own cursor starting at the events offset, which skips the
        // worlds section.
        StreamCursor e(s.bytes.data() + s.events, s.bytes.size() - s.events);
        ShowProject project;
        int32_t count = loadEventSection(e, nullptr, 0, project);
        ASSERT_FALSE(e.failed()) << e.error;
        // The event reader must use up the rest of the stream, which ends with the events section.
        EXPECT_EQ(e.remaining(), 0u);
        ASSERT_EQ(count, static_cast<int32_t>(src.project.events.size()));
        for (int32_t i = 0; i < count; ++i) {
            const EventRecord& mine = src.project.events[static_cast<size_t>(i)];
            const TimelineEvent& theirs = project.events[i];
            EXPECT_EQ(theirs.start, mine.start);
            EXPECT_EQ(theirs.end, mine.end);
            EXPECT_EQ(theirs.type, mine.type);
            EXPECT_EQ(theirs.layer, mine.layer);
            EXPECT_EQ(theirs.toRect.left, mine.toRect[0]);
            EXPECT_EQ(theirs.toRect.top, mine.toRect[1]);
            EXPECT_EQ(theirs.fromRect.right, mine.fromRect[2]);
            EXPECT_EQ(theirs.fromRect.bottom, mine.fromRect[3]);
            // Types 2 and 7, WorldUpdate and RenderWorld, are turned into a WorldEventParams
            // record whose camera and clip fields are compared. Type 8 is skipped, and any other
            // type's parameters are compared byte for byte with the compiled ones.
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

}  // namespace

namespace {

TEST(AuthoringShows, TheProgramsCarryTheirCompiledSources) {
    for (const char* name : {"kestrel", "marlin"}) {
        const ShowProfile* show = findShow(name);
        ASSERT_NE(show, nullptr);
        std::vector<uint8_t> image;
        uint32_t mainOffset = 0, loadingOffset = 0;
        Diagnostics d;
        ShowDescription description;
        // The show is compiled from its directory under shows/, and the description gives back
        // what show.yaml declares.
        ASSERT_TRUE(compileShow(std::string(FIXTURE_DIR) + "/../../shows/" + name, image, mainOffset, loadingOffset, d,
                                &description))
            << d.text();
        const std::vector<std::array<int32_t, 3>>& sizes = description.textureSizes;
        // A show directory read by showtool stands for the program: the same end and credits.
        EXPECT_EQ(description.endTime, show->showEndTime) << name;
        // A show profile with no credits text must compile to empty credits.
        EXPECT_EQ(description.credits, show->creditsText ? show->creditsText : "") << name;
        // marlin carries its per-quality texture sizes from show.yaml; kestrel has none.
        if (show->textureSizes) {
            // One row per texture, each holding a size for the three qualities.
            ASSERT_EQ(static_cast<int32_t>(sizes.size()), show->textureSizes->count) << name;
            for (size_t r = 0; r < sizes.size(); ++r)
                for (int q = 0; q < 3; ++q) EXPECT_EQ(sizes[r][static_cast<size_t>(q)], show->textureSizes->sizes[r][q]);
        } else {
            EXPECT_TRUE(sizes.empty()) << name;
        }
        const EmbeddedLayout& layout = *show->embedded;
        // The compiled image must equal the embedded one byte for byte, with the same main and
        // loading offsets.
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
    // The directory is removed first so that files from an earlier run cannot affect this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The show's sources with the files its main project includes; every case writes show.yaml.
    fs::copy(marlin, dir, fs::copy_options::recursive);
    Source main;
    Diagnostics rd;
    ASSERT_TRUE(readSourceFile((dir / "main.yaml").string(), main, rd)) << rd.text();
    // The number of texture programs in main.yaml sets how many rows a valid table needs.
    const size_t programs = main.project.textures.size();

    // show.yaml: the header lines 1-4, "textureSizes:" on line 5, the first row on line 6, then
    // enough valid rows for every texture program.
    auto showYaml = [&](const char* variant, const char* firstRow, size_t rows) {
        std::string y = std::string("variant: ") + variant + "\nsong: song.yaml\nmain: main.yaml\nloading: loading.yaml\n" +
                        "textureSizes:\n  - " + firstRow + "\n";
        for (size_t r = 1; r < rows; ++r) y += "  - [64, 64, 64]\n";
        return y;
    };
    // At least one row is always written, because the first row is the one under test.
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
        ShowDescription show;
        bool ok = compileShow(dir.string(), image, mainOffset, loadingOffset, d, &show);
        const std::vector<std::array<int32_t, 3>>& sizes = show.textureSizes;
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
        // rfind with start 0 only tests whether the line begins with the marker.
        if (line.rfind("<!-- sample: ", 0) == 0) {
            // 13 is the length of "<!-- sample: ", so the file name runs from there up to " -->".
            file = line.substr(13, line.find(" -->") - 13);
        } else if (!file.empty() && line == "```yaml") {
            out.open(dir / file);
            inBlock = true;
            ++files;
        } else if (inBlock && line == "```") {
            out.close();
            inBlock = false;
            // The name is cleared so that the next yaml block needs a marker of its own.
            file.clear();
        } else if (inBlock) {
            out << line << "\n";
        }
    }
    ASSERT_EQ(files, 5);
    std::vector<uint8_t> image;
    uint32_t mainOffset = 0, loadingOffset = 0;
    Diagnostics d;
    ShowDescription show;
    ASSERT_TRUE(compileShow(dir.string(), image, mainOffset, loadingOffset, d, &show)) << d.text();
    // The sample must compile without a single diagnostic, warnings included.
    EXPECT_TRUE(d.list.empty()) << d.text();
    // Without an endTime the show ends with its last event (the credits', 2000 to 3000).
    EXPECT_EQ(show.endTime, 3000);
    // The layout is built from the image just compiled, not from an embedded one, so the same
    // splitting as for the programs is exercised.
    EmbeddedLayout layout{image.data(), static_cast<uint32_t>(image.size()), mainOffset, loadingOffset};
    EmbeddedData data = locateEmbeddedData(layout);
    expectRoundTrip({data.song, data.song + data.songLength}, SourceKind::Song, Variant::Kestrel, "sample song");
    expectRoundTrip({data.mainStream, data.mainStream + data.mainLength}, SourceKind::Project, Variant::Kestrel, "sample main");
    expectRoundTrip({data.loadingStream, data.loadingStream + data.loadingLength}, SourceKind::Project, Variant::Kestrel, "sample loading");
}

}  // namespace
