// Whole-show timings on Mesa llvmpipe (offscreen EGL, 800 x 600), the embedded shows as the player
// loads them.
//
// - stretch/<show>/<from>/<to>: plays the show from its start at a fixed 60 frames per second, as
//   `showtool render` plays a sequence (after the warm-up, as the player plays it), and measures
//   the frames from `from` to `to` (show times in centiseconds) from the clear to glFinish.
//   Counters: slowest_ms and median_ms of the stretch, faults_per_frame (minor page faults of the
//   whole process per frame; the frames before the stretch are drawn but not counted). The
//   iteration time is the stretch's total. The process's allocator is set as the show programs set
//   it (configureProcessMemory); to see the frames without it, run with
//   MALLOC_TRIM_THRESHOLD_=131072 MALLOC_MMAP_THRESHOLD_=131072 (glibc's defaults, which the
//   environment makes win).
// - startup/<show>: the preparation by phase, in milliseconds: fixed (GL state, the constant
//   tables, shared buffers, extensions, render targets and font), loading (the loading-screen
//   project), song (wave and curve tables and the song module, without an audio device), and the
//   main project's sections: textures, meshes (selections and models), worlds (with the particle
//   buffers) and events, then the storage of the render targets the show copies into (targets)
//   and the warm-up (shell/warm_up.h). The iteration time is the whole
//   preparation.
// - load_cycles/<n>: n cycles of preparing, loading (the song too), playing a frame every 10 s of
//   and unloading kestrel and then marlin, in one process on one context. Counters: resident memory after the
//   first cycle and after the last (rss_first_mb, rss_last_mb), each read after handing the
//   allocator's free memory back to the system, and the growth in percent.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "meshgen/selection.h"
#include "platform/gl_context.h"
#include "platform/memory.h"
#include "project/embedded.h"
#include "load/project.h"
#include "scene/render.h"
#include "scene/particles.h"
#include "scene/world.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "shell/warm_up.h"
#include "shows.h"
#include "synth/song.h"
#include "synth/tables.h"
#include "texgen/texture.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"
#include "timeline/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const ShowProfile& showByIndex(int64_t index) { return index == 0 ? kestrelShow : marlinShow; }

// A fresh offscreen surface, as a show program has it before preparation; closeSurface unloads what
// the iteration loaded and prepared, so the next one starts as a new process does.
bool openSurface(benchmark::State& state) {
    configureProcessMemory();
    std::string error;
    if (!createOffscreenContext(800, 600, error)) {
        state.SkipWithError(("no offscreen GL context: " + error).c_str());
        return false;
    }
    return true;
}

void closeSurface(LoadedShow& loaded) {
    unloadShow(loaded);
    destroyOffscreenContext();
}

constexpr int32_t kHighQuality = 2;  // the setup dialog's best

// Loads the show as the player does; false (the benchmark skipped) if it cannot.
bool load(benchmark::State& state, const ShowProfile& show, LoadedShow& loaded) {
    initialiseSurfaceState();
    ShowLoadFailure failure;
    if (loadShow(loaded, showLoadDesc(show, kHighQuality), failure)) return true;
    state.SkipWithError((std::string(failure.stream) + " stream: " + failure.text()).c_str());
    return false;
}

void BM_Stretch(benchmark::State& state) {
    const ShowProfile& show = showByIndex(state.range(0));
    const int32_t from = static_cast<int32_t>(state.range(1));
    const int32_t to = static_cast<int32_t>(state.range(2));
    constexpr int32_t kFps = 60;
    for (auto _ : state) {
        if (!openSurface(state)) return;
        LoadedShow loaded;
        if (!load(state, show, loaded)) return;

        std::vector<double> frameMs;
        uint64_t faults = 0;
        for (int64_t k = 0;; ++k) {
            const int32_t t = static_cast<int32_t>(k * 100 / kFps);
            if (t > to) break;
            const bool measured = t >= from;
            const uint64_t faultsBefore = minorPageFaults();
            const Clock::time_point start = Clock::now();
            playFrameAt(loaded.session, t);
            swapBuffers();
            glFinish();
            if (!measured) continue;
            frameMs.push_back(msSince(start));
            faults += minorPageFaults() - faultsBefore;
        }
        double total = 0.0;
        for (double ms : frameMs) total += ms;
        state.SetIterationTime(total / 1000.0);
        const size_t n = frameMs.size();
        state.counters["frames"] = static_cast<double>(n);
        state.counters["faults_per_frame"] = static_cast<double>(faults) / static_cast<double>(n);
        std::sort(frameMs.begin(), frameMs.end());
        state.counters["slowest_ms"] = frameMs.back();
        state.counters["median_ms"] = frameMs[n / 2];
        closeSurface(loaded);
    }
}

