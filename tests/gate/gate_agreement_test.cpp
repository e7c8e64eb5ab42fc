// The authoring checker judges files that come from outside before the engine loads them, so what
// it accepts the engine must load. This holds the two against each other over the shows' streams
// and modules and corrupted copies of them (bytes changed at spread positions, the data cut short):
// for every copy the checker accepts, the engine's readers load it to its last byte (under the
// sanitizers, without reading out of bounds).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "load/project.h"
#include "meshgen/mesh.h"
#include "project/embedded.h"
#include "shows.h"
#include "synth/song.h"
#include "texgen/texture.h"

namespace {

// Copies of `bytes`: each byte at `count` spread positions set to three other values, and the
// data cut at `count` spread lengths.
std::vector<std::vector<uint8_t>> corruptedCopies(const std::vector<uint8_t>& bytes, size_t count) {
    std::vector<std::vector<uint8_t>> copies;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = (k * 7919 + 13) % bytes.size();
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[at] ^ 0x41)}) {
            if (value == bytes[at]) continue;
            copies.push_back(bytes);
            copies.back()[at] = value;
        }
        copies.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>((k * 104729 + 7) % bytes.size()));
    }
    return copies;
}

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
    resetTextureGenerator();
    resetMeshGenerator();
    if (c.failed()) return "byte " + std::to_string(c.errorOffset) + ": " + c.error;
    if (c.remaining() != 0) return std::to_string(c.remaining()) + " bytes left over";
    return "";
}

TEST(Gate, WhatTheCheckerAcceptsInAShowsStreamTheEngineLoads) {
    prepareTextureWorkspace();
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const std::vector<uint8_t> stream(data.mainStream, data.mainStream + data.mainLength);
        int accepted = 0;
        for (const std::vector<uint8_t>& copy : corruptedCopies(stream, 24)) {
            if (!checkerAccepts(copy, authoring::SourceKind::Project, show->variant)) continue;
            ++accepted;
            EXPECT_EQ(engineLoads(copy, show->variant), "") << show->name << ", a copy of " << copy.size() << " bytes";
        }
        EXPECT_GT(accepted, 0) << show->name << ": no corrupted copy passed the checker, so nothing was compared";
    }
    releaseTextureWorkspace();
}

TEST(Gate, WhatTheCheckerAcceptsInAShowsSongTheEngineLoads) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const std::vector<uint8_t> module(data.song, data.song + data.songLength);
        int accepted = 0;
        for (const std::vector<uint8_t>& copy : corruptedCopies(module, 40)) {
            if (!checkerAccepts(copy, authoring::SourceKind::Song, show->variant)) continue;
            ++accepted;
            std::string error;
            EXPECT_TRUE(validateSong(copy.data(), copy.size(), show->variant, error))
                << show->name << ", a copy of " << copy.size() << " bytes: " << error;
        }
        EXPECT_GT(accepted, 0) << show->name;
    }
}

}  // namespace
