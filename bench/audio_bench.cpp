// The audio thread's share of one core while a 32-unit song plays in real time through SDL's
// dummy audio device (the goal: well under 5 %). The thread's own CPU clock is read over a few
// seconds of playback; the share is reported as the counter `cpu_percent`.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "../tests/synth/song_builder.h"
#include "format/song_format.h"
#include "synth/audio_output.h"

namespace {

constexpr int ROWS = 64;

// 32 units: the song track, 8 filtered and 4 plain ToneSynths, 4 DrumSynths, 4 Distortions,
// 4 FilterUnits (one sweeping every row), 3 EchoUnits, 2 ModDelays and 2 Equalizers, routed
// instruments -> distortions and filters -> echoes and delays -> equalizers -> master.
std::vector<uint8_t> thirtyTwoUnitSong() {
    TestModule m;
    for (int r = 0; r < ROWS; ++r) {
        m.trackVolume.push_back(r == 0 ? 200 : 0xFF);
        m.trackSpeed.push_back(r % 2 == 0 ? 3 : 5);
    }
    for (int i = 1; i <= 12; ++i) {
        Rows rows;
        for (int r = 0; r < ROWS; ++r) {
            const uint8_t note = r % 2 == 0 ? static_cast<uint8_t>(0x31 + (r / 2 + i) % 8) : 0;
            rows.push_back({2, 1, 180, 90, 132, static_cast<uint8_t>(i <= 8 ? 1 + i % 4 : 0), 40, 120, 60, 30, note});
        }
        m.units.push_back({UNIT_TONE_SYNTH, rows});
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(17 + i % 4), 120});
    }
    for (int i = 13; i <= 16; ++i) {
        Rows rows;
        for (int r = 0; r < ROWS; ++r)
            rows.push_back({0, 6, 20, 0xC0, 60, 0x60, 20, 0x50, 40, 0x80, 40, 0xA0, 8, 0xE0,
                            static_cast<uint8_t>(r % 4 == 0 ? 230 : 0), static_cast<uint8_t>(r % 4 == 2 ? 170 : 0), 60});
        m.units.push_back({UNIT_DRUM_SYNTH, rows});
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(21 + i % 4), 200});
    }
    for (int i = 17; i <= 20; ++i) {
        m.units.push_back({UNIT_DISTORTION, {{30, 200}}});
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(25 + i % 3), 200});
    }
    for (int i = 21; i <= 24; ++i) {
        Rows rows;
        if (i == 21)
            for (int r = 0; r < ROWS; ++r) rows.push_back({1, static_cast<uint8_t>(20 + r * 3), 80});
        else
            rows = {{static_cast<uint8_t>(1 + i % 4), 60, 100}};
        m.units.push_back({UNIT_FILTER, rows});
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(28 + i % 2), 200});
    }
    for (int i = 25; i <= 27; ++i) m.units.push_back({UNIT_ECHO, {{200, 200, 90, 90, 32, 64, 0, 0, 120, 100}}});
    for (int i = 28; i <= 29; ++i) m.units.push_back({UNIT_MOD_DELAY, {{20, 100, 1}}});
    for (int i = 25; i <= 29; ++i)
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(30 + i % 2), 150});
    for (int i = 30; i <= 31; ++i) {
        m.units.push_back({UNIT_EQUALIZER, {{140, 120, 136, 100, 40, 6, 60, 40, 30}}});
        m.routes.insert(m.routes.end(), {static_cast<uint8_t>(i), 0, 200});
    }
    for (int i = 1; i <= 31; ++i) m.order.push_back(static_cast<uint8_t>(i));  // already signal order
    return m.bytes();
}

double threadCpuSeconds(std::thread& thread) {
    clockid_t clock;
    timespec ts{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_AudioThreadCpuShare(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound hardware needed; an explicit choice wins
    const std::vector<uint8_t> module = thirtyTwoUnitSong();
    std::string error;
    Song song;
    if (!prepareSong(song, module.data(), static_cast<uint32_t>(module.size()), error)) {
        state.SkipWithError(("no audio device: " + error).c_str());
        return;
    }
    startMusic();
    const double seconds = static_cast<double>(state.range(0));
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = threadCpuSeconds(musicOutput.thread);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        cpu += threadCpuSeconds(musicOutput.thread) - before;
    }
    const int32_t heardMs = musicTimeMs();
    stopMusic();
    state.counters["cpu_percent"] = 100.0 * cpu / (seconds * static_cast<double>(state.iterations()));
    state.counters["heard_ms"] = heardMs;
    state.SetLabel(musicOutput.threadPriority);
    releaseMusic();
}
BENCHMARK(BM_AudioThreadCpuShare)->Arg(6)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
