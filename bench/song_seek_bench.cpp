// Seeking in the shows' songs: bringing a song to a time every 10 s of its show, from snapshots of
// its running state (SONG_SNAPSHOT_FRAMES apart) or from its load, and what making those snapshots
// for the whole show costs. Each figure is the worst and the median of the seeks in one pass;
// rendering runs with flush-to-zero on, as on the audio thread.
//   bench_song_seek --benchmark_filter=Kestrel
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "format/variant.h"
#include "project/embedded.h"
#include "shows.h"
#include "synth/drum_synth.h"
#include "synth/effects.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tone_synth.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const ShowProfile& showOf(int index) { return index == 0 ? kestrelShow : marlinShow; }

// Song frames of the show's end time (centiseconds).
int64_t endFrame(const ShowProfile& show) { return static_cast<int64_t>(show.showEndTime) * (SAMPLE_RATE / 100); }

// The memory of one snapshot: its units (the delay lines above all), their rows shared.
size_t snapshotBytes(const SongSnapshot& snapshot) {
    size_t bytes = sizeof(snapshot);
    for (const auto& unit : snapshot.units) {
        if (!unit) continue;
        if (auto* e = dynamic_cast<const EchoUnit*>(unit.get())) bytes += sizeof(*e) + 4 * (e->lineLeft.size() + e->lineRight.size());
        else if (auto* m = dynamic_cast<const ModDelay*>(unit.get())) bytes += sizeof(*m) + 4 * m->line.size();
        else if (dynamic_cast<const ToneSynth*>(unit.get())) bytes += sizeof(ToneSynth);
        else bytes += sizeof(DrumSynth);  // the largest of the others
    }
    return bytes;
}

void reportSeeks(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["seeks"] = static_cast<double>(ms.size());
    state.counters["worst_ms"] = ms.back();
    state.counters["median_ms"] = ms[ms.size() / 2];
}

// Seeks to 0, 10, 20 s ... of the show, each from the nearest snapshot (or from the load alone: the
// song then renders from its start).
void BM_SongSeek(benchmark::State& state) {
    const ShowProfile& show = showOf(static_cast<int>(state.range(0)));
    const bool withSnapshots = state.range(1) != 0;
    ScopedVariant variant(show.variant);
    const EmbeddedData data = locateEmbeddedData(*show.embedded);
    Song song;
    prepareSongData(song, data.song);
    ScopedFlushToZero flushToZero;
    const int64_t end = endFrame(show);
    std::vector<SongSnapshot> snapshots =
        withSnapshots ? makeSongSnapshots(song, SONG_SNAPSHOT_FRAMES, end) : makeSongSnapshots(song, end + 1, end);
    std::vector<int64_t> times;
    for (int64_t t = 0; t <= end; t += 10 * SAMPLE_RATE) times.push_back(t);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int64_t t : times) {
            const Clock::time_point start = Clock::now();
            seekSong(song, snapshots, t);
            ms.push_back(msSince(start));
            // Marked past the end, so that the next seek starts from a snapshot (or the load)
            // rather than rendering on from this one.
            song.framePosition = end + 1;
        }
    }
    state.counters["snapshots"] = static_cast<double>(snapshots.size());
    reportSeeks(state, ms);
}
BENCHMARK(BM_SongSeek)
    ->ArgNames({"marlin", "snapshots"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The snapshots of a whole show's song, from its load.
void BM_SongSnapshotsOfAWholeShow(benchmark::State& state) {
    const ShowProfile& show = showOf(static_cast<int>(state.range(0)));
    ScopedVariant variant(show.variant);
    const EmbeddedData data = locateEmbeddedData(*show.embedded);
    Song song;
    prepareSongData(song, data.song);
    ScopedFlushToZero flushToZero;
    size_t count = 0, bytes = 0;
    for (auto _ : state) {
        std::vector<SongSnapshot> snapshots = makeSongSnapshots(song, SONG_SNAPSHOT_FRAMES, endFrame(show));
        count = snapshots.size();
        bytes = snapshotBytes(snapshots.back());
        benchmark::DoNotOptimize(snapshots.data());
    }
    state.counters["snapshots"] = static_cast<double>(count);
    state.counters["snapshot_kb"] = static_cast<double>(bytes) / 1024.0;
    state.counters["show_s"] = static_cast<double>(show.showEndTime) / 100.0;
}
BENCHMARK(BM_SongSnapshotsOfAWholeShow)->ArgName("marlin")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
