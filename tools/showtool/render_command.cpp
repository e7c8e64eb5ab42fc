// showtool render: plays a show's timeline offscreen and writes frames as PNG.
//
//   showtool render (--show NAME | FILE) [--variant V] [--quality Q] [--size WxH]
//                   (--time T -o FRAME.png | --from T0 --to T1 --fps N [--keep T,...] [--jobs J] -o DIR)
//
// Times are show times in centiseconds. A sequence is the frames of a viewer who plays the show
// from 0 at N frames per second (frame k at trunc(k * 100 / N), session/session.h) that are on
// screen from T0 through T1: the first at T0 (or, when no frame falls on T0, the one still on
// screen then) to the last at or before T1, written as frame-00000.png on. A sequence that does
// not start at 0 seeks first: its frames equal, byte for byte, the same frames of a render from 0.
// --time T seeks as a 60 fps viewer (the rate the player aims for) who played every frame before T
// and then draws T itself. --keep writes only the frames at the times listed (each one of the
// sequence's), under the names they have in the whole sequence: the show is still played through
// every frame, only the writing is saved. --jobs J splits the sequence into J runs of frames, each
// rendered by a process of its own that seeks to its first frame: the same files, byte for byte.
// A single frame is compressed hard; a sequence is compressed fast (zlib level 1, Sub filter) and
// encoded on a second thread while the next frame renders: the same pixels, the same bytes for the
// same frame every time.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "session/session.h"
#include "shell/shell.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "render";

// Parses "T,T,..." (show times, 0 to 65535) into `times`; false if anything else is there.
bool parseTimeList(const char* text, std::set<int32_t>& times) {
    times.clear();
    std::string rest = text;
    for (size_t start = 0;;) {
        const size_t comma = rest.find(',', start);
        int32_t t = 0;
        if (!parseInt(rest.substr(start, comma - start).c_str(), 0, 65535, t)) return false;
        times.insert(t);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The default frame step of a single frame's seek: the rate the player aims for.
constexpr int32_t kSingleFrameFps = 60;

// Whether t is the time of a frame of the sequence of frames first .. last.
bool isFrameTime(int32_t t, int64_t first, int64_t last, int32_t fps) {
    const int64_t k = firstFrameAtOrAfter(t, fps);
    return k >= first && k <= last && frameTime(k, fps) == t;
}

}  // namespace

int runRenderCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    std::string output;
    std::set<int32_t> keep;
    int32_t jobs = 1;
    CommandLine line{kCommand,
                     "usage: showtool render (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                       [--size WxH] (--time T -o FRAME.png | --from T0 --to T1 --fps N [--keep T,...]\n"
                     "                       [--jobs J] -o DIR)"};
    addFrameOptions(line.options, frames, true);
    line.options.push_back({"--keep", "T,...", "show times in centiseconds, 0 to 65535, separated by commas",
                            [&keep](const char* v) { return parseTimeList(v, keep); }});
    line.options.push_back({"--jobs", "J", "1 to 64 processes", [&jobs](const char* v) { return parseInt(v, 1, 64, jobs); }});
    line.options.push_back({"-o", "OUT", "an output path", storeText(output)});
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    const int32_t width = frames.width, height = frames.height;
    const int32_t time = frames.time, from = frames.from, to = frames.to, fps = frames.fps;
    const bool single = time >= 0;
    const bool sequence = from >= 0 || to >= 0 || fps > 0;
    if (output.empty() || single == sequence || (sequence && (from < 0 || to < from || fps <= 0)))
        return usageError(line, "give -o and either --time T or --from T0 --to T1 --fps N (T0 <= T1)");
    if (!keep.empty() && single) return usageError(line, "--keep is for a sequence (--from T0 --to T1 --fps N)");
    if (jobs > 1 && single) return usageError(line, "--jobs is for a sequence (--from T0 --to T1 --fps N)");
    SequenceFrames frameRange;
    if (sequence) {
        frameRange.fps = fps;
        frameRange.first = firstFrameOfSequence(from, fps);
        frameRange.last = frameOnScreenAt(to, fps);
    }
    for (int32_t t : keep)
        if (!isFrameTime(t, frameRange.first, frameRange.last, fps))
            return usageError(line, "--keep " + std::to_string(t) + " is not the time of a frame of the sequence (" +
                                        "trunc(k x 100 / " + std::to_string(fps) + ") from " + std::to_string(from) +
                                        " to " + std::to_string(to) + ")");
    if (int status = readInput(line, source)) return status;
    if (sequence) {
        std::error_code ec;
        std::filesystem::create_directories(output, ec);
        if (ec) return toolError(kCommand, "cannot create " + output + ": " + ec.message());
        return renderSequenceInJobs(kCommand, source, width, height, frameRange, jobs, keep, output);
    }

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, width, height, projects)) return 1;
    ShowSession& session = projects.session;
    seek(session, time, kSingleFrameFps);
    playFrameAt(session, time);
    swapBuffers();
    std::vector<uint8_t> pixels;
    readShowFrame(pixels);
    const int w = screen.screenWidth, h = screen.screenHeight;
    std::string error;
    // A negative stride walks the GL image upwards.
    if (writePngRgba(output, pixels.data() + static_cast<size_t>(h - 1) * w * 4, w, h, -w * 4, error)) return 0;
    return toolError(kCommand, error);
}
