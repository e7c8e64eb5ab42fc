// showtool audio: renders a song offline into a WAV file.
//
//   showtool audio --show kestrel|marlin | FILE -o OUT.wav [--seconds S] [--from T] [--variant kestrel|marlin]
//                  [--float]
//
// The song is stepped and mixed exactly as the audio thread does it (a row step before the first
// frame, every row one chunk, split only at one second), with flush-to-zero on and the drum noise
// from a generator seeded 1, so the same input always gives the same file. The output is 44100 Hz
// stereo: 16-bit samples converted with the song's master volume, or with --float the 32-bit
// float mix itself. --from T starts the file at show time T (centiseconds; show time is music
// time), the song before it rendered and dropped.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "project/embedded.h"
#include "shows.h"
#include "song_wav.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "tool.h"

namespace {

const char* const audioUsage =
    "usage: showtool audio --show kestrel|marlin | FILE -o OUT.wav [--seconds S] [--from T] [--variant kestrel|marlin]\n"
    "                      [--float]";

constexpr double DEFAULT_SECONDS = 10.0;

int usageError(const std::string& what) {
    std::fprintf(stderr, "showtool audio: %s\n%s\n", what.c_str(), audioUsage);
    return 2;
}

int failure(const std::string& what) {
    std::fprintf(stderr, "showtool audio: %s\n", what.c_str());
    return 1;
}

}  // namespace

int runAudioCommand(int argc, char** argv) {
    const char* showName = nullptr;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* variantText = nullptr;
    double seconds = DEFAULT_SECONDS;
    int32_t from = 0;
    bool asFloat = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--show") {
            if (!value(showName)) return usageError("--show needs a show name");
        } else if (arg == "-o") {
            if (!value(output)) return usageError("-o needs a file name");
        } else if (arg == "--variant") {
            if (!value(variantText)) return usageError("--variant needs kestrel or marlin");
        } else if (arg == "--seconds") {
            const char* text = nullptr;
            if (!value(text)) return usageError("--seconds needs a number");
            char* end = nullptr;
            errno = 0;
            seconds = std::strtod(text, &end);
            if (end == text || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0.0)
                return usageError(std::string("--seconds wants a positive number of seconds, not '") + text + "'");
        } else if (arg == "--from") {
            const char* text = nullptr;
            if (!value(text)) return usageError("--from needs a show time");
            char* end = nullptr;
            errno = 0;
            const long t = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || errno != 0 || t < 0 || t > 65535)
                return usageError(std::string("--from wants a show time in centiseconds (0-65535), not '") + text + "'");
            from = static_cast<int32_t>(t);
        } else if (arg == "--float") {
            asFloat = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (!input) {
            input = argv[i];
        } else {
            return usageError("more than one song file given");
        }
    }
    if ((showName != nullptr) == (input != nullptr)) return usageError("give either --show NAME or a song module FILE");
    if (!output) return usageError("no output file (-o OUT.wav)");

    // 16-bit or float stereo data must stay below the 4 GiB limit of a RIFF file.
    const double frameCount = std::floor(seconds * SAMPLE_RATE + 0.5);
    const double maxFrames = (4294967295.0 - 64) / (asFloat ? 8 : 4);
    if (frameCount < 1 || frameCount > maxFrames)
        return usageError("--seconds gives " + std::to_string(frameCount) + " frames; a WAV file holds 1 to " +
                          std::to_string(static_cast<int64_t>(maxFrames)));
    const uint32_t frames = static_cast<uint32_t>(frameCount);

    std::vector<uint8_t> module;
    std::string source;
    Variant variant = Variant::Kestrel;
    if (variantText && !parseVariant(variantText, variant))
        return usageError(std::string("--variant wants kestrel or marlin, not '") + variantText + "'");
    if (showName) {
        const ShowProfile* show = findShow(showName);
        if (!show) return usageError(std::string("no show called '") + showName + "' (kestrel or marlin)");
        EmbeddedData data = locateEmbeddedData(*show->embedded);
        module.assign(data.song, data.song + data.songLength);
        if (!variantText) variant = show->variant;
        source = std::string(showName) + "'s song";
    } else {
        // A song source is compiled first, and its own variant applies.
        if (int status = readStreamInput("audio", input, true, variantText != nullptr, variant, module))
            return status == 2 ? usageError("--variant disagrees with the source") : status;
        source = input;
    }

    std::string error;
    if (!validateSong(module.data(), module.size(), variant, error)) {
        const std::string hint = input && !variantText && !isSourcePath(input)
                                     ? authoring::otherVariantHint(module, authoring::SourceKind::Song, variant)
                                     : "";
        return failure(source + " is not a valid " + variantName(variant) + " song module: " + error +
                       (hint.empty() ? "" : "; " + hint));
    }

    const int64_t skip = static_cast<int64_t>(from) * (SAMPLE_RATE / 100);
    if (!writeSongWav(module, variant, skip, frames, asFloat, output, error)) return failure(error);
    return 0;
}