void BM_Startup(benchmark::State& state) {
    const ShowProfile& show = showByIndex(state.range(0));
    for (auto _ : state) {
        if (!openSurface(state)) return;
        // loadShow's steps, timed one by one; unloadShow takes down what they made.
        const ShowLoadDesc desc = showLoadDesc(show, kHighQuality);
        LoadedShow loaded;
        ShowProject& main = loaded.main;
        const Clock::time_point begin = Clock::now();

        Clock::time_point start = Clock::now();
        selectVariant(show.variant);
        initialiseSurfaceState();
        prepareGraphicsAndBuffers(loaded.render);
        loaded.render.text.creditsText = show.creditsText;
        loaded.loaded = true;
        glFinish();
        state.counters["fixed_ms"] = msSince(start);

        start = Clock::now();
        StreamCursor loadingStream(desc.loadingStream, desc.loadingLength);
        ProjectLoadSettings loadingSettings = desc.loadingSettings;
        loadingSettings.particleQuads = &loaded.render.particleQuads;
        loadProject(loadingStream, loadingSettings, loaded.loading);
        state.counters["loading_ms"] = msSince(start);
        const EmbeddedData data = locateEmbeddedData(*show.embedded);

        start = Clock::now();
        Song song;
        prepareSongData(song, data.song);
        state.counters["song_ms"] = msSince(start);

        // The main project's sections in their load order, as loadProject runs them.
        StreamCursor c(data.mainStream, data.mainLength);
        start = Clock::now();
        const ProjectLoadSettings& settings = desc.mainSettings;
        TextureBuildSettings textures;
        textures.quality = settings.quality;
        textures.sizeTable = settings.sizeTable;
        textures.createGlTextures = true;
        buildTextures(c, textures, main.textures);
        glFinish();
        state.counters["textures_ms"] = msSince(start);

        start = Clock::now();
        main.selectionCount = loadSelections(c, main.selections);
        main.modelCount = loadModels(c, main.models, main.textures, main.selections, main.selectionCount,
                                    MeshBuildSettings{true});
        glFinish();
        state.counters["meshes_ms"] = msSince(start);

        start = Clock::now();
        int32_t largestEmitter = 0;
        main.worldCount = loadWorlds(c, main.worlds, main.models, main.textures, main.modelCount, largestEmitter);
        buildParticleQuads(loaded.render.particleQuads, largestEmitter);
        state.counters["worlds_ms"] = msSince(start);

        start = Clock::now();
        loadEventSection(c, main.worlds, main.worldCount, main);
        state.counters["events_ms"] = msSince(start);

        start = Clock::now();
        setScissorBand();
        reserveRenderTargets(loaded.render.graphics, targetsWritten(main));
        glFinish();
        state.counters["targets_ms"] = msSince(start);

        start = Clock::now();
        warmUpShow(main, loaded.render);
        state.counters["warm_up_ms"] = msSince(start);

        state.SetIterationTime(msSince(begin) / 1000.0);
        if (c.failed()) state.SkipWithError(("main stream: " + c.error).c_str());
        closeSurface(loaded);
    }
}

// One process loads and unloads both shows in turn, as a viewer or a batch renderer does; what an
// unload leaves behind would pile up cycle by cycle. Counters: the resident memory after the first
// cycle and after the last, and the growth between them in percent.
void BM_LoadCycles(benchmark::State& state) {
    const int cycles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!openSurface(state)) return;
        const Clock::time_point begin = Clock::now();
        uint64_t afterFirst = 0, afterLast = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
                Song song;
                prepareSongData(song, locateEmbeddedData(*show->embedded).song);
                LoadedShow loaded;
                if (!load(state, *show, loaded)) return;
                for (int32_t t = 0; t < show->showEndTime; t += 1000) playFrameAt(loaded.session, t);
                glFinish();
                unloadShow(loaded);
            }
            // What the allocator keeps for reuse is not what the unloads left behind.
            returnFreeMemory();
            (cycle == 0 ? afterFirst : afterLast) = residentBytes();
        }
        state.SetIterationTime(msSince(begin) / 1000.0);
        destroyOffscreenContext();
        state.counters["rss_first_mb"] = static_cast<double>(afterFirst) / (1 << 20);
        state.counters["rss_last_mb"] = static_cast<double>(afterLast) / (1 << 20);
        state.counters["growth_percent"] =
            100.0 * (static_cast<double>(afterLast) - static_cast<double>(afterFirst)) / static_cast<double>(afterFirst);
    }
}

// The stretches where kestrel's frames were slowest: the opening particle burst (0-5 s), the
// feedback stretch around 8-12 s and the modulated stretch at 17-20 s; marlin's opening.
BENCHMARK(BM_Stretch)
    ->Name("stretch")
    ->ArgNames({"show", "from", "to"})
    ->Args({0, 0, 500})
    ->Args({0, 800, 1200})
    ->Args({0, 1700, 2000})
    ->Args({1, 0, 500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoadCycles)
    ->Name("load_cycles")
    ->ArgName("cycles")
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Startup)
    ->Name("startup")
    ->ArgName("show")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
