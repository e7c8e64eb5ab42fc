// showtool frametimes: how long each frame of a show takes to draw, second by second.
//
//   showtool frametimes (--show NAME | FILE) [--variant V] [--quality Q] [--size WxH] [--fps N]
//                       [--from T0] [--to T1]
//
// Plays the show offscreen at a fixed step, as `showtool render` plays a sequence (default 800x600,
// 60 frames per second, the whole show; a stream FILE needs --to; a later T0 seeks first, untimed),
// and times every frame from the clear to glFinish, so the GL work of the frame is counted, not only the calls that queue it. For
// each second of show time it prints the median and the slowest frame, the minor page faults per
// frame (the whole process, the GL driver's threads included) and the events the slowest frame
// dispatched, as type:layer. A frame must stay under 16.7 ms to play at 60 frames per second.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "format/events.h"
#include "platform/gl_context.h"
#include "platform/memory.h"
#include "session/session.h"
#include "shell/shell.h"
#include "timeline/timeline.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "frametimes";
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// One second of show time: every frame's time, and the slowest frame's events.
struct SecondStats {
    int32_t second = -1;
    std::vector<double> frameMs;
    uint64_t faults = 0;
    double slowestMs = -1.0;
    int32_t slowestTime = 0;
    std::vector<int32_t> slowestEvents;  // indices into the project's events
};

double median(std::vector<double>& values) {
    const size_t n = values.size();
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2), values.end());
    const double upper = values[n / 2];
    if (n % 2 != 0) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2));
    return (lower + upper) / 2.0;
}

void printSecond(SecondStats& s, const ShowProject& project) {
    if (s.frameMs.empty()) return;
    const size_t frames = s.frameMs.size();
    std::printf("%6d %6zu %9.2f %10.2f %8d %12.1f  ", s.second, frames, median(s.frameMs), s.slowestMs,
                s.slowestTime, static_cast<double>(s.faults) / static_cast<double>(frames));
    if (s.slowestEvents.empty()) std::printf("-");
    for (size_t i = 0; i < s.slowestEvents.size(); ++i) {
        const TimelineEvent& e = project.events[s.slowestEvents[i]];
        std::printf("%s%s:%d", i ? " " : "", eventTypeNames[e.type], e.layer);
    }
    std::printf("\n");
}

}  // namespace

int runFrametimesCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    frames.fps = 60;
    frames.from = 0;
    CommandLine line{kCommand,
                     "usage: showtool frametimes (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                           [--size WxH] [--fps N] [--from T0] [--to T1]"};
    // The report goes to standard output: the command takes no -o.
    addFrameOptions(line.options, frames, false);
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;
    const int32_t from = frames.from, fps = frames.fps;
    int32_t to = frames.to;
    if (int status = settleShowSpan(line, source, from, to)) return status;

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, frames.width, frames.height, projects)) return 1;
    ShowProject& main = projects.main;

    std::printf("%s at %dx%d, %d frames per second, show time %d to %d; milliseconds from clear to glFinish\n",
                source.show ? source.show->name : source.path.c_str(), frames.width, frames.height, fps, from,
                to);
    std::printf("second frames median_ms slowest_ms   at_cs faults/frame  events in the slowest frame (type:layer)\n");

    SecondStats current;
    current.slowestEvents.reserve(static_cast<size_t>(main.eventCount));
    // Reserved up front, so the report's own bookkeeping adds no page faults to the frames.
    std::vector<double> all;
    all.reserve(static_cast<size_t>((static_cast<int64_t>(to - from) + 1) * fps / 100 + 2));
    current.frameMs.reserve(static_cast<size_t>(fps) + 1);
    uint64_t allFaults = 0;
    double slowestMs = -1.0;
    int32_t slowestTime = 0;
    int64_t overBudget = 0;
    using Clock = std::chrono::steady_clock;
    ShowSession& session = projects.session;
    const int64_t first = firstFrameOfSequence(from, fps), last = frameOnScreenAt(to, fps);
    seekToFrame(session, fps, first);
    glFinish();
    for (int64_t k = first; k <= last; ++k) {
        const int32_t t = frameTime(k, fps);
        if (t / 100 != current.second) {
            printSecond(current, main);
            current.second = t / 100;
            current.frameMs.clear();
            current.faults = 0;
            current.slowestMs = -1.0;
        }
        const uint64_t faultsBefore = minorPageFaults();
        const Clock::time_point start = Clock::now();
        playFrame(session, fps, k);
        swapBuffers();
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const uint64_t faults = minorPageFaults() - faultsBefore;

        current.frameMs.push_back(ms);
        current.faults += faults;
        all.push_back(ms);
        allFaults += faults;
        overBudget += ms > kFrameBudgetMs;
        if (ms > slowestMs) slowestMs = ms, slowestTime = t;
        if (ms > current.slowestMs) {
            current.slowestMs = ms;
            current.slowestTime = t;
            current.slowestEvents.clear();
            for (int32_t i = 0; i < main.eventCount; ++i)
                if (main.events[i].active) current.slowestEvents.push_back(i);
        }
    }
    printSecond(current, main);
    const size_t count = all.size();
    std::printf("all %zu frames: median %.2f ms, slowest %.2f ms at %d, %lld over %.1f ms, %.1f faults/frame\n", count,
                median(all), slowestMs, slowestTime, static_cast<long long>(overBudget), kFrameBudgetMs,
                static_cast<double>(allFaults) / static_cast<double>(count));
    return 0;
}
