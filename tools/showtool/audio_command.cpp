// showtool audio: renders a song offline into a WAV file.
//
//   showtool audio --show kestrel|marlin | FILE -o OUT.wav [--seconds S] [--variant kestrel|marlin] [--float]
//
// The song is stepped and mixed exactly as the audio thread does it (a row step before the first
// frame, every row one chunk, split only at one second), with flush-to-zero on and the drum noise
// from a generator seeded 1, so the same input always gives the same file. The output is 44100 Hz
// stereo: 16-bit samples converted with the song's master volume, or with --float the 32-bit
// float mix itself.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/variant.h"
#include "math/crt_random.h"
#include "project/embedded.h"
#include "shows.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"



namespace {

const char* const audioUsage =
    "usage: showtool audio --show kestrel|marlin | FILE -o OUT.wav [--seconds S] [--variant kestrel|marlin] [--float]";

constexpr double DEFAULT_SECONDS = 10.0;

int usageError(const std::string& what) {
    std::fprintf(stderr, "showtool audio: %s\n%s\n", what.c_str(), audioUsage);
    return 2;
}

int failure(const std::string& what) {
    std::fprintf(stderr, "showtool audio: %s\n", what.c_str());
    return 1;
}

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// RIFF header of a stereo 44100 Hz file: 16-bit PCM, or 32-bit IEEE float (with the fact chunk
// that non-PCM formats carry).
std::vector<uint8_t> wavHeader(uint32_t frames, bool asFloat) {
    const uint32_t bytesPerSample = asFloat ? 4 : 2;
    const uint32_t blockAlign = 2 * bytesPerSample;
    const uint32_t dataBytes = frames * blockAlign;
    std::vector<uint8_t> h;
    putTag(h, "RIFF");
    putU32(h, (asFloat ? 50 : 36) + dataBytes);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putU32(h, asFloat ? 18 : 16);
    putU16(h, asFloat ? 3 : 1);
    putU16(h, 2);
    putU32(h, SAMPLE_RATE);
    putU32(h, SAMPLE_RATE * blockAlign);
    putU16(h, blockAlign);
    putU16(h, bytesPerSample * 8);
    if (asFloat) {
        putU16(h, 0);
        putTag(h, "fact");
        putU32(h, 4);
        putU32(h, frames);
    }
    putTag(h, "data");
    putU32(h, dataBytes);
    return h;
}

struct WavSink {
    std::FILE* file;
    bool asFloat;
    std::vector<int16_t> pcm;  // one chunk, sized before rendering
    bool failed = false;
};

void writeChunk(const float* mix, int32_t frames, void* context) {
    WavSink& sink = *static_cast<WavSink*>(context);
    const size_t samples = 2 * static_cast<size_t>(frames);
    size_t written;
    if (sink.asFloat) {
        // The float mix as it is, little-endian like the machine.
        written = std::fwrite(mix, sizeof(float), samples, sink.file);
    } else {
        convertToPcm16(mix, sink.pcm.data(), static_cast<int32_t>(samples));
        written = std::fwrite(sink.pcm.data(), sizeof(int16_t), samples, sink.file);
    }
    if (written != samples) sink.failed = true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int runAudioCommand(int argc, char** argv) {
    const char* showName = nullptr;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* variantText = nullptr;
    double seconds = DEFAULT_SECONDS;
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
    if (showName) {
        const ShowProfile* show = findShow(showName);
        if (!show) return usageError(std::string("no show called '") + showName + "' (kestrel or marlin)");
        EmbeddedData data = locateEmbeddedData(*show->embedded);
        module.assign(data.song, data.song + data.songLength);
        variant = show->variant;
        source = std::string(showName) + "'s song";
    } else {
        if (!readFile(input, module)) return failure(std::string("cannot read ") + input + ": " + std::strerror(errno));
        source = input;
    }
    if (variantText && !parseVariant(variantText, variant))
        return usageError(std::string("--variant wants kestrel or marlin, not '") + variantText + "'");

    std::string error;
    if (!validateSong(module.data(), module.size(), variant, error))
        return failure(source + " is not a valid " + variantName(variant) + " song module: " + error);

    ScopedVariant scopedVariant(variant);
    crtSrand(1);  // the noise table, from a main thread that has drawn nothing yet
    buildWaveTables();
    buildCurveTables();
    loadSong(module.data());

    std::FILE* file = std::fopen(output, "wb");
    if (!file) {
        releaseSong();
        return failure(std::string("cannot write ") + output + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> header = wavHeader(frames, asFloat);
    WavSink sink{file, asFloat, std::vector<int16_t>(2 * static_cast<size_t>(MAX_BLOCK_FRAMES))};
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) sink.failed = true;
    std::vector<float> mixBuffer(2 * static_cast<size_t>(MAX_BLOCK_FRAMES));
    {
        ScopedFlushToZero flushToZero;
        crtSrand(1);  // the audio thread's generator starts from seed 1
        if (!sink.failed) renderSongChunks(frames, mixBuffer.data(), writeChunk, &sink);
    }
    releaseSong();
    if (std::fclose(file) != 0) sink.failed = true;
    if (sink.failed) return failure(std::string("writing ") + output + " failed: " + std::strerror(errno));
    return 0;
}
