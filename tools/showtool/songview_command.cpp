// showtool songview: a song's overview for the person mixing it: the song rendered as the player
// plays it, its loudness and peaks as a release is measured, a loudness curve over the song's bars
// and a spectrogram.
//
//   showtool songview (--show NAME | FILE) -o DIR [--seconds S] [--variant V]
//
// Writes DIR/song.wav (16-bit at the song's master volume, as `audio` writes it), DIR/loudness.png
// (momentary and short-term loudness over time, the -16..-12 LUFS band shaded, a line every 8
// bars) and DIR/spectrogram.png, and prints integrated loudness, loudness range, true peak, sample
// peak, clipped samples and DC offset, then the short-term loudness of every 8 bars. The loudness
// figures are ffmpeg's ebur128 filter's; the spectrogram is sox's. S defaults to the song's length
// field.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "authoring/song_clock.h"
#include "platform/font.h"
#include "platform/png_writer.h"
#include "project/embedded.h"
#include "shows.h"
#include "song_wav.h"
#include "synth/song.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "songview";
constexpr int kSampleRate = 44100;

// A word for the shell, in single quotes.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The output's 16-bit samples, interleaved left and right.
bool readWavSamples(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    // Walk the RIFF chunks to "data".
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), &bytes[at + 8], n * 2);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = path + " has no data chunk";
    return false;
}

struct LoudnessFrame {
    double t, momentary, shortTerm, peak;  // seconds, LUFS, LUFS, dBFS (the louder channel's)
};

struct LoudnessSummary {
    double integrated = NAN, range = NAN, truePeak = NAN;
    std::vector<LoudnessFrame> frames;
};

// Runs ffmpeg's ebur128 filter over the file and reads its frame log and summary.
bool measureLoudness(const std::string& wav, LoudnessSummary& out, std::string& error) {
    const std::string command = "ffmpeg -hide_banner -nostats -v verbose -i " + shellQuoted(wav) +
                                " -filter_complex ebur128=peak=true:framelog=verbose -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        error = "cannot run ffmpeg";
        return false;
    }
    // The summary comes last (a first, empty one may come before the frames): its values are
    // the lines that start with them; the last of each wins.
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        if (const char* t = std::strstr(line, "] t: ")) {
            LoudnessFrame f{};
            const char* m = std::strstr(line, "M:");
            const char* s = std::strstr(line, "S:");
            const char* p = std::strstr(line, "FTPK:");
            if (!m || !s || !p) continue;
            f.t = std::atof(t + 5);
            f.momentary = std::atof(m + 2);
            f.shortTerm = std::atof(s + 2);
            char* end = nullptr;
            const double left = std::strtod(p + 5, &end);
            const double right = std::strtod(end, nullptr);
            f.peak = std::max(left, right);
            out.frames.push_back(f);
            continue;
        }
        if (std::strncmp(line, "    I:", 6) == 0) out.integrated = std::atof(line + 6);
        if (std::strncmp(line, "    LRA:", 8) == 0) out.range = std::atof(line + 8);
        if (std::strncmp(line, "    Peak:", 9) == 0) out.truePeak = std::strtod(line + 9, nullptr);
    }
    const int status = pclose(pipe);
    if (status != 0 || std::isnan(out.integrated)) {
        error = "ffmpeg's loudness measurement failed (is ffmpeg installed? scripts/setup.sh installs it)";
        return false;
    }
    return true;
}

struct Image {
    int width, height;
    std::vector<uint8_t> rgba;
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
};

void drawText(Image& image, const Font* font, const std::string& text, int x, int y) {
    if (!font) return;
    const int w = std::max(1, fontTextWidth(font, text.data(), text.size())), h = 14;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    CoverageBitmap bitmap{coverage.data(), w, h};
    drawFontText(font, text.data(), text.size(), 0, 0, bitmap);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (int a = coverage[static_cast<size_t>(j) * w + i]; a > 60) image.set(x + i, y + j, 220, 220, 220);
}

// Loudness from -48 LUFS (bottom) to 0 (top) over the song's length.
bool writeLoudnessPng(const std::string& path, const LoudnessSummary& s, double seconds,
                      const std::optional<authoring::SongClock>& clock, std::string& error) {
    Image image{1600, 360, {}};
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 255);
    const int left = 40, top = 10, plotW = image.width - left - 10, plotH = image.height - top - 30;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) image.set(x, y, 20, 22, 28);
    // Silence reads as -inf (or nan) and goes to the bottom.
    auto yOf = [&](double lufs) {
        const double v = lufs > -48.0 ? std::min(lufs, 0.0) : -48.0;
        return top + static_cast<int>(-v / 48.0 * plotH);
    };
    auto xOf = [&](double t) { return left + static_cast<int>(t / seconds * plotW); };
    for (int y = yOf(-12); y <= yOf(-16); ++y)
        for (int x = left; x < left + plotW; ++x) image.set(x, y, 30, 60, 40);
    Font* font = openFont("DejaVu Sans Mono", 12, 400, false);
    for (int level = 0; level >= -48; level -= 12) {
        for (int x = left; x < left + plotW; ++x) image.set(x, yOf(level), 60, 62, 70);
        drawText(image, font, std::to_string(level), 4, yOf(level) - 6);
    }
    if (clock) {
        for (int bar = 0;; bar += 8) {
            const double t = static_cast<double>(authoring::rowStartFrame(*clock, bar * 16)) / kSampleRate;
            if (t > seconds) break;
            for (int y = top; y < top + plotH; ++y) image.set(xOf(t), y, 70, 70, 90);
            drawText(image, font, std::to_string(bar), xOf(t) + 2, top + plotH + 4);
        }
    }
    struct Pen {
        int x = -1, y = -1;
    } peakPen, momentaryPen, shortTermPen;
    // A line from the pen's last point to (x, y), one step per pixel of the longer side.
    auto lineTo = [&](Pen& pen, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (pen.x < 0) pen = {x, y};
        const int steps = std::max({std::abs(x - pen.x), std::abs(y - pen.y), 1});
        for (int k = 0; k <= steps; ++k)
            image.set(pen.x + (x - pen.x) * k / steps, pen.y + (y - pen.y) * k / steps, r, g, b);
        pen = {x, y};
    };
    for (const LoudnessFrame& f : s.frames) {
        const int x = xOf(f.t);
        lineTo(peakPen, x, yOf(f.peak), 120, 60, 60);
        lineTo(momentaryPen, x, yOf(f.momentary), 90, 120, 180);
        lineTo(shortTermPen, x, yOf(f.shortTerm), 250, 210, 90);
    }
    drawText(image, font, "short-term (yellow), momentary (blue), peak dBFS (red); green: -16 to -12 LUFS; a line every 8 bars",
             left + 8, top + 2);
    if (font) closeFont(font);
    return writePngRgba(path, image.rgba.data(), image.width, image.height, 0, error);
}

}  // namespace

