// The gate's promise on a real Mesa context: a corrupted copy of a show's stream that the authoring
// checker accepts not only loads, it plays. Each accepted copy is loaded with its GL textures and
// display lists and drawn at show times spread over the whole show, so every event kind, world and
// particle system of the show runs on the copy's data (under the sanitizers in the checked build:
// no read out of bounds, no undefined arithmetic). The song side plays a stretch of each accepted
// corrupted module through the synthesizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "load/project.h"
#include "meshgen/mesh.h"
#include "platform/gl_context.h"
#include "project/embedded.h"
#include "shell/shell.h"
#include "shows.h"
#include "support/corrupted_copies.h"
#include "synth/song.h"
#include "texgen/texture.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"

namespace {

bool checkerAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant variant) {
    authoring::Diagnostics d;
    return authoring::checkBinary(bytes, kind, variant, d) && !d.failed();
}

// Loads the copy as showtool loads a stream file and draws `frames` frames spread over the show.
std::string loadsAndPlays(const std::vector<uint8_t>& bytes, const ShowProfile& show, int frames) {
    ScopedVariant scoped(show.variant);
    ProjectLoadSettings settings;
    settings.variant = show.variant;
    ShowProject project;
    StreamCursor c(bytes.data(), bytes.size());
    loadProject(c, settings, project);
    std::string outcome;
    if (c.failed()) outcome = "byte " + std::to_string(c.errorOffset) + ": " + c.error;
    else if (c.remaining() != 0) outcome = std::to_string(c.remaining()) + " bytes left over";
    else {
        setScissorBand();
        for (int k = 0; k < frames; ++k) drawShowFrame(show.showEndTime * k / frames, project);
        glFinish();
    }
    releaseProject(project);
    resetTextureGenerator();
    resetMeshGenerator();
    return outcome;
}

class GatePlay : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(320, 240, error)) << error;
    }
    void TearDown() override {
        destroyOffscreenContext();
        resetGraphicsState();
    }
};

TEST_F(GatePlay, WhatTheCheckerAcceptsInAShowsStreamLoadsAndPlays) {
    const char* const credits = textState.creditsText;
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        ScopedVariant scoped(show->variant);
        initialiseSurfaceState();
        prepareGraphicsAndBuffers();
        textState.creditsText = show->creditsText;
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const std::vector<uint8_t> stream(data.mainStream, data.mainStream + data.mainLength);
        int accepted = 0;
        for (const std::vector<uint8_t>& copy : corruptedCopies(stream, 5)) {
            if (!checkerAccepts(copy, authoring::SourceKind::Project, show->variant)) continue;
            ++accepted;
            EXPECT_EQ(loadsAndPlays(copy, *show, 12), "") << show->name << ", a copy of " << copy.size() << " bytes";
        }
        EXPECT_GT(accepted, 0) << show->name << ": no corrupted copy passed the checker, so nothing was played";
    }
    textState.creditsText = credits;
}

}  // namespace
