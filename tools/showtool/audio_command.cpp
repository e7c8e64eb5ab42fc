// showtool audio: renders a song offline into a WAV file.
//
//   showtool audio (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) -o OUT.wav [--seconds S] [--from T] [--variant kestrel|marlin]
//                  [--float]
//
// The song is prepared, stepped and mixed exactly as the player does it (the same preparation, the
// same pacing, flush-to-zero on), so the same input always gives the same file, and the samples
// are those the player plays. The output is 44100 Hz stereo: 16-bit samples converted with the
// song's master volume, or with --float the 32-bit float mix itself. --from T starts the file at
// show time T (centiseconds; show time is music time): the song is brought there by a seek, and
// the file is the matching slice of the one rendered from the start, sample for sample.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/variant.h"
#include "song_wav.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "audio";
constexpr double DEFAULT_SECONDS = 10.0;

}  // namespace

int runAudioCommand(int argc, char** argv) {
    ShowSource source;
    std::string output;
    double seconds = DEFAULT_SECONDS;
    int32_t from = 0;
    bool asFloat = false;
    CommandLine line{kCommand,
                     "usage: showtool audio (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) -o OUT.wav [--seconds S] [--from T] [--variant kestrel|marlin]\n"
                     "                      [--float]"};
    line.input = InputKind::Song;
    line.takesQuality = false;
    line.options = {
        {"-o", "OUT.wav", "an output file", storeText(output), true},
        {"--seconds", "S", "a positive number of seconds", storeSeconds(seconds, HUGE_VAL)},
        {"--from", "T", "a show time in centiseconds, 0 to 65535",
         [&from](const char* text) { return parseInt(text, 0, 65535, from); }},
        {"--float", nullptr, nullptr, [&asFloat](const char*) { return asFloat = true; }},
    };
    if (int status = parseCommandLine(line, argc, argv, source)) return status;

    // 16-bit or float stereo data must stay below the 4 GiB limit of a RIFF file.
    const double frameCount = std::floor(seconds * SAMPLE_RATE + 0.5);
    const double maxFrames = (4294967295.0 - 64) / (asFloat ? 8 : 4);
    if (frameCount < 1 || frameCount > maxFrames)
        return usageError(line, "--seconds gives " + std::to_string(frameCount) + " frames; a WAV file holds 1 to " +
                                    std::to_string(static_cast<int64_t>(maxFrames)));
    const uint32_t frames = static_cast<uint32_t>(frameCount);

    // A song source is compiled first, and its own variant applies.
    if (int status = readInput(line, source)) return status;
    const std::vector<uint8_t>& module = source.bytes;
    const Variant variant = source.variant;

    std::string error;

    const int64_t skip = static_cast<int64_t>(from) * (SAMPLE_RATE / 100);
    if (!writeSongWav(module, variant, skip, frames, asFloat, output, error)) return toolError(kCommand, error);
    return 0;
}
