// The gate's promise on a real Mesa context: a corrupted copy of a show's stream that the authoring
// checker accepts not only loads, it plays. Each accepted copy is loaded with its GL textures and
// display lists and drawn at show times spread over the whole show, so every event kind, world and
// particle system of the show runs on the copy's data (under the sanitizers in the checked build:
// no read out of bounds, no undefined arithmetic). The fixtures' projects and copies of them play
// the same way. The song side plays a stretch of each accepted corrupted module through the
// synthesizer (gate_agreement_test.cpp).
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
#include "support/compiled_fixtures.h"
#include "support/corrupted_copies.h"
#include "synth/song.h"
#include "texgen/texture.h"
#include "timeline/render_state.h"

namespace {

bool checkerAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant variant) {
    authoring::Diagnostics d;
    return authoring::checkBinary(bytes, kind, variant, d) && !d.failed();
}

// Loads the copy as showtool loads a stream file and draws `frames` frames spread over the show.
std::string loadsAndPlays(const std::vector<uint8_t>& bytes, const ShowProfile& show, ShowRenderState& render,
                          int frames) {
    ScopedVariant scoped(show.variant);
    ProjectLoadSettings settings;
    settings.variant = show.variant;
    settings.particleQuads = &render.particleQuads;
    ShowProject project;
    StreamCursor c(bytes.data(), bytes.size());
    loadProject(c, settings, project);
    std::string outcome;
    if (c.failed()) outcome = "byte " + std::to_string(c.errorOffset) + ": " + c.error;
    else if (c.remaining() != 0) outcome = std::to_string(c.remaining()) + " bytes left over";
    else {
        setScissorBand();
        for (int k = 0; k < frames; ++k) drawShowFrame(show.showEndTime * k / frames, project, render);
        glFinish();
    }
    releaseProject(project);
    return outcome;
}

class GatePlay : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(320, 240, error)) << error;
    }
    void TearDown() override { destroyOffscreenContext(); }
};

// Plays every copy the checker accepts; returns how many it accepted. The show gives the variant,
// the credits text and the span the frames are spread over.
int playAccepted(const std::vector<std::vector<uint8_t>>& copies, const ShowProfile& show, const std::string& what) {
    ScopedVariant scoped(show.variant);
    initialiseSurfaceState();
    ShowRenderState render;
    prepareGraphicsAndBuffers(render);
    render.text.creditsText = show.creditsText;
    int accepted = 0;
    for (const std::vector<uint8_t>& copy : copies) {
        if (!checkerAccepts(copy, authoring::SourceKind::Project, show.variant)) continue;
        ++accepted;
        EXPECT_EQ(loadsAndPlays(copy, show, render, 12), "") << what << ", a copy of " << copy.size() << " bytes";
    }
    releaseGraphicsAndBuffers(render);
    return accepted;
}

TEST_F(GatePlay, WhatTheCheckerAcceptsInAShowsStreamLoadsAndPlays) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedData data = locateEmbeddedData(*show->embedded);
        const std::vector<uint8_t> stream(data.mainStream, data.mainStream + data.mainLength);
        EXPECT_GT(playAccepted(corruptedCopies(stream, 5, 0), *show, show->name), 0)
            << show->name << ": no corrupted copy passed the checker, so nothing was played";
    }
}

// The project fixtures (every record kind of both variants, every texture operator) as they
// compile and corrupted copies of them, played over the span of their variant's show.
TEST_F(GatePlay, WhatTheCheckerAcceptsInAFixtureLoadsAndPlays) {
    int projects = 0;
    for (const CompiledFixture& fixture : compiledFixtures()) {
        if (fixture.kind != authoring::SourceKind::Project) continue;
        ++projects;
        std::vector<std::vector<uint8_t>> copies = corruptedCopies(fixture.bytes, 4, 4);
        copies.push_back(fixture.bytes);
        const ShowProfile& show = fixture.variant == Variant::Marlin ? marlinShow : kestrelShow;
        EXPECT_GT(playAccepted(copies, show, fixture.path), 0) << fixture.path << ": the checker refused even the fixture";
    }
    EXPECT_GT(projects, 0);
}

}  // namespace
