// showtool storyboard: one image with frames of a whole show on a grid, each labelled with its show
// time and the song's bar and beat.
//
//   showtool storyboard (--show NAME | FILE) [--variant V] [--quality Q] [--every CS] [--size WxH]
//                       [--fps N] [--from T0] [--to T1] [--columns C] [--music SONG] -o SHEET.png
//
// The show is played as `render` plays a sequence: every frame at N frames per second (default
// 25) from T0 (default 0) through T1 (default the show's end), dispatched in order, so effects that
// keep state from frame to frame look as they do when the show plays. The first frame at or after
// T0, T0 + CS, T0 + 2 CS, ... (CS default 200) goes on the sheet, C to a row (default 8), each
// frame WxH (default 240x180). Labels name the bar and beat from the show's own song, or from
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
                     "usage: showtool storyboard (--show kestrel|marlin | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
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

    std::vector<uint8_t> pixels;
    int placed = 0;
    int64_t next = from;
    for (int64_t k = 0; placed < tiles; ++k) {
        const int64_t t = from + k * 100 / fps;
        if (t > to) break;
        drawShowFrame(static_cast<int32_t>(t), projects.main);
        swapBuffers();
        if (t < next) continue;
        placeFrame(sheet, placed, pixels);
        placeLabel(sheet, placed, font, labelText(static_cast<int32_t>(t), clock));
        ++placed;
        next += options.every;
    }
    if (font) closeFont(font);
    std::string error;
    if (!writePngRgba(output, sheet.rgba.data(), sheet.width, sheet.height, 0, error)) return toolError(kCommand, error);
    return 0;
}
