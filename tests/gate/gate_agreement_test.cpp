// The authoring checker judges files that come from outside before the engine loads them, so what
// it accepts the engine must load. This holds the two against each other over the shows' streams
// and modules, the fixtures, and corrupted copies of them (bytes changed at spread positions, the
// data cut short): for every copy the checker accepts, the engine's readers load it to its last
// byte, and a song plays (under the sanitizers, without reading out of bounds).
// gate_play_gltest.cpp plays the accepted streams on GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "load/project.h"
#include "meshgen/mesh.h"
#include "project/embedded.h"
#include "shows.h"
#include "support/compiled_fixtures.h"
#include "support/corrupted_copies.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"
#include "texgen/texture.h"

namespace {

bool checkerAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant variant) {
    authoring::Diagnostics d;
    return authoring::checkBinary(bytes, kind, variant, d) && !d.failed();
}

// Loads the stream as showtool loads a file (sizes from the stream), without GL objects. A load
// leaves its settings in force; the process-wide ones are put back afterwards for the next test.
std::string engineLoads(const std::vector<uint8_t>& bytes, Variant variant) {
    ScopedVariant scoped(variant);
    ProjectLoadSettings settings;
    settings.variant = variant;
    settings.createGlObjects = false;
    ShowProject project;
    StreamCursor c(bytes.data(), bytes.size());
    loadProject(c, settings, project);
    releaseProject(project);
    if (c.failed()) return "byte " + std::to_string(c.errorOffset) + ": " + c.error;
    if (c.remaining() != 0) return std::to_string(c.remaining()) + " bytes left over";
    return "";
}

TEST(Gate, WhatTheCheckerAcceptsInAShowsStreamTheEngineLoads) {
    prepareTextureWorkspace();
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const struct {
            const char* name;
            std::vector<uint8_t> bytes;
        } streams[] = {{"main", {data.mainStream, data.mainStream + data.mainLength}},
                       {"loading", {data.loadingStream, data.loadingStream + data.loadingLength}}};
        for (const auto& stream : streams) {
            int accepted = 0;
            // No one-above or one-below copies here: nearly every one passes the checker and costs
            // a whole show's load, and the shows' values do not sit at the limits as the
            // fixtures' do.
            for (const std::vector<uint8_t>& copy : corruptedCopies(stream.bytes, 24, 0)) {
                if (!checkerAccepts(copy, authoring::SourceKind::Project, show->variant)) continue;
                ++accepted;
                EXPECT_EQ(engineLoads(copy, show->variant), "")
                    << show->name << " " << stream.name << ", a copy of " << copy.size() << " bytes";
            }
            EXPECT_GT(accepted, 0) << show->name << " " << stream.name
                                   << ": no corrupted copy passed the checker, so nothing was compared";
        }
    }
    releaseTextureWorkspace();
}

// Plays the song's first quarter second as the audio thread would (under the sanitizers in the
// checked build: no read out of bounds, no undefined arithmetic).
void playsAStretch(const std::vector<uint8_t>& module, Variant variant) {
    ScopedVariant scoped(variant);
    buildWaveTables();
    buildCurveTables();
    loadSong(module.data());
    std::vector<float> mix(2 * static_cast<size_t>(MAX_BLOCK_FRAMES));
    renderSongChunks(SAMPLE_RATE / 4, mix.data(), [](const float*, int32_t, void*) {}, nullptr);
    releaseSong();
}

TEST(Gate, WhatTheCheckerAcceptsInAShowsSongTheEngineLoadsAndPlays) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const std::vector<uint8_t> module(data.song, data.song + data.songLength);
        int accepted = 0;
        for (const std::vector<uint8_t>& copy : corruptedCopies(module, 40, 8)) {
            if (!checkerAccepts(copy, authoring::SourceKind::Song, show->variant)) continue;
            ++accepted;
            std::string error;
            EXPECT_TRUE(validateSong(copy.data(), copy.size(), show->variant, error))
                << show->name << ", a copy of " << copy.size() << " bytes: " << error;
            if (error.empty()) playsAStretch(copy, show->variant);
        }
        EXPECT_GT(accepted, 0) << show->name;
    }
}

// The fixtures (every record kind of both variants, every texture operator, both variants' songs)
// as they compile, and corrupted copies of them: what the checker accepts, the engine loads to its
// last byte, and a song plays.
TEST(Gate, WhatTheCheckerAcceptsInAFixtureTheEngineLoadsAndPlays) {
    prepareTextureWorkspace();
    const std::vector<CompiledFixture> fixtures = compiledFixtures();
    ASSERT_FALSE(fixtures.empty());
    for (const CompiledFixture& fixture : fixtures) {
        // The fixtures hold flag bytes and values at the ends of their ranges, so one above and
        // one below their bytes meet the checks at the limits: those two at more positions.
        std::vector<std::vector<uint8_t>> copies = corruptedCopies(fixture.bytes, 12, 24);
        copies.push_back(fixture.bytes);
        int accepted = 0;
        for (const std::vector<uint8_t>& copy : copies) {
            if (!checkerAccepts(copy, fixture.kind, fixture.variant)) continue;
            ++accepted;
            const std::string what = fixture.path + ", a copy of " + std::to_string(copy.size()) + " bytes";
            if (fixture.kind == authoring::SourceKind::Project) {
                EXPECT_EQ(engineLoads(copy, fixture.variant), "") << what;
                continue;
            }
            std::string error;
            EXPECT_TRUE(validateSong(copy.data(), copy.size(), fixture.variant, error)) << what << ": " << error;
            if (error.empty()) playsAStretch(copy, fixture.variant);
        }
        EXPECT_GT(accepted, 0) << fixture.path << ": the checker refused even the fixture as it compiles";
    }
    releaseTextureWorkspace();
}

}  // namespace
