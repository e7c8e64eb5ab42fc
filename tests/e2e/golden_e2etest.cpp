// Golden frames and golden audio: both shows played by showtool as an author plays them, their
// frames at chosen times compared with the pictures under tests/golden/, their songs' samples with
// the digests there. Whatever changes what a show draws or plays fails here until the goldens are
// refreshed on purpose: `bash scripts/refresh-golden.sh` runs these tests with SHOW_GOLDEN_REFRESH=1,
// and they then write what they rendered over the goldens and say what changed.
//
// Frames are 200 x 150, a quarter of the default 800 x 600 each way: the same 4:3 screen with the
// 16:9 band and its bars, and the credits' 800 x 600 units falling on whole pixels every four;
// small enough that a frame is 8 to 40 KB of PNG and costs little to draw, large enough that the
// credits' lines and the sprites are pixels apart. Each show plays from 0 at 10 frames per second
// (the least that lands a frame in every 10 cs particle burst; trails and feedback keep their state
// from frame to frame), and only the frames at the chosen times are written.
//
// llvmpipe draws the same pixels every time on one machine, so frames made on the Mesa that made
// the goldens (tests/golden/opengl.txt, from `showtool info`) must match exactly. Another Mesa
// may round blends and texture filtering a level or so differently, and a trail feeds that back
// frame after frame; then a tolerance applies, and the test says so. The synthesizer is bit-exact
// everywhere: every 0.1 s of the 16-bit samples must give its digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png_reader.h"
#include "platform/png_writer.h"
#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 200, kHeight = 150;
constexpr int kFps = 10;

// On another Mesa: every channel within this many levels of the golden, except at most this share
// of the pixels (edges a changed rasteriser moves by a pixel).
constexpr int kOtherMesaLevels = 3;
constexpr double kOtherMesaOutlierShare = 0.01;

constexpr int kSampleRate = 44100;
constexpr int kChunkFrames = kSampleRate / 10;  // 0.1 s
constexpr size_t kChunkBytes = kChunkFrames * 2 * sizeof(int16_t);

struct GoldenFrame {
    int time;  // show time in cs, a multiple of 100 / kFps
    const char* what;
};

struct SongStretch {
    int from;  // show time in cs
    int seconds;
};

struct GoldenShow {
    const char* name;
    std::vector<GoldenFrame> frames;
    std::vector<SongStretch> song;
};

// Times from docs/shows/kestrel.md and docs/shows/marlin.md: a frame in each screen effect, in
// particle trails and just after bursts, and kestrel's credits. The songs: their first seconds,
// and a stretch where most of their units play: main A from bar 40 in kestrel's (groove, bass,
// pads, arpeggio, lead motif and counter-voice) and from bar 48 in marlin's (the same, with its
// crash). Not later: the song before a stretch is rendered too.
const GoldenShow kKestrel = {
    "kestrel",
    {{3120, "ember's burn-out under the blur, dust in the light"},
     {5300, "the tunnel's feedback trail, sparks streaming"},
     {7150, "forge just after a burst, sparks with trails"},
     {10500, "abyss under its soft trail, bubbles"},
     {14500, "prism's carousel under its feedback trail"},
     {16200, "nova's ring of sparks just after a burst, feedback"},
     {16700, "nova self-modulated after a burst"},
     {18000, "the credits over the dunes and their sand"}},
    {{0, 4}, {7876, 4}}};
const GoldenShow kMarlin = {
    "marlin",
    {{2000, "sonar: the pulse rings and the title on the water"},
     {5800, "lattice under its feedback, motes with trails"},
     {6900, "reactor just after a burst, sparks with trails"},
     {10700, "spires just after a burst, flakes falling"},
     {12500, "drift under its blur, bubbles"},
     {17900, "surge under its zooming feedback, the fountain"}},
    {{0, 4}, {9143, 4}}};

bool refreshing() {
    const char* v = std::getenv("SHOW_GOLDEN_REFRESH");
    return v && *v && std::strcmp(v, "0") != 0;
}

fs::path goldenDir() { return GOLDEN_DIR; }

// Where a run leaves what it rendered, for a person to look at when a comparison fails.
fs::path outputDir() { return GOLDEN_OUTPUT_DIR; }

std::string fiveDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%05d", n);
    return text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The "opengl:" and "renderer:" lines of `showtool info`, which name the Mesa that showtool draws
