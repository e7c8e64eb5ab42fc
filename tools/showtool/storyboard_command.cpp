// showtool storyboard: one image with frames of a whole show on a grid, each labelled with its show
// time and the song's bar and beat.
//
//   showtool storyboard (--show NAME | FILE) [--variant V] [--quality Q] [--every CS] [--size WxH]
//                       [--fps N] [--from T0] [--to T1] [--columns C] [--music SONG] -o SHEET.png
//
// The frames are those of `render`'s sequence: of a viewer playing from 0 at N frames per second
// (default 25), from the one on screen at T0 (default 0) through T1 (default the show's end). The
// first frame at or after T0, T0 + CS, T0 + 2 CS, ... (CS default 200) goes on the sheet, C to a
// row (default 8), each frame WxH (default 240x180). Only those frames are drawn: the session
// seeks from one to the next (session/session.h), updating the frames between and drawing those
// a later frame reads back, so each equals the frame of a render from 0. Labels name the bar and beat from the show's own song, or from
// --music (a song source or module) for a stream file.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "authoring/song_clock.h"
#include "platform/font.h"
#include "platform/gl_context.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "project/embedded.h"
#include "session/session.h"
#include "shell/shell.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "storyboard";
constexpr int kLabelHeight = 16;  // a strip under each frame for its label
constexpr int kGap = 4;           // pixels between frames, in the sheet's background colour
constexpr uint8_t kBackground = 24;

struct StoryboardOptions {
    int32_t every = 200;
    int32_t columns = 8;
    std::string music;
};

// The song clock that labels name bars by: the show's own song, or --music's. Nothing (labels
// then give the time only) for a stream file without --music.
bool labelClock(const ShowSource& source, const std::string& music, std::optional<authoring::SongClock>& clock) {
    authoring::Song song;
    authoring::Diagnostics d;
    if (!music.empty()) {
        if (!authoring::readSongFile(music, source.variant, song, d)) {
            toolError(kCommand, "cannot read the music " + music + ": " + d.text());
            return false;
        }
    } else if (source.show) {
        const EmbeddedData data = locateEmbeddedData(*source.show->embedded);
        std::vector<uint8_t> bytes(data.song, data.song + data.songLength);
        if (!authoring::readSongBinary(bytes, source.variant, song, d)) return true;
    } else {
        return true;
    }
    authoring::SongClock c;
    std::string error;
    if (!authoring::songClock(song, c, error)) {
        toolError(kCommand, "the music's clock: " + error);
        return false;
    }
    clock = c;
    return true;
}

struct Sheet {
    int width, height, tileWidth, tileHeight, columns;
    std::vector<uint8_t> rgba;
};

// Copies the frame just drawn (GL rows bottom first) into tile `index`, top row first.
void placeFrame(Sheet& sheet, int index, std::vector<uint8_t>& pixels) {
    const int w = screen.screenWidth, h = screen.screenHeight;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const int x0 = kGap + (index % sheet.columns) * (w + kGap);
    const int y0 = kGap + (index / sheet.columns) * (h + kLabelHeight + kGap);
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = pixels.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        uint8_t* to = sheet.rgba.data() + (static_cast<size_t>(y0 + y) * sheet.width + x0) * 4;
        std::memcpy(to, from, static_cast<size_t>(w) * 4);
        for (int x = 0; x < w; ++x) to[x * 4 + 3] = 255;  // the window has no alpha
    }
}

