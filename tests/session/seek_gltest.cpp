// The session on the embedded shows, loaded as the player loads them: a seek leaves the playback
// state where playing every frame from 0 at the same step leaves it, so the frame drawn after it is
// byte for byte the frame of the sequential render. The times lie where a frame depends on earlier
// ones: a blur and a trail on the render targets, particle bursts with trails. Each seek is made
// three ways: from the start record, from where the previous seek and frame left the session, and
// from checkpoints (records with the targets' pictures read back), one of them inside a trail.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "format/variant.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "platform/gl_context.h"
#include "project/embedded.h"
#include "scene/render.h"
#include "session/session.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "shows.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"

namespace {

constexpr int kWidth = 200, kHeight = 150;
constexpr int32_t kFps = 10;

uint64_t hashFrame() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A show loaded on a fresh context as the player loads it, warmed up, with a session open on it.
class OpenShow : public LoadedShow {
public:
    explicit OpenShow(const ShowProfile& show) : variant_(show.variant) {
        crtSrand(1);  // as in a new process
        std::string error;
        ok = createOffscreenContext(kWidth, kHeight, error);
        if (!ok) {
            ADD_FAILURE() << error;
            return;
        }
        initialiseSurfaceState();
        ShowLoadFailure failure;
        ok = loadShow(*this, showLoadDesc(show, 2), failure);
        EXPECT_TRUE(ok) << failure.text();
    }
    ~OpenShow() {
        unloadShow(*this);
        destroyOffscreenContext();
    }

    bool ok = false;

private:
    ScopedVariant variant_;
};

struct SeekCase {
    const ShowProfile* show;
    std::vector<int32_t> times;  // ascending, each on the 10 fps grid
    const char* what;
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.show->name; }

class SeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, TheFrameAfterASeekIsTheFrameOfASequentialRender) {
    const SeekCase& c = GetParam();
    OpenShow show(*c.show);
    ASSERT_TRUE(show.ok);
    ShowSession& session = show.session;

    std::vector<uint64_t> sequential;
    const int64_t last = firstFrameAtOrAfter(c.times.back(), kFps);
    std::vector<int64_t> frames;
    for (int32_t t : c.times) frames.push_back(firstFrameAtOrAfter(t, kFps));
    for (int64_t k = 0, next = 0; k <= last; ++k) {
        playFrame(session, kFps, k);
        if (k == frames[static_cast<size_t>(next)]) {
            sequential.push_back(hashFrame());
            ++next;
        }
    }

    int64_t mostDrawn = 0;
    const auto seekAndDraw = [&](const char* how) {
        for (size_t i = 0; i < frames.size(); ++i) {
            seek(session, c.times[i], kFps);
            const SeekReport report = session.lastSeek;
            mostDrawn = std::max(mostDrawn, report.framesDrawn);
            playFrame(session, kFps, frames[i]);
            EXPECT_EQ(hashFrame(), sequential[i]) << c.what << " at " << c.times[i] << " cs, seek " << how << " (from frame "
                                                  << report.fromFrame << ", " << report.framesDrawn << " drawn)";
        }
    };
    // The session stands past the last time: the first seek starts from the start record, the
    // others from where the previous one left it.
    seekAndDraw("from the start and onwards");
    std::vector<CheckpointPictures> pictures;
    makeCheckpoints(session, kFps, 1000, c.times.back(), [&pictures](const Checkpoint& k) {
        CheckpointPictures p;
        p.frame = k.frame;
        p.picturesKept = k.record.picturesKept;
        std::copy(std::begin(k.record.pictures), std::end(k.record.pictures), p.pictures);
        pictures.push_back(p);
    });
    ASSERT_FALSE(session.checkpoints.empty());
    ASSERT_EQ(pictures.size(), session.checkpoints.size());
    seekAndDraw("from checkpoints");

