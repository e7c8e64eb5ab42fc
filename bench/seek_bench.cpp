// Seeking in the embedded shows on Mesa llvmpipe (offscreen EGL, 800 x 600), loaded as the player
// loads them, at the player's 60 frames per second (session/session.h).
//
// seek/<show>: one iteration is the whole set of figures, reported as counters in milliseconds
// unless named otherwise:
// - walk_x_realtime: how many times faster than the show plays a draw-free walk of the whole show
//   is (every frame updated, only the frames whose pictures a later one reads drawn), from the
//   start record; walk_ms its time, walk_drawn the frames it drew;
// - seek_worst_ms, seek_median_ms: seeks to 0, 10 s, 20 s, ... to the show's end, each from the
//   start record, followed by the frame drawn there (glFinish included);
// - checkpoints_ms: making checkpoints every kCheckpointEvery centiseconds for the whole show (one
//   walk, the live targets' pictures read back); checkpoint_mb the pictures they keep;
// - cp_seek_worst_ms, cp_seek_median_ms: the same seeks, starting from the checkpoints.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "load/project.h"
#include "math/crt_random.h"
#include "platform/gl_context.h"
#include "platform/memory.h"
#include "project/embedded.h"
#include "scene/render.h"
#include "session/session.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "shows.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kFps = 60;
constexpr int32_t kSeekEvery = 1000;       // centiseconds between the times sought
constexpr int32_t kCheckpointEvery = 300;  // centiseconds between checkpoints

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

const ShowProfile& showByIndex(int64_t index) { return index == 0 ? kestrelShow : marlinShow; }

struct Seeks {
    double worst = 0, median = 0;
};

// Seeks to every time and draws the frame there; `fromStart` forgets where the session stands first.
Seeks seekEverywhere(ShowSession& session, int32_t end, bool fromStart) {
    std::vector<double> ms;
    for (int32_t t = 0; t <= end; t += kSeekEvery) {
        if (fromStart) session.fps = 0;
        const Clock::time_point start = Clock::now();
        seek(session, t, kFps);
        playFrame(session, kFps, firstFrameAtOrAfter(t, kFps));
        glFinish();
        ms.push_back(msSince(start));
    }
    std::sort(ms.begin(), ms.end());
    return {ms.back(), ms[ms.size() / 2]};
}

void BM_Seek(benchmark::State& state) {
    const ShowProfile& show = showByIndex(state.range(0));
    for (auto _ : state) {
        configureProcessMemory();
        crtSrand(1);  // as in a new process
        std::string error;
        if (!createOffscreenContext(800, 600, error)) {
            state.SkipWithError(("no offscreen GL context: " + error).c_str());
            return;
        }
        initialiseSurfaceState();
        LoadedShow loaded;
        ShowLoadFailure failure;
        if (!loadShow(loaded, showLoadDesc(show, 2), failure)) {
            state.SkipWithError(failure.text().c_str());
            return;
        }
        ShowSession& session = loaded.session;
        const int32_t end = show.showEndTime;

        session.fps = 0;
        Clock::time_point start = Clock::now();
        seek(session, end, kFps);
        glFinish();
        const double walkMs = msSince(start);
        state.counters["walk_ms"] = walkMs;
        state.counters["walk_drawn"] = static_cast<double>(session.lastSeek.framesDrawn);
        state.counters["walk_x_realtime"] = end * 10.0 / walkMs;

        const Seeks plain = seekEverywhere(session, end, true);
        state.counters["seek_worst_ms"] = plain.worst;
        state.counters["seek_median_ms"] = plain.median;

        start = Clock::now();
        makeCheckpoints(session, kFps, kCheckpointEvery);
        glFinish();
        state.counters["checkpoints_ms"] = msSince(start);
        std::set<const TargetPicture*> pictures;
        double bytes = 0;
        for (const Checkpoint& c : session.checkpoints)
            for (const auto& p : c.record.pictures)
                if (p && pictures.insert(p.get()).second) bytes += static_cast<double>(p->packed.size());
        state.counters["checkpoint_mb"] = bytes / (1 << 20);

        const Seeks fromCheckpoints = seekEverywhere(session, end, true);
        state.counters["cp_seek_worst_ms"] = fromCheckpoints.worst;
        state.counters["cp_seek_median_ms"] = fromCheckpoints.median;

        unloadShow(loaded);
        destroyOffscreenContext();
    }
}
BENCHMARK(BM_Seek)->Name("seek")->Arg(0)->Arg(1)->ArgName("show")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