// Draws the label into the strip under tile `index`, light grey on the background.
void placeLabel(Sheet& sheet, int index, const Font* font, const std::string& text) {
    if (!font) return;
    const int w = sheet.tileWidth;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * kLabelHeight, 0);
    CoverageBitmap bitmap{coverage.data(), w, kLabelHeight};
    drawFontText(font, text.data(), text.size(), 2, 1, bitmap);
    const int x0 = kGap + (index % sheet.columns) * (w + kGap);
    const int y0 = kGap + (index / sheet.columns) * (sheet.tileHeight + kLabelHeight + kGap) + sheet.tileHeight;
    for (int y = 0; y < kLabelHeight; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = coverage[static_cast<size_t>(y) * w + x];
            uint8_t* p = sheet.rgba.data() + (static_cast<size_t>(y0 + y) * sheet.width + x0 + x) * 4;
            const uint8_t v = static_cast<uint8_t>(kBackground + (230 - kBackground) * a / 255);
            p[0] = p[1] = p[2] = v;
        }
}

std::string labelText(int32_t t, const std::optional<authoring::SongClock>& clock) {
    char time[32];
    std::snprintf(time, sizeof time, "%d.%02d s", t / 100, t % 100);
    std::string text = time;
    if (clock) text += "  " + authoring::songPositionText(*clock, t);
    return text;
}

}  // namespace

int runStoryboardCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    frames.width = 240;
    frames.height = 180;
    StoryboardOptions options;
    std::string output;
    CommandLine line{kCommand,
                     "usage: showtool storyboard (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                           [--every CS] [--size WxH] [--fps N] [--from T0] [--to T1]\n"
                     "                           [--columns C] [--music SONG] -o SHEET.png"};
    line.options = {
        {"--every", "CS", "centiseconds, 1 to 65535", [&options](const char* v) { return parseInt(v, 1, 65535, options.every); }},
        {"--columns", "C", "1 to 64", [&options](const char* v) { return parseInt(v, 1, 64, options.columns); }},
        {"--music", "SONG", "a song file", storeText(options.music)},
        {"-o", "SHEET.png", "an output path", storeText(output), true},
    };
    addFrameOptions(line.options, frames, false);
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;
    const int32_t fps = frames.fps > 0 ? frames.fps : 25;
    const int32_t from = frames.from >= 0 ? frames.from : 0;
    int32_t to = frames.to;
    if (int status = settleShowSpan(line, source, from, to)) return status;
    std::optional<authoring::SongClock> clock;
    if (!labelClock(source, options.music, clock)) return 1;

    const int tiles = (to - from) / options.every + 1;
    Sheet sheet;
    sheet.tileWidth = frames.width;
    sheet.tileHeight = frames.height;
    sheet.columns = std::min(options.columns, tiles);
    const int rows = (tiles + sheet.columns - 1) / sheet.columns;
    sheet.width = kGap + sheet.columns * (frames.width + kGap);
    sheet.height = kGap + rows * (frames.height + kLabelHeight + kGap);
    if (static_cast<int64_t>(sheet.width) * sheet.height > 16384LL * 16384LL)
        return usageError(line, "the sheet would be larger than 16384 x 16384 pixels: raise --every or lower --size");
    sheet.rgba.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, kBackground);
    for (size_t i = 3; i < sheet.rgba.size(); i += 4) sheet.rgba[i] = 255;

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, frames.width, frames.height, projects)) return 1;
    Font* font = openFont("DejaVu Sans Mono", 12, 400, false);

    ShowSession& session = projects.session;
    std::vector<uint8_t> pixels;
    int placed = 0;
    int64_t next = from;
    for (int64_t k = firstFrameOfSequence(from, fps); placed < tiles; ++k, next += options.every) {
        k = std::max(k, firstFrameAtOrAfter(static_cast<int32_t>(std::min<int64_t>(next, 65536)), fps));
        const int32_t t = frameTime(k, fps);
        if (t > to) break;
        playFrame(session, fps, k);
        swapBuffers();
        placeFrame(sheet, placed, pixels);
        placeLabel(sheet, placed, font, labelText(t, clock));
        ++placed;
    }
    if (font) closeFont(font);
    std::string error;
    if (!writePngRgba(output, sheet.rgba.data(), sheet.width, sheet.height, 0, error)) return toolError(kCommand, error);
    return 0;
}
