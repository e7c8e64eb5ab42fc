// Synthesizer cost: the whole mix of a 32-unit song in real-time factors (seconds of audio per
// second of one core; the goal is 100 or more), and each unit class alone, per second of audio.
// Rendering runs with flush-to-zero on, as on the audio thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "format/song_format.h"
#include "math/crt_random.h"
#include "synth/drum_synth.h"
#include "synth/effects.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"
#include "synth/tone_synth.h"
#include "../tests/support/byte_builder.h"

namespace {

// Rows per pattern: the song track's block and each tone and drum block have this many, and the
// module header carries it too.
constexpr int ROWS = 64;

// Module bytes built through ByteBuilder's u8 and u16; block adds the column-major layout the unit
// blocks use.
struct ModuleWriter : ByteBuilder<ModuleWriter> {
    // Rows given row by row, written column by column.
    void block(const std::vector<std::vector<uint8_t>>& rows) {
        // A 16-bit row count, then the first byte of every row, then the second, and so on; rows
        // {{1,2},{3,4}} give 2, then 1, 3, 2, 4. Every row needs the width of rows[0], and rows
        // must not be empty.
        u16(static_cast<int>(rows.size()));
        for (size_t c = 0; c < rows[0].size(); ++c)
            for (const auto& row : rows) u8(row[c]);
    }
};

// Even rows carry a note, 0x31 + ((r / 2 + seed) % 8), and odd rows 0; with seed 1, row 4 gets
// 0x31 + 3 = 0x34. The sixth byte is 1 + seed % 4 when filtered (2 for seed 1) and 0 otherwise.
std::vector<std::vector<uint8_t>> toneRows(int seed, bool filtered) {
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < ROWS; ++r) {
        uint8_t note = (r % 2 == 0) ? static_cast<uint8_t>(0x31 + ((r / 2 + seed) % 8)) : 0;
        rows.push_back({2, 1, 180, 90, 132, static_cast<uint8_t>(filtered ? 1 + seed % 4 : 0), 40, 120, 60, 30, note});
    }
    return rows;
}

// All bytes are fixed except two: the fifteenth is 230 on rows 0, 4, 8 … and the sixteenth is 170
// on rows 2, 6, 10 ….
std::vector<std::vector<uint8_t>> drumRows() {
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < ROWS; ++r)
        rows.push_back({0, 6, 20, 0xC0, 60, 0x60, 20, 0x50, 40, 0x80, 40, 0xA0, 8, 0xE0,
                        static_cast<uint8_t>(r % 4 == 0 ? 230 : 0), static_cast<uint8_t>(r % 4 == 2 ? 170 : 0), 60});
    return rows;
}

// 32 units: the song track, 8 filtered and 4 plain ToneSynths, 4 DrumSynths, 4 Distortions,
// 4 FilterUnits (one sweeping every row), 3 EchoUnits, 2 ModDelays and 2 Equalizers.
std::vector<uint8_t> benchmarkSong() {
    // A unit's index in types is its number in the routes and the blocks; with the song track at 0
    // there are 32 units, so n is 32.
    std::vector<int> types = {UNIT_SONG_TRACK};
    for (int i = 0; i < 12; ++i) types.push_back(UNIT_TONE_SYNTH);   // 1..12
    for (int i = 0; i < 4; ++i) types.push_back(UNIT_DRUM_SYNTH);    // 13..16
    for (int i = 0; i < 4; ++i) types.push_back(UNIT_DISTORTION);    // 17..20
    for (int i = 0; i < 4; ++i) types.push_back(UNIT_FILTER);        // 21..24
    for (int i = 0; i < 3; ++i) types.push_back(UNIT_ECHO);          // 25..27
    for (int i = 0; i < 2; ++i) types.push_back(UNIT_MOD_DELAY);     // 28..29
    for (int i = 0; i < 2; ++i) types.push_back(UNIT_EQUALIZER);     // 30..31
    const int n = static_cast<int>(types.size());

    // Instruments feed distortions and filters, those feed the echoes and delays, which feed the
    // equalizers, which feed the master.
    std::vector<std::vector<int>> routes;
    // Each route is {from, to, level}, and to is always above from, in keeping with the unit order
    // written below. Tone 5 goes to 17 + 1 = 18, drum 13 to 22, distortion 17 to 25 + 2 = 27,
    // filter 21 to 29.
    for (int i = 1; i <= 12; ++i) routes.push_back({i, 17 + i % 4, 120});
    for (int i = 13; i <= 16; ++i) routes.push_back({i, 21 + i % 4, 200});
    for (int i = 17; i <= 20; ++i) routes.push_back({i, 25 + i % 3, 200});
    for (int i = 21; i <= 24; ++i) routes.push_back({i, 28 + i % 2, 200});
    for (int i = 25; i <= 29; ++i) routes.push_back({i, 30 + i % 2, 150});
    routes.push_back({30, 0, 200});
    routes.push_back({31, 0, 200});

    ModuleWriter w;
    // Ten fixed header bytes, ROWS among them, then the unit count and each unit's type in index
    // order.
    for (int v : {int('T'), int('Q'), int('X'), 0, 130, 5, ROWS, 0, 0, 0}) w.u8(v);
    w.u8(n);
    for (int t : types) w.u8(t);
    for (int i = 1; i < n; ++i) w.u8(i);  // unit order is already signal order
    w.u8(0);
    w.u8(static_cast<int>(routes.size()));
    for (const auto& r : routes)
        for (int v : r) w.u8(v);

    // The song track's block: both columns under one count, 200 at row 0 and 0xFF after it, then 3
    // and 5 alternating.
    w.u16(ROWS);
    for (int r = 0; r < ROWS; ++r) w.u8(r == 0 ? 200 : 0xFF);
    for (int r = 0; r < ROWS; ++r) w.u8(r % 2 == 0 ? 3 : 5);
    // One block per unit from 1 up. Tone units 1 to 8 get filtered rows; filter 21 sweeps its
    // second byte from 20 up to 20 + 63 × 3 = 209, which still fits a byte.
    for (int i = 1; i < n; ++i) {
        std::vector<std::vector<uint8_t>> rows;
        switch (types[i]) {
        case UNIT_TONE_SYNTH: rows = toneRows(i, i <= 8); break;
        case UNIT_DRUM_SYNTH: rows = drumRows(); break;
        case UNIT_DISTORTION: rows = {{30, 200}}; break;
        case UNIT_FILTER:
            if (i == 21)
                for (int r = 0; r < ROWS; ++r) rows.push_back({1, static_cast<uint8_t>(20 + r * 3), 80});
            else
                rows = {{static_cast<uint8_t>(1 + i % 4), 60, 100}};
            break;
        case UNIT_ECHO: rows = {{200, 200, 90, 90, 32, 64, 0, 0, 120, 100}}; break;
        case UNIT_MOD_DELAY: rows = {{20, 100, 1}}; break;
        case UNIT_EQUALIZER: rows = {{140, 120, 136, 100, 40, 6, 60, 40, 30}}; break;
        // Every index from 1 holds one of the types above, so this case is never taken.
        default: break;
        }
        w.block(rows);
    }
    return w.bytes;
}