// with; empty, with a failure recorded, if showtool cannot say. `dir` is the test's own (the shows'
// tests run side by side).
std::string openglLines(const fs::path& dir) {
    // An empty project: no textures, selections, models, worlds or events to load.
    writeBytes(dir / "empty.stream", {0, 0, 0, 0, 0, 0});
    CommandResult r = runCommand(showtool("info " + (dir / "empty.stream").string()));
    std::string lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("opengl: ", 0) == 0 || line.rfind("renderer: ", 0) == 0) lines += line + "\n";
    if (r.status != 0 || lines.empty()) ADD_FAILURE() << "showtool info names no OpenGL:\n" << r.output;
    return lines;
}

bool readRgba(const fs::path& png, std::vector<uint8_t>& pixels, std::string& error) {
    int w = 0, h = 0;
    if (!readPngRgba(png.string(), pixels, w, h, error)) return false;
    if (w != kWidth || h != kHeight) {
        error = "is " + std::to_string(w) + " x " + std::to_string(h) + ", not " + std::to_string(kWidth) + " x " +
                std::to_string(kHeight);
        return false;
    }
    return true;
}

struct FrameDifference {
    int pixels = 0;   // pixels with any channel different
    int beyond = 0;   // of those, pixels with a channel more than the allowed levels off
    int largest = 0;  // the largest difference of a channel, in levels
    int largestX = 0, largestY = 0;
};

// Compares two frames channel by channel (alpha included), and draws the difference: the golden
// dimmed to a quarter in grey where they agree, blue where a pixel differs within `levels`, red
// where it differs by more.
FrameDifference compareFrames(const std::vector<uint8_t>& got, const std::vector<uint8_t>& golden, int levels,
                              std::vector<uint8_t>& picture) {
    FrameDifference d;
    picture.assign(got.size(), 255);
    for (size_t i = 0; i < got.size(); i += 4) {
        int most = 0;
        for (size_t c = 0; c < 4; ++c) most = std::max(most, std::abs(got[i + c] - golden[i + c]));
        uint8_t* p = &picture[i];
        if (most == 0) {
            const uint8_t grey = static_cast<uint8_t>((golden[i] * 77 + golden[i + 1] * 150 + golden[i + 2] * 29) >> 10);
            p[0] = p[1] = p[2] = grey;
            continue;
        }
        ++d.pixels;
        const bool beyond = most > levels;
        d.beyond += beyond;
        p[0] = beyond ? 255 : 0;
        p[1] = beyond ? 0 : 128;
        p[2] = beyond ? 0 : 255;
        if (most > d.largest) {
            d.largest = most;
            d.largestX = static_cast<int>(i / 4 % kWidth);
            d.largestY = static_cast<int>(i / 4 / kWidth);
        }
    }
    return d;
}

std::string levelsText(int n) { return std::to_string(n) + (n == 1 ? " level" : " levels"); }

std::string describe(const FrameDifference& d) {
    return std::to_string(d.pixels) + " of " + std::to_string(kWidth * kHeight) + " pixels differ, by up to " +
           levelsText(d.largest) + " (at x " + std::to_string(d.largestX) + ", y " + std::to_string(d.largestY) + ")";
}

// The difference picture four times the frame's size each way, so that a single pixel stands out.
constexpr int kZoom = 4;

bool writeZoomed(const fs::path& path, const std::vector<uint8_t>& picture, std::string& error) {
    std::vector<uint8_t> zoomed(picture.size() * kZoom * kZoom);
    const int w = kWidth * kZoom;
    for (int y = 0; y < kHeight * kZoom; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&zoomed[(static_cast<size_t>(y) * w + x) * 4],
                        &picture[(static_cast<size_t>(y / kZoom) * kWidth + x / kZoom) * 4], 4);
    return writePngRgba(path.string(), zoomed.data(), w, kHeight * kZoom, 0, error);
}

// Each line of `text` indented by four spaces.
std::string indented(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out += "    " + line + "\n";
    return out;
}

