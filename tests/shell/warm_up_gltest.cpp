// The warm-up leaves no trace in what a show plays: each embedded show, loaded afresh as the
// player loads it, draws the same frames byte for byte with and without the warm-up before them.
// The frames lie where the show keeps state from frame to frame: particle bursts and trails,
// feedback and blur on the render targets, the self-modulated picture, the credits. The first
// stretch is the show's end, where the warm-up's last frames are: events it leaves active, or
// particles it leaves alive, would show there at once. A later stretch starts inside a trail whose
// target no earlier frame of the run has grabbed, so a rectangle or picture the warm-up left in a
// show's target would show there.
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
#include "scene/particles.h"
#include "scene/render.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "shell/warm_up.h"
#include "shows.h"
#include "texgen/texture.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

struct Stretch {
    int32_t from, to;  // centiseconds, played at 30 frames per second
};

struct Played {
    std::vector<int32_t> times;
    std::vector<uint64_t> frames;  // FNV-1a of each frame's pixels
};

uint64_t hashPixels(const std::vector<uint8_t>& pixels) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Loads the show on a fresh context as the player does, warms it up or not, and plays the stretches.
Played play(const ShowProfile& show, bool warmUp, const std::vector<Stretch>& stretches) {
    Played played;
    crtSrand(1);  // as in a new process
    std::string error;
    if (!createOffscreenContext(kWidth, kHeight, error)) {
        ADD_FAILURE() << error;
        return played;
    }
    ScopedVariant variant(show.variant);
    initialiseSurfaceState();
    LoadedShow loaded;
    ShowLoadDesc desc = showLoadDesc(show, 2);
    desc.warmUp = warmUp;
    ShowLoadFailure failure;
    EXPECT_TRUE(loadShow(loaded, desc, failure)) << failure.text();
    if (warmUp) {
        // The show's own targets get their first picture from the show's first copy.
        for (const RenderTarget& target : loaded.render.graphics.renderTargets) {
            glBindTexture(GL_TEXTURE_2D, target.texture);
            EXPECT_FALSE(boundTargetHasImage()) << show.name << ": render target " << target.texture << " has a picture";
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (const Stretch& s : stretches)
        for (int32_t k = 0;; ++k) {
            const int32_t t = s.from + k * 100 / 30;
            if (t > s.to) break;
            playFrameAt(loaded.session, t);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            played.times.push_back(t);
            played.frames.push_back(hashPixels(pixels));
        }
    unloadShow(loaded);
    destroyOffscreenContext();
    return played;
}

void expectSameFrames(const ShowProfile& show, const std::vector<Stretch>& stretches) {
    const Played plain = play(show, false, stretches);
    const Played warmed = play(show, true, stretches);
    ASSERT_EQ(plain.frames.size(), warmed.frames.size());
    ASSERT_GT(plain.frames.size(), 100u);
    int differing = 0;
    for (size_t i = 0; i < plain.frames.size(); ++i)
        if (plain.frames[i] != warmed.frames[i] && ++differing <= 5)
            ADD_FAILURE() << show.name << ": the frame at " << plain.times[i] << " cs differs after the warm-up";
    EXPECT_EQ(differing, 0) << show.name << ": frames that differ";
}

TEST(WarmUp, KestrelPlaysTheSameFramesWithAndWithout) {
    expectSameFrames(kestrelShow, {
                                      {22280, 22397},  // the credits' last line, the fade to black
                                      {9451, 9530},    // the abyss's trail on a target never grabbed
                                      {3090, 3170},    // the ember's blur, the cut to the tunnel
                                      {4715, 4790},    // the tunnel's grab, trail and spark burst
                                      {7080, 7130},    // a forge burst: sparks with trails bounce
                                      {16530, 16600},  // nova: self-modulation and a burst
                                  });
}

TEST(WarmUp, MarlinPlaysTheSameFramesWithAndWithout) {
    expectSameFrames(marlinShow, {
                                     {23560, 23650},  // the closing card's last frames
                                     {12180, 12260},  // drift's grab and blur
                                     {5325, 5400},    // lattice's grab and trail
                                     {6850, 6900},    // a reactor burst: sparks with trails
                                     {17515, 17580},  // surge's trail and fountain burst
                                 });
}

}  // namespace