void BM_WholeSong(benchmark::State& state) {
    std::vector<uint8_t> module = benchmarkSong();
    Song song;
    prepareSongData(song, module.data());
    ScopedFlushToZero ftz;
    // Ten seconds of audio per iteration, passed to the callback chunk by chunk; reading mix[0]
    // keeps the render from being optimised away.
    const int64_t frames = 10 * SAMPLE_RATE;
    for (auto _ : state) {
        renderSongChunks(song, frames, [](const float* mix, int32_t, void*) { benchmark::DoNotOptimize(mix[0]); },
                         nullptr);
    }
    // items/s divided by 44100 is the real-time factor.
    state.SetItemsProcessed(state.iterations() * frames);
    // A rate counter divides the seconds of audio by the elapsed seconds: 100 iterations of 10 s
    // rendered in 5 s give 200.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames) / SAMPLE_RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSong)->Unit(benchmark::kMillisecond);

// One unit class: renders one second in row-sized chunks (4070 frames), stepping rows between.
template <class Unit>
void unitBenchmark(benchmark::State& state, std::vector<std::vector<uint8_t>> rows, bool input) {
    ModuleWriter w;
    w.block(rows);
    // The unit gets the column data without the block's 2-byte count in front of it.
    Unit unit(static_cast<int32_t>(rows.size()), w.bytes.data() + 2);
    std::vector<float> buffer(2 * 4070);
    ScopedFlushToZero ftz;
    // The shared generator is seeded once, before timing, so every run starts from the same
    // sequence.
    crtSrand(1);
    for (auto _ : state) {
        // With a rate of 44100, chunks 0 to 10 run (10 × 4070 = 40700 is below it, 11 × 4070 =
        // 44770 is not); this is the 11 that SetItemsProcessed counts.
        for (int chunk = 0; chunk * 4070 < SAMPLE_RATE; ++chunk) {
            unit.nextRow();
            // Effects get the same ramp, from -0.5 to 0.495, at the start of each chunk, whatever
            // the last render left in the buffer.
            if (input)
                for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<float>((i % 200) * 0.005 - 0.5);
            unit.render(buffer.data(), 4070, 1.0f);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 11 * 4070);
}

void BM_ToneSynthFiltered(benchmark::State& s) { unitBenchmark<ToneSynth>(s, toneRows(1, true), false); }
void BM_ToneSynthPlain(benchmark::State& s) { unitBenchmark<ToneSynth>(s, toneRows(1, false), false); }
void BM_DrumSynth(benchmark::State& s) { unitBenchmark<DrumSynth>(s, drumRows(), false); }
// The effects take the parameter rows benchmarkSong gives them, so these figures match the units
// in the whole mix.
void BM_Distortion(benchmark::State& s) { unitBenchmark<Distortion>(s, {{30, 200}}, true); }
void BM_FilterUnit(benchmark::State& s) { unitBenchmark<FilterUnit>(s, {{1, 60, 100}}, true); }
void BM_EchoUnit(benchmark::State& s) { unitBenchmark<EchoUnit>(s, {{200, 200, 90, 90, 32, 64, 0, 0, 120, 100}}, true); }
void BM_ModDelay(benchmark::State& s) { unitBenchmark<ModDelay>(s, {{20, 100, 1}}, true); }
void BM_Equalizer(benchmark::State& s) { unitBenchmark<Equalizer>(s, {{140, 120, 136, 100, 40, 6, 60, 40, 30}}, true); }

BENCHMARK(BM_ToneSynthFiltered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToneSynthPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrumSynth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Distortion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterUnit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EchoUnit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModDelay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Equalizer)->Unit(benchmark::kMicrosecond);

}  // namespace