void checkFrames(const GoldenShow& show) {
    const fs::path out = outputDir() / show.name;
    fs::remove_all(out);
    fs::create_directories(out);
    // What an earlier run left of this show's failures would read as this run's.
    for (const auto& entry : fs::directory_iterator(outputDir()))
        if (entry.path().filename().string().rfind(std::string(show.name) + "-", 0) == 0 &&
            entry.path().extension() == ".png")
            fs::remove(entry.path());

    std::string keep;
    int last = 0;
    for (const GoldenFrame& f : show.frames) {
        keep += (keep.empty() ? "" : ",") + std::to_string(f.time);
        last = std::max(last, f.time);
    }
    CommandResult r = runCommand(showtool(std::string("render --show ") + show.name + " --size " +
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --from 0 --to " +
                                          std::to_string(last) + " --fps " + std::to_string(kFps) + " --keep " + keep +
                                          " -o " + out.string()));
    ASSERT_EQ(r.status, 0) << r.output;

    const std::string opengl = openglLines(out);
    ASSERT_FALSE(opengl.empty());
    const bool refresh = refreshing();
    int levels = 0;
    double outlierShare = 0;
    if (!refresh) {
        const fs::path made = goldenDir() / "opengl.txt";
        ASSERT_TRUE(fs::exists(made)) << made.string() << " is missing: run bash scripts/refresh-golden.sh";
        const std::string madeWith = readText(made);
        if (madeWith != opengl) {
            levels = kOtherMesaLevels;
            outlierShare = kOtherMesaOutlierShare;
            std::printf("golden frames of %s: made on another OpenGL than this one, so compared within a tolerance: every "
                        "channel within %s, except at most %g %% of the pixels\n  made on:\n%s  this is:\n%s",
                        show.name, levelsText(levels).c_str(), outlierShare * 100, indented(madeWith).c_str(),
                        indented(opengl).c_str());
        } else {
            std::printf("golden frames of %s: the same OpenGL as made them, compared exactly\n", show.name);
        }
    }
    const int outliersAllowed = static_cast<int>(outlierShare * kWidth * kHeight);

    std::set<fs::path> kept;
    for (const GoldenFrame& f : show.frames) {
        const std::string label = std::string(show.name) + " at " + std::to_string(f.time) + " cs (" + f.what + ")";
        const fs::path rendered = out / ("frame-" + fiveDigits(f.time * kFps / 100) + ".png");
        const fs::path golden = goldenDir() / (std::string(show.name) + "-" + fiveDigits(f.time) + ".png");
        kept.insert(golden.filename());
        std::vector<uint8_t> got, want, picture;
        std::string error;
        ASSERT_TRUE(readRgba(rendered, got, error)) << label << ": " << rendered.string() << " " << error;
        const bool hasGolden = fs::exists(golden);
        if (hasGolden && !readRgba(golden, want, error)) {
            ADD_FAILURE() << label << ": " << golden.string() << " " << error;
            continue;
        }
        const FrameDifference d = hasGolden ? compareFrames(got, want, levels, picture) : FrameDifference{};
        if (refresh) {
            if (hasGolden && d.pixels == 0) {
                std::printf("  %s: unchanged\n", label.c_str());
                continue;
            }
            std::printf("  %s: %s\n", label.c_str(), hasGolden ? ("changed, " + describe(d)).c_str() : "new");
            ASSERT_TRUE(writePngRgba(golden.string(), got.data(), kWidth, kHeight, 0, error)) << error;
            continue;
        }
        if (!hasGolden) {
            ADD_FAILURE() << label << ": no golden " << golden.string() << ": run bash scripts/refresh-golden.sh";
            continue;
        }
        if (d.beyond > outliersAllowed) {
            const fs::path keptFrame = outputDir() / (std::string(show.name) + "-" + fiveDigits(f.time) + ".png");
            const fs::path difference = outputDir() / (std::string(show.name) + "-" + fiveDigits(f.time) + "-diff.png");
            fs::copy_file(rendered, keptFrame, fs::copy_options::overwrite_existing);
            std::string written = "the frame is " + keptFrame.string();
            if (writeZoomed(difference, picture, error))
                written += ",\n  the difference, 4 times larger (" +
                           std::string(levels ? "red: beyond the tolerance, blue: within it" : "red: differs") +
                           ", grey: the golden where equal) " + difference.string();
            ADD_FAILURE() << label << ": " << describe(d)
                          << (levels ? ", " + std::to_string(d.beyond) + " by more than " + levelsText(levels) + ", " +
                                           std::to_string(outliersAllowed) + " allowed"
                                     : std::string(" (compared exactly)"))
                          << "\n  " << written
                          << "\n  if the change is intended, run bash scripts/refresh-golden.sh";
        }
    }
    if (refresh) {
        // Goldens of frames no longer listed go; the Mesa that made them is recorded.
        for (const auto& entry : fs::directory_iterator(goldenDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(show.name) + "-", 0) == 0 && entry.path().extension() == ".png" &&
                !kept.count(entry.path().filename())) {
                std::printf("  %s: removed\n", name.c_str());
                fs::remove(entry.path());
            }
        }
        if (readText(goldenDir() / "opengl.txt") != opengl) {
            writeText(goldenDir() / "opengl.txt", opengl);
            std::printf("  opengl.txt: now\n%s", opengl.c_str());
        }
    }
}

