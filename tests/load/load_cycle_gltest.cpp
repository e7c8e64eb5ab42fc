// One process loads a show, plays it, unloads it and loads the other, as a viewer or a batch
// renderer does: an unload deletes every GL object its load and preparation made, and a show
// loaded again plays the frames it played when it was the process's first. Under the sanitizer
// build, LeakSanitizer checks at the end that the unloads freed what the loads allocated.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/variant.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "meshgen/mesh.h"
#include "platform/gl_context.h"
#include "project/embedded.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "shows.h"
#include "texgen/texture.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Times where the picture carries state from earlier frames (particles, trails, feedback, the
// credits), played in order at a coarse step.
constexpr int32_t kFrameStep = 3;  // centiseconds
constexpr int32_t kStretches[][2] = {{2900, 3200}, {4700, 4900}, {15700, 15760}};

struct GlNames {
    std::vector<GLuint> textures, lists;
};

void collectProjectNames(const ShowProject& project, GlNames& names) {
    for (const TextureHandle* t = project.textures; t; t = t->next)
        if (t->glName) names.textures.push_back(t->glName);
    for (int32_t i = 0; i < project.modelCount; ++i) {
        const Model& model = project.models[i];
        for (uint32_t list : model.passLists)
            if (list) names.lists.push_back(list);
        for (int32_t j = 0; j < model.meshCount; ++j)
            for (uint32_t list : {model.meshes[j].triangleList, model.meshes[j].edgeLineList})
                if (list) names.lists.push_back(list);
    }
}

uint64_t hashFrame() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (uint8_t b : pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::vector<uint64_t> playStretches(LoadedShow& loaded) {
    std::vector<uint64_t> frames;
    for (const auto& stretch : kStretches)
        for (int32_t t = stretch[0]; t <= stretch[1]; t += kFrameStep) {
            playFrameAt(loaded.session, t);
            frames.push_back(hashFrame());
        }
    return frames;
}

// Prepares and loads the show as the player does (from a generator that has drawn nothing, as in a
// new process), plays the stretches, unloads it and checks that its GL objects are gone.
std::vector<uint64_t> loadPlayUnload(const ShowProfile& show) {
    crtSrand(1);
    ScopedVariant variant(show.variant);
    initialiseSurfaceState();
    LoadedShow loaded;
    ShowLoadFailure failure;
    EXPECT_TRUE(loadShow(loaded, showLoadDesc(show, 2), failure)) << failure.text();
    const ShowProject& loading = loaded.loading;

    GlNames names;
    collectProjectNames(loading, names);
    collectProjectNames(loaded.main, names);
    for (const RenderTarget& target : loaded.render.graphics.renderTargets) names.textures.push_back(target.texture);
    if (loaded.render.text.defaultFont.texture) names.textures.push_back(loaded.render.text.defaultFont.texture);
    EXPECT_GT(names.textures.size(), 10u) << show.name;
    EXPECT_GT(names.lists.size(), 10u) << show.name;

    std::vector<uint64_t> frames = playStretches(loaded);
    unloadShow(loaded);
    glDisable(GL_SCISSOR_TEST);
    for (GLuint name : names.textures) EXPECT_FALSE(glIsTexture(name)) << show.name << ": texture " << name << " outlives the unload";
    for (GLuint list : names.lists) EXPECT_FALSE(glIsList(list)) << show.name << ": display list " << list << " outlives the unload";
    EXPECT_EQ(loaded.render.graphics.renderTargets[0].texture, 0u);
    EXPECT_EQ(loaded.render.text.defaultFont.texture, 0u);
    EXPECT_TRUE(loaded.render.particleQuads.indices.empty());
    return frames;
}

}  // namespace

// Each order runs in a process of its own under CTest: the first show loaded is a new process's.
class LoadCycle : public testing::TestWithParam<Variant> {};

TEST_P(LoadCycle, AnUnloadedShowLeavesNothingAndPlaysAgainAsInANewProcess) {
    const ShowProfile& first = GetParam() == Variant::Kestrel ? kestrelShow : marlinShow;
    const ShowProfile& other = GetParam() == Variant::Kestrel ? marlinShow : kestrelShow;
    std::string error;
    ASSERT_TRUE(createOffscreenContext(kWidth, kHeight, error)) << error;
    const std::vector<uint64_t> fresh = loadPlayUnload(first);
    loadPlayUnload(other);
    const std::vector<uint64_t> again = loadPlayUnload(first);
    destroyOffscreenContext();
    releaseTextureWorkspace();

    ASSERT_EQ(fresh.size(), again.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(fresh[i], again[i]) << first.name << ": frame " << i << " differs when loaded again";
}

// Two loads of kestrel at once in one context, the second unloaded before the first plays: the
// first plays as if it had been alone, since each load has its own render targets, default font,
// particle quads and last camera (a second load that shared them would have replaced them, and
// its unload deleted the textures and emptied the quads the first draws with). The generator is
// the thread's: the first show's is put back as its load left it.
TEST(TwoLoadedShows, OneUnloadedLeavesTheOtherPlayingAsAlone) {
    std::string error;
    ASSERT_TRUE(createOffscreenContext(kWidth, kHeight, error)) << error;
    const std::vector<uint64_t> alone = loadPlayUnload(kestrelShow);

    crtSrand(1);
    ScopedVariant variant(Variant::Kestrel);
    initialiseSurfaceState();
    LoadedShow first, second;
    ShowLoadFailure failure;
    ASSERT_TRUE(loadShow(first, showLoadDesc(kestrelShow, 2), failure)) << failure.text();
    const uint32_t generator = crtRandState();
    ASSERT_TRUE(loadShow(second, showLoadDesc(kestrelShow, 2), failure)) << failure.text();
    for (int i = 0; i < kRenderTargetCount; ++i)
        EXPECT_NE(first.render.graphics.renderTargets[i].texture, second.render.graphics.renderTargets[i].texture);
    unloadShow(second);
    crtSrand(generator);
    const std::vector<uint64_t> frames = playStretches(first);
    unloadShow(first);
    destroyOffscreenContext();
    releaseTextureWorkspace();

    ASSERT_EQ(frames.size(), alone.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], alone[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(FirstShow, LoadCycle, testing::Values(Variant::Kestrel, Variant::Marlin),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(variantName(info.param)); });
