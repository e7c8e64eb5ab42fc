// The gate's resource limits: each row builds a project or a song that asks for exactly the most
// a limit allows, or one more, and checks the checker's verdict on that limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/limits.h"
#include "format/model_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"

namespace {

using authoring::Diagnostics;
using authoring::Project;
using authoring::Song;

// The limit messages all end "...; the most is N" (or "the most for one ... is N").
std::string limitMessages(const Diagnostics& d) {
    // Keeps only the diagnostics whose message contains "the most", each as "where: message" on
    // its own line, so a diagnostic of any other kind neither satisfies a row's expected text nor
    // makes an in-limit row fail.
    std::string out;
    for (const authoring::Diagnostic& x : d.list)
        if (x.message.find("the most") != std::string::npos) out += x.where + ": " + x.message + "\n";
    return out;
}

// The parameters are raw bytes in operator order: {0, 0, 33} for directional_blur yields "asks for
// 33 samples", so its third byte is the sample count.
authoring::TextureOp textureOp(uint8_t opcode, std::vector<uint8_t> params) {
    authoring::TextureOp op;
    op.opcode = opcode;
    op.params = std::move(params);
    op.where = "op";
    return op;
}

// A texture program of `count` inversions (no parameters) at 32 << exponent.
authoring::TextureProgram inversions(int exponent, int count) {
    // The size is 32 << exponent: exponent 4 gives 512 and exponent 3 gives 256. An operator
    // counts by its area against 512x512, so 256 operators at 256 count as 256 / 4 = 64 (at the
    // limit) and 260 count as 65.0 (one past).
    authoring::TextureProgram t;
    t.name = "t";
    t.sizeExponent = static_cast<uint8_t>(exponent);
    for (int k = 0; k < count; ++k) t.ops.push_back(textureOp(OP_INVERT, {}));
    return t;
}

// At 512 a single operator uses 1 of the 64-operator budget, so only that operator's own limit can
// trip.
authoring::TextureProgram oneOp(uint8_t opcode, std::vector<uint8_t> params) {
    authoring::TextureProgram t;
    t.name = "t";
    t.sizeExponent = 4;
    t.ops.push_back(textureOp(opcode, std::move(params)));
    return t;
}

// The id is what a modifier's targetId and a loft's parameters refer to, so each shape in a model
// gets its own id.
authoring::MeshRecord shape(uint8_t kind, uint16_t id, std::vector<uint8_t> params) {
    authoring::MeshRecord r;
    r.kind = kind;
    r.id = id;
    r.shapeParams = std::move(params);
    r.where = "shape";
    return r;
}

// The repeat is narrowed to a byte, so repeats must stay below 256. The rows use at most 17.
authoring::MeshRecord modifier(uint8_t kind, uint16_t target, int repeat) {
    authoring::MeshRecord r;
    r.kind = kind;
    r.targetId = target;
    r.repeat = static_cast<uint8_t>(repeat);
    r.where = "modifier";
    return r;
}

// Every model is named "m", which is why the expected messages begin "model 'm'".
authoring::ModelProgram model(std::vector<authoring::MeshRecord> records) {
    authoring::ModelProgram m;
    m.name = "m";
    m.records = std::move(records);
    return m;
}

// The count is held in 16 bits, so 8193 survives the cast and reaches the per-emitter check
// intact.
authoring::ObjectRecord emitter(int particles) {
    authoring::ObjectRecord o;
    o.name = "e";
    o.kind = OBJ_EMITTER_BALL;
    o.particleCount = static_cast<uint16_t>(particles);
    o.where = "emitter";
    return o;
}

// A world of id 2 with two emitters of 8,192 particles, and events of the given types naming the
// world `worldId`.
void eventsOnAWorld(Project& p, uint8_t worldId, std::vector<uint8_t> types) {
    // Two emitters of 8,192 give the world 16,384 particles. Each world event visits all of them:
    // four events visit 65,536 (the most), and five visit 81,920.
    p.worlds.push_back({});
    p.worlds[0].id = 2;
    p.worlds[0].objects = {emitter(8192), emitter(8192)};
    for (uint8_t type : types) {
        authoring::EventRecord e;
        e.type = type;
        e.end = 100;
        // Only the first parameter byte is set; it names the world. With a worldId that matches no
        // world (9 in one row), the events count no particles.
        e.params.assign(16, 0);
        e.params[0] = worldId;
        p.events.push_back(e);
    }
}

// Each row builds one project from scratch and states which limit message, if any, the checker
// must give.
struct ProjectRow {
    const char* what;
    std::function<void(Project&)> build;
    const char* expected;  // "" when the project stays within every limit
};

// Each row's expected text is looked for as a substring of the limit messages, so a shortened form
// such as "the textures ask for 65.0 operators" still matches; an empty expected text demands that
// no limit message appears at all.
TEST(GateLimits, ProjectsAreRefusedJustPastEachLimit) {
    const std::vector<ProjectRow> rows = {
        {"64 operators at 512", [](Project& p) { p.textures.push_back(inversions(4, 64)); }, ""},
        {"65 operators at 512", [](Project& p) { p.textures.push_back(inversions(4, 65)); },
         "the textures ask for 65.0 operators at 512x512 (an operator on a smaller texture counts by its area); the most is 64"},
        {"256 operators at 256 count as 64 at 512", [](Project& p) { p.textures.push_back(inversions(3, 256 - 1)), p.textures.push_back(inversions(3, 1)); }, ""},
        {"260 operators at 256", [](Project& p) { p.textures.push_back(inversions(3, 255)), p.textures.push_back(inversions(3, 5)); },
         "the textures ask for 65.0 operators"},
        {"directional blur 32 samples", [](Project& p) { p.textures.push_back(oneOp(OP_DIRECTIONAL_BLUR, {0, 0, 32})); }, ""},
        {"directional blur 33 samples", [](Project& p) { p.textures.push_back(oneOp(OP_DIRECTIONAL_BLUR, {0, 0, 33})); },
         "texture 't': directional_blur asks for 33 samples; the most is 32"},
        {"crystallize 33 pairs", [](Project& p) { p.textures.push_back(oneOp(OP_CRYSTALLIZE, {33, 0})); }, "crystallize asks for 33 point pairs; the most is 32"},
        {"cells 64 points", [](Project& p) { p.textures.push_back(oneOp(OP_CELLS, {64, 1, 0})); }, ""},
        {"cells 65 points", [](Project& p) { p.textures.push_back(oneOp(OP_CELLS, {65, 1, 0})); }, "cells asks for 65 points; the most is 64"},
        {"cross blur 17 passes", [](Project& p) { p.textures.push_back(oneOp(OP_CROSS_BLUR, {17, 1})); }, "cross_blur asks for 17 passes; the most is 16"},
        // A sphere of 255 rings and segments: at most 2 x 255 x 255 = 130,050 faces; once
        // subdivided, four times as many.
        {"the largest sphere", [](Project& p) { p.models.push_back(model({shape(MESH_SPHERE, 1, {255, 255})})); }, ""},
        {"the largest sphere subdivided",
         [](Project& p) { p.models.push_back(model({shape(MESH_SPHERE, 1, {255, 255}), modifier(MOD_SUBDIVIDE_SMOOTH, 1, 1)})); },
         "model 'm': subdivide_smooth makes up to 520200 faces; the most for one mesh is 262144"},
        // A cube has 24 faces: four subdivisions make 6,144.
        {"a cube subdivided 4 times in two records",
         [](Project& p) { p.models.push_back(model({shape(MESH_CUBE, 1, {}), modifier(MOD_SUBDIVIDE_LINEAR, 1, 3), modifier(MOD_SUBDIVIDE_SMOOTH, 1, 1)})); }, ""},
        {"a cube subdivided 5 times in two records",
         [](Project& p) { p.models.push_back(model({shape(MESH_CUBE, 1, {}), modifier(MOD_SUBDIVIDE_LINEAR, 1, 3), modifier(MOD_SUBDIVIDE_SMOOTH, 1, 2)})); },
         "model 'm': subdivide_smooth subdivides its target 5 times in all; the most is 4"},
        {"a grid relaxed 16 times", [](Project& p) { p.models.push_back(model({shape(MESH_GRID, 1, {8, 8}), modifier(MOD_RELAX, 1, 16)})); }, ""},
        {"a grid relaxed 17 times", [](Project& p) { p.models.push_back(model({shape(MESH_GRID, 1, {8, 8}), modifier(MOD_RELAX, 1, 17)})); },
         "model 'm': relax asks for 17 passes; the most is 16"},
        // A loft's faces come from its path's and section's vertices: two lines of 255 points
        // have 257 vertices each, 2 x 257 x 257 = 132,098 faces; along a 40 x 40 grid (1,681 vertices)
        // 2 x 257 x 1,681 = 864,034.
        {"a loft of two long lines",
         [](Project& p) { p.models.push_back(model({shape(MESH_LINE, 1, {255}), shape(MESH_LINE, 2, {255}), shape(MESH_LOFT, 3, {1, 0, 2, 0})})); }, ""},
        {"a loft of a long line along a large grid",
         [](Project& p) { p.models.push_back(model({shape(MESH_LINE, 1, {255}), shape(MESH_GRID, 2, {40, 40}), shape(MESH_LOFT, 3, {1, 0, 2, 0})})); },
         "model 'm': loft makes up to 864034 faces"},
        // Eight of the largest spheres make 1,040,400 faces, nine 1,170,450.
        {"eight of the largest spheres",
         [](Project& p) { for (int k = 0; k < 8; ++k) p.models.push_back(model({shape(MESH_SPHERE, 1, {255, 255})})); }, ""},
        {"nine of the largest spheres",
         [](Project& p) { for (int k = 0; k < 9; ++k) p.models.push_back(model({shape(MESH_SPHERE, 1, {255, 255})})); },
         "model 'm': sphere brings the project's meshes to 1170450 faces; the most is 1048576"},
        {"two emitters of 8192 particles", [](Project& p) { p.worlds.push_back({}), p.worlds[0].objects = {emitter(8192), emitter(8192)}; }, ""},
        {"an emitter of 8193 particles", [](Project& p) { p.worlds.push_back({}), p.worlds[0].objects = {emitter(8193)}; },
         "emitter 'e' asks for 8193 particles; the most for one emitter is 8192"},
        {"three emitters of 6000 particles in two worlds",
         [](Project& p) { p.worlds.resize(2), p.worlds[0].objects = {emitter(6000), emitter(6000)}, p.worlds[1].objects = {emitter(6000)}; },
         "emitter 'e' brings the project's particles to 18000; the most is 16384"},
        // WorldUpdate and RenderWorld visit every particle of their world each frame: four events
        // on a world of 16,384 particles visit 65,536.
        {"four world events on 16,384 particles",
         [](Project& p) { eventsOnAWorld(p, 2, {2, 7, 2, 7}); }, ""},
        {"five world events on 16,384 particles",
         [](Project& p) { eventsOnAWorld(p, 2, {2, 7, 2, 7, 7}); },
         "the events that update or render worlds visit 81920 particles a frame (each event every particle of its world); the most is 65536"},
        {"events on another world visit nothing", [](Project& p) { eventsOnAWorld(p, 9, {2, 7, 2, 7, 7}); }, ""},
        {"4096 events", [](Project& p) { p.events.resize(4096, authoring::EventRecord{"e", 0, 1, 0, 0, {}, {}, {}}); }, ""},
        {"4097 events", [](Project& p) { p.events.resize(4097, authoring::EventRecord{"e", 0, 1, 0, 0, {}, {}, {}}); },
         "the project has 4097 events; the most is 4096"},
    };
    // Every row starts from an empty Kestrel project, so the rows never accumulate textures,
    // models or particles from one another.
    for (const ProjectRow& row : rows) {
        Project p;
        p.variant = Variant::Kestrel;
        row.build(p);
        Diagnostics d;
        // The return value is ignored. Only the limit messages in d decide the row.
        authoring::checkProject(p, d);
        const std::string found = limitMessages(d);
        if (std::string(row.expected).empty()) EXPECT_EQ(found, "") << row.what;
        else EXPECT_NE(found.find(row.expected), std::string::npos) << row.what << ": got\n" << found;
    }
}

TEST(GateLimits, SongsAreRefusedJustPastEachLimit) {
    // The song rows start from the Kestrel fixture song and change one size at a time, so any
    // limit message comes from that change alone.
    Song base;
    {
        authoring::Source source;
        Diagnostics d;
        // FIXTURE_DIR is a compile-time string prefix. The file must parse, or no row could be
        // judged.
        ASSERT_TRUE(authoring::readSourceFile(FIXTURE_DIR "/authoring/song_kestrel.yaml", source, d)) << d.text();
        base = source.song;
    }
    struct Row {
        const char* what;
        std::function<void(Song&)> build;
        const char* expected;
    };
    // Grows the song by copying its last unit, then trims to n. This needs the fixture to have at
    // least one unit, since back() on an empty vector is undefined.
    auto units = [](Song& s, size_t n) {
        while (s.units.size() < n) s.units.push_back(s.units.back());
        s.units.resize(n);
    };
    // Keeps the last unit's column count, derived as data size / rows (0 when there are no rows),
    // and refills data to columns x n bytes. For example, 4 columns at 16,384 rows gives 65,536
    // bytes. The count is held in 16 bits, so 16385 still fits.
    auto rows = [](Song& s, int n) {
        authoring::SongUnit& u = s.units.back();
        const size_t columns = u.rows ? u.data.size() / u.rows : 0;
        u.rows = static_cast<uint16_t>(n);
        u.data.assign(columns * static_cast<size_t>(n), 0xFF);
    };
    // The 16384-row case also sets the length to 16384, so that case stays within the length limit
    // as well. The last row raises only the length, which tests that limit apart from the unit
    // sizes.
    const std::vector<Row> table = {
        {"the fixture", [](Song&) {}, ""},
        {"64 units", [&](Song& s) { units(s, 64); }, ""},
        {"65 units", [&](Song& s) { units(s, 65); }, "the song has 65 units; the most is 64"},
        {"16384 rows", [&](Song& s) { rows(s, 16384), s.length = 16384; }, ""},
        {"16385 rows", [&](Song& s) { rows(s, 16385); }, "has 16385 rows; the most is 16384"},
        {"a length of 16385 rows", [](Song& s) { s.length = 16385; }, "the song's length is 16385 rows; the most is 16384"},
    };
    // Each row works on a fresh copy of base, so one row's units or rows never reach the next.
    for (const Row& row : table) {
        Song s = base;
        row.build(s);
        Diagnostics d;
        authoring::checkSong(s, d);
        const std::string found = limitMessages(d);
        // An in-limit row must produce no limit message at all; a past-limit row must contain its
        // expected text.
        if (std::string(row.expected).empty()) EXPECT_EQ(found, "") << row.what;
        else EXPECT_NE(found.find(row.expected), std::string::npos) << row.what << ": got\n" << found;
    }
}

// The gate is what showtool runs on a file: a stream that asks for too much is refused there,
// with the limit's message, before any engine reader sees it.
TEST(GateLimits, TheGateRefusesAStreamPastALimit) {
    // A project built in memory and written out with the writer, so the stream is well formed and
    // differs from a passing one only in the sample count.
    Project p;
    p.variant = Variant::Kestrel;
    // 200 samples fits in one parameter byte but is far past the most, 32.
    p.textures.push_back(oneOp(OP_DIRECTIONAL_BLUR, {0, 0, 200}));
    const std::vector<uint8_t> bytes = authoring::writeProjectBinary(p);
    Diagnostics d;
    // checkBinary returns true because it could read the stream; the limit refusal is carried by
    // d.failed(). This is why a stream counts as accepted only when both hold.
    ASSERT_TRUE(authoring::checkBinary(bytes, authoring::SourceKind::Project, Variant::Kestrel, d));
    EXPECT_TRUE(d.failed());
    EXPECT_NE(d.text().find("directional_blur asks for 200 samples; the most is 32"), std::string::npos) << d.text();
}

}  // namespace