    // Checkpoints made elsewhere (another process): their pictures alone, handed over in two
    // batches, the rest of their records walked update-only by a new session.
    restorePlaybackRecord(session.start, show.main, show.render);
    openSession(session, show.main, show.render);
    const auto half = pictures.begin() + static_cast<std::ptrdiff_t>(pictures.size() / 2);
    // A feed at another step first, whose walk stops at about the time of the later batch's
    // first checkpoint: nothing of it carries over into the walk at this step.
    CheckpointPictures otherStep = *half;
    otherStep.frame /= 2;
    addCheckpointPictures(session, kFps / 2, {otherStep});
    addCheckpointPictures(session, kFps, {half, pictures.end()});
    addCheckpointPictures(session, kFps, {pictures.begin(), half});
    ASSERT_EQ(session.checkpoints.size(), pictures.size());
    seekAndDraw("from checkpoints fed by their pictures");
    // Some seek had frames to draw for the pictures a trail or blur reads back.
    EXPECT_GT(mostDrawn, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shows, SeekTest,
    testing::Values(SeekCase{&kestrelShow, {3100, 3150, 4720, 4760, 4790, 5500},
                             "kestrel: the ember's blur, the tunnel's grab, trail and burst, deep in the trail"},
                    SeekCase{&marlinShow, {5330, 5370, 5400, 5900}, "marlin: lattice's grab and trail, deep in the trail"}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.show->name); });

// What an update-only frame leaves is what a drawn frame leaves: the same particles, trails,
// objects (world instances included), camera, rectangles, activity and generator. Each stretch is
// played both ways from the start record: the tunnel's sparks and trail, then prism's carousel of
// instanced crystal worlds.
TEST(SessionFrames, UpdateOnlyLeavesWhatUpdateAndDrawLeaves) {
    OpenShow show(kestrelShow);
    ASSERT_TRUE(show.ok);
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
    };
    for (const auto& [from, to] : {std::pair{4700, 4760}, std::pair{12700, 12740}}) {
        PlaybackRecord drawn, updated;
        for (const FramePass pass : {FramePass::UpdateAndDraw, FramePass::UpdateOnly}) {
            restorePlaybackRecord(show.session.start, show.main, show.render);
            for (int64_t k = firstFrameAtOrAfter(from, kFps); k <= firstFrameAtOrAfter(to, kFps); ++k)
                playShowFrame(frameTime(k, kFps), show.main, show.render, pass);
            takePlaybackRecord(show.main, show.render, pass == FramePass::UpdateOnly ? updated : drawn);
        }
        EXPECT_TRUE(same(drawn.eventActive, updated.eventActive)) << from;
        EXPECT_TRUE(same(drawn.objects, updated.objects)) << from;
        EXPECT_TRUE(same(drawn.particleSystems, updated.particleSystems)) << from;
        EXPECT_TRUE(same(drawn.particles, updated.particles)) << from;
        EXPECT_TRUE(same(drawn.trails, updated.trails)) << from;
        EXPECT_EQ(std::memcmp(&drawn.lastCamera, &updated.lastCamera, sizeof drawn.lastCamera), 0) << from;
        EXPECT_EQ(std::memcmp(drawn.renderTargets, updated.renderTargets, sizeof drawn.renderTargets), 0) << from;
        EXPECT_EQ(drawn.randomState, updated.randomState) << from;
        if (from == 4700) {  // the tunnel's sparks are alive
            EXPECT_GT(std::count_if(drawn.particles.begin(), drawn.particles.end(), [](const Particle& p) { return p.alive; }), 0);
        }
    }
}

// A record with the targets' pictures, put back, plays the same frames again: here a stretch of
// marlin's lattice trail, whose feedback draws the picture kept in its target.
TEST(SessionFrames, ARecordWithPicturesPutBackPlaysTheSameFrames) {
    OpenShow show(marlinShow);
    ASSERT_TRUE(show.ok);
    const int64_t from = firstFrameAtOrAfter(5380, kFps);
    seekToFrame(show.session, kFps, from);
    PlaybackRecord record;
    takePlaybackRecord(show.main, show.render, record);
    std::vector<uint8_t> scratch;
    keepTargetPictures(record, (1u << kRenderTargetCount) - 1, scratch);
    EXPECT_NE(std::count_if(std::begin(record.pictures), std::end(record.pictures),
                            [](const auto& p) { return p && p->width > 0; }),
              0);
    std::vector<uint64_t> first, again;
    for (std::vector<uint64_t>* run : {&first, &again}) {
        restorePlaybackRecord(record, show.main, show.render);
        for (int64_t k = from; k < from + 6; ++k) {
            playShowFrame(frameTime(k, kFps), show.main, show.render, FramePass::UpdateAndDraw);
            run->push_back(hashFrame());
        }
        // Scribble on every target between the runs: only the record may bring the pictures back.
        for (const RenderTarget& target : show.render.graphics.renderTargets) {
            glBindTexture(GL_TEXTURE_2D, target.texture);
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 64, 64, 0);
        }
    }
    EXPECT_EQ(first, again);
}

}  // namespace
