/*
 * Renders a song offline into a WAV file. A header sized from the frame count is written first.
 * The song is then seeked past skipFrames and rendered in chunks, and a callback writes each chunk
 * through a WavSink that holds the file, a PCM buffer and a failure flag. Every short write sets
 * that flag, and the error is reported only after the file is closed.
 */
#include "song_wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "synth/song.h"
#include "synth/song_render.h"

namespace {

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
    // Bytes of sample data: 100 stereo frames give 400 bytes as 16-bit PCM, or 800 as float.
    const uint32_t dataBytes = frames * blockAlign;
    std::vector<uint8_t> h;
    putTag(h, "RIFF");
    // The RIFF size counts everything after its own 8 bytes. For PCM that is "WAVE" (4), fmt (8 +
    // 16) and the data header (8), which makes 36. Float adds the cbSize field (2) and the fact
    // chunk (12), which makes 50. So 100 PCM frames give 436.
    putU32(h, (asFloat ? 50 : 36) + dataBytes);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putU32(h, asFloat ? 18 : 16);
    // Format tag 1 is integer PCM and 3 is IEEE float.
    putU16(h, asFloat ? 3 : 1);
    putU16(h, 2);
    putU32(h, SAMPLE_RATE);
    putU32(h, SAMPLE_RATE * blockAlign);
    putU16(h, blockAlign);
    putU16(h, bytesPerSample * 8);
    if (asFloat) {
        // cbSize of 0: the 18-byte fmt body of a non-PCM format carries no extension.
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
    // Sized at 2 × MAX_BLOCK_FRAMES samples when the sink is made, so every chunk converted into
    // it must be no longer than that.
    std::vector<int16_t> pcm;  // one chunk, sized before rendering
    const Song* song;
    bool failed = false;
};

void writeChunk(const float* mix, int32_t frames, void* context) {
    WavSink& sink = *static_cast<WavSink*>(context);
    // Stereo frames are interleaved, so each frame is two samples.
    const size_t samples = 2 * static_cast<size_t>(frames);
    size_t written;
    if (sink.asFloat) {
        // The float mix as it is, little-endian like the machine.
        written = std::fwrite(mix, sizeof(float), samples, sink.file);
    } else {
        convertToPcm16(mix, sink.pcm.data(), static_cast<int32_t>(samples), sink.song->masterVolume);
        written = std::fwrite(sink.pcm.data(), sizeof(int16_t), samples, sink.file);
    }
    if (written != samples) sink.failed = true;
}

}  // namespace

bool writeSongWav(const std::vector<uint8_t>& module, Variant variant, int64_t skipFrames, uint32_t frames,
                  bool asFloat, const std::string& path, std::string& error) {
    ScopedVariant scopedVariant(variant);
    Song song;
    prepareSongData(song, module.data());

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> header = wavHeader(frames, asFloat);
    WavSink sink{file, asFloat, std::vector<int16_t>(2 * static_cast<size_t>(MAX_BLOCK_FRAMES)), &song};
    // A failed header write keeps rendering from starting, but the file is still closed before the
    // error is reported.
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) sink.failed = true;
    {
        ScopedFlushToZero flushToZero;
        // A fresh song has no snapshot nearer than its start: the seek renders up to the frame.
        seekSong(song, {}, skipFrames);
        if (!sink.failed) renderSongChunks(song, frames, writeChunk, &sink);
    }
    if (std::fclose(file) != 0) sink.failed = true;
    if (sink.failed) {
        error = "writing " + path + " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}