int runSongviewCommand(int argc, char** argv) {
    ShowSource source;
    std::string outDir;
    double seconds = 0;
    CommandLine line{kCommand, "usage: showtool songview (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) -o DIR [--seconds S] [--variant kestrel|marlin]"};
    line.input = InputKind::Song;
    line.takesQuality = false;
    line.options = {
        {"-o", "DIR", "an output directory", storeText(outDir), true},
        {"--seconds", "S", "a number of seconds above 0, up to 3600", storeSeconds(seconds, 3600)},
    };
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;
    const std::vector<uint8_t>& module = source.bytes;
    const Variant variant = source.variant;
    const std::string& name = source.name;
    std::string error;
    authoring::Song song;
    authoring::Diagnostics d;
    std::optional<authoring::SongClock> clock;
    if (authoring::readSongBinary(module, variant, song, d)) {
        authoring::SongClock c;
        if (authoring::songClock(song, c, error)) clock = c;
    }
    if (seconds <= 0) {
        seconds = clock && song.length > 0 ? static_cast<double>(authoring::rowStartFrame(*clock, song.length)) / kSampleRate : 10.0;
        seconds = std::min(seconds, 3600.0);
    }

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return toolError(kCommand, "cannot create " + outDir + ": " + ec.message());
    const std::filesystem::path dir(outDir);
    const std::string wav = (dir / "song.wav").string();
    const uint32_t frames = static_cast<uint32_t>(seconds * kSampleRate);
    if (!writeSongWav(module, variant, 0, frames, false, wav, error)) return toolError(kCommand, error);

    std::vector<int16_t> samples;
    if (!readWavSamples(wav, samples, error)) return toolError(kCommand, error);
    int peak = 0;
    size_t clipped = 0;
    double sum[2] = {0, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
        const int v = samples[i];
        peak = std::max(peak, std::abs(v));
        clipped += v >= 32767 || v <= -32767;
        sum[i & 1] += v;
    }
    const double perChannel = std::max<double>(1, static_cast<double>(samples.size() / 2));

    LoudnessSummary loudness;
    if (!measureLoudness(wav, loudness, error)) return toolError(kCommand, error);
    if (!writeLoudnessPng((dir / "loudness.png").string(), loudness, seconds, clock, error))
        return toolError(kCommand, error);
    const std::string spectrogram = "sox " + shellQuoted(wav) + " -n remix 1,2 spectrogram -x 1600 -Y 600 -z 90 -t " +
                                    shellQuoted(name) + " -o " + shellQuoted((dir / "spectrogram.png").string()) + " 2>&1";
    if (std::system(spectrogram.c_str()) != 0)
        return toolError(kCommand, "sox could not draw the spectrogram (is sox installed? scripts/setup.sh installs it)");

    std::printf("%s: %.1f s%s\n", name.c_str(), seconds,
                clock ? (", " + std::to_string(song.length / 16) + " bars").c_str() : "");
    std::printf("  integrated loudness %7.1f LUFS   (a release: -16 to -12)\n", loudness.integrated);
    std::printf("  loudness range      %7.1f LU\n", loudness.range);
    std::printf("  true peak           %7.1f dBTP   (a release: at most -1)\n", loudness.truePeak);
    std::printf("  sample peak         %7.1f dBFS, %zu clipped samples\n",
                peak > 0 ? 20 * std::log10(peak / 32768.0) : -INFINITY, clipped);
    std::printf("  DC offset           left %+.5f, right %+.5f of full scale\n", sum[0] / perChannel / 32768,
                sum[1] / perChannel / 32768);
    if (clock) {
        std::printf("  short-term loudness by 8 bars (median, LUFS):\n");
        for (int bar = 0;; bar += 8) {
            const double t0 = static_cast<double>(authoring::rowStartFrame(*clock, bar * 16)) / kSampleRate;
            const double t1 = static_cast<double>(authoring::rowStartFrame(*clock, (bar + 8) * 16)) / kSampleRate;
            if (t0 >= seconds) break;
            std::vector<double> s;
            for (const LoudnessFrame& f : loudness.frames)
                if (f.t >= t0 && f.t < t1) s.push_back(f.shortTerm);
            if (s.empty()) break;
            std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
            std::printf("    bars %3d-%3d  %6.1f\n", bar, bar + 7, s[s.size() / 2]);
        }
    }
    std::printf("  wrote %s, %s, %s\n", wav.c_str(), (dir / "loudness.png").string().c_str(),
                (dir / "spectrogram.png").string().c_str());
    return 0;
}