// 64-bit FNV-1a.
uint64_t digest(const uint8_t* bytes, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// The sample bytes of a 16-bit WAV file that showtool audio wrote: its data chunk.
bool readWavData(const fs::path& path, std::vector<uint8_t>& data, std::string& error) {
    const std::string file = readText(path);
    size_t at = 12;
    if (file.size() < at || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) {
        error = "is not a WAV file";
        return false;
    }
    while (at + 8 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at + 4);
        const size_t size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<size_t>(p[3]) << 24;
        if (file.compare(at, 4, "data") == 0) {
            if (at + 8 + size > file.size()) break;
            data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = "has no whole data chunk";
    return false;
}

// One line a chunk: the stretch's start (cs), the chunk's start in the stretch (s), its digest.
using Digests = std::map<std::pair<int, int>, uint64_t>;  // (from, chunk index) -> digest

std::string chunkStart(int from, int chunk) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", from / 100.0 + chunk / 10.0);
    return text;
}

Digests parseDigests(const std::string& text) {
    Digests digests;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int from = 0;
        double offset = 0;
        std::string hex;
        if (fields >> from >> offset >> hex)
            digests[{from, static_cast<int>(offset * 10 + 0.5)}] = std::strtoull(hex.c_str(), nullptr, 16);
    }
    return digests;
}

void checkSong(const GoldenShow& show) {
    const fs::path out = outputDir();
    fs::create_directories(out);
    const fs::path goldenFile = goldenDir() / (std::string(show.name) + "-song.txt");
    const bool refresh = refreshing();
    if (!refresh) {
        ASSERT_TRUE(fs::exists(goldenFile)) << goldenFile.string() << " is missing: run bash scripts/refresh-golden.sh";
    }
    const Digests golden = parseDigests(readText(goldenFile));

    std::string text = std::string("# ") + show.name +
                       "'s song as showtool audio renders it: a 64-bit FNV-1a digest of each 0.1 s (4410 frames) of\n"
                       "# its 16-bit stereo samples. Columns: the stretch's show time (cs), the chunk's start in the\n"
                       "# stretch (s), the digest. Written by scripts/refresh-golden.sh.\n";
    bool changed = false;
    for (const SongStretch& stretch : show.song) {
        const fs::path wav = out / (std::string(show.name) + "-song-" + fiveDigits(stretch.from) + ".wav");
        CommandResult r = runCommand(showtool(std::string("audio --show ") + show.name + " --from " +
                                              std::to_string(stretch.from) + " --seconds " +
                                              std::to_string(stretch.seconds) + " -o " + wav.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<uint8_t> data;
        std::string error;
        ASSERT_TRUE(readWavData(wav, data, error)) << wav.string() << " " << error;
        const int chunks = stretch.seconds * 10;
        ASSERT_EQ(data.size(), chunks * kChunkBytes) << wav.string();

        std::vector<int> differing;
        for (int i = 0; i < chunks; ++i) {
            const uint64_t d = digest(&data[i * kChunkBytes], kChunkBytes);
            char line[64];
            std::snprintf(line, sizeof line, "%d %d.%d %016llx\n", stretch.from, i / 10, i % 10,
                          static_cast<unsigned long long>(d));
            text += line;
            const auto g = golden.find({stretch.from, i});
            if (g == golden.end() || g->second != d) differing.push_back(i);
        }
        const std::string label = std::string(show.name) + "'s song from " + chunkStart(stretch.from, 0) + " (" +
                                  std::to_string(stretch.seconds) + " s)";
        if (differing.empty()) {
            if (refresh) std::printf("  %s: unchanged\n", label.c_str());
            continue;
        }
        changed = true;
        std::string where = std::to_string(differing.size()) + " of " + std::to_string(chunks) +
                            " chunks of 0.1 s differ, the first at " + chunkStart(stretch.from, differing[0]) + ", " +
                            std::to_string(differing[0] / 10) + "." + std::to_string(differing[0] % 10) +
                            " s into the stretch (sample frame " + std::to_string(differing[0] * kChunkFrames) + ")";
        if (refresh) {
            std::printf("  %s: %s\n", label.c_str(), golden.empty() ? "new" : ("changed, " + where).c_str());
            continue;
        }
        ADD_FAILURE() << label << ": " << where << "\n  the render is " << wav.string()
                      << "\n  if the change is intended, run bash scripts/refresh-golden.sh";
    }
    if (refresh && (changed || readText(goldenFile) != text)) writeText(goldenFile, text);
}

// One test each, so that a test run plays them side by side.
TEST(GoldenFrames, Kestrel) { checkFrames(kKestrel); }
TEST(GoldenFrames, Marlin) { checkFrames(kMarlin); }
TEST(GoldenSong, Kestrel) { checkSong(kKestrel); }
TEST(GoldenSong, Marlin) { checkSong(kMarlin); }

}  // namespace
