// showtool render: plays a show's timeline offscreen and writes frames as PNG.
//
//   showtool render (--show NAME | FILE) [--variant V] [--quality Q] [--size WxH]
//                   (--time T -o FRAME.png | --from T0 --to T1 --fps N [--keep T,...] -o DIR)
//
// Times are show times in centiseconds. A sequence steps the show time at N frames per second from
// T0 (frame k at T0 + trunc(k * 100 / N)) through T1, dispatching every frame in order, so effects
// that keep state from frame to frame reproduce exactly. --keep writes only the frames at the times
// listed (each one of the sequence's), under the names they have in the whole sequence: the show is
// still played through every frame, only the writing is saved. A single frame is compressed hard; a
// sequence is compressed fast (zlib level 1, Sub filter) and encoded on a second thread while the
// next frame renders: the same pixels, the same bytes for the same frame every time.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl_context.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "shell/shell.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "render";

// Reads the frame back, bottom row first as GL gives it. The window has no alpha channel, so the
// image is made opaque.
void readFrame(std::vector<uint8_t>& pixels) {
    const int w = screen.screenWidth;
    const int h = screen.screenHeight;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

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

// Whether frame k = ceil((t - from) * fps / 100) of the sequence, the first not before t, falls on t.
bool isFrameTime(int32_t t, int32_t from, int32_t to, int32_t fps) {
    if (t < from || t > to) return false;
    const int64_t k = (static_cast<int64_t>(t - from) * fps + 99) / 100;
    return from + k * 100 / fps == t;
}

}  // namespace

int runRenderCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    std::string output;
    std::set<int32_t> keep;
    CommandLine line{kCommand,
                     "usage: showtool render (--show kestrel|marlin | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                       [--size WxH] (--time T -o FRAME.png | --from T0 --to T1 --fps N [--keep T,...] -o DIR)"};
    addFrameOptions(line.options, frames, true);
    line.options.push_back({"--keep", "T,...", "show times in centiseconds, 0 to 65535, separated by commas",
                            [&keep](const char* v) { return parseTimeList(v, keep); }});
    line.options.push_back({"-o", "OUT", "an output path", storeText(output)});
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    const int32_t width = frames.width, height = frames.height;
    const int32_t time = frames.time, from = frames.from, to = frames.to, fps = frames.fps;
    const bool single = time >= 0;
    const bool sequence = from >= 0 || to >= 0 || fps > 0;
    if (output.empty() || single == sequence || (sequence && (from < 0 || to < from || fps <= 0)))
        return usageError(line, "give -o and either --time T or --from T0 --to T1 --fps N (T0 <= T1)");
    if (!keep.empty() && single) return usageError(line, "--keep is for a sequence (--from T0 --to T1 --fps N)");
    for (int32_t t : keep)
        if (!isFrameTime(t, from, to, fps))
            return usageError(line, "--keep " + std::to_string(t) + " is not the time of a frame of the sequence (" +
                                        std::to_string(from) + " + trunc(k x 100 / " + std::to_string(fps) +
                                        ") up to " + std::to_string(to) + ")");
    if (int status = readInput(line, source)) return status;
    if (sequence) {
        std::error_code ec;
        std::filesystem::create_directories(output, ec);
        if (ec) return toolError(kCommand, "cannot create " + output + ": " + ec.message());
    }

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, width, height, projects)) return 1;
    ShowProject& main = projects.main;

    std::string error;
    if (single) {
        drawShowFrame(time, main);
        swapBuffers();
        std::vector<uint8_t> pixels;
        readFrame(pixels);
        const int w = screen.screenWidth, h = screen.screenHeight;
        // A negative stride walks the GL image upwards.
        if (writePngRgba(output, pixels.data() + static_cast<size_t>(h - 1) * w * 4, w, h, -w * 4, error)) return 0;
        return toolError(kCommand, error);
    }
    // A sequence is encoded quickly, on the second core while the next frame renders.
    PngSequenceWriter writer(PngCompression::Fast);
    for (int64_t k = 0;; ++k) {
        const int64_t t = from + k * 100 / fps;
        if (t > to) break;
        drawShowFrame(static_cast<int32_t>(t), main);
        swapBuffers();
        if (!keep.empty() && !keep.count(static_cast<int32_t>(t))) continue;
        std::vector<uint8_t> pixels = writer.takeBuffer();
        readFrame(pixels);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(k));
        if (!writer.submit((std::filesystem::path(output) / name).string(), std::move(pixels), screen.screenWidth,
                           screen.screenHeight, true))
            break;
    }
    if (writer.finish(error)) return 0;
    return toolError(kCommand, error);
}
