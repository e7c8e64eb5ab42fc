// Driving the song outside the audio thread, and the pieces the audio thread shares with it: the
// conversion of the float mix to 16-bit samples and flush-to-zero for the rendering thread.
#pragma once

#include <cstdint>

struct Song;

// Converts `count` float samples to 16-bit with the song's master volume (0..255):
// trunc(volume * x * 127), limited to -32768..32767 (1.0 at volume 254 gives 32258).
void convertToPcm16(const float* src, int16_t* dst, int32_t count, uint8_t masterVolume);

// Sets flush-to-zero and denormals-are-zero on the calling thread for the guard's lifetime.
// Decaying filter and echo states would otherwise crawl through denormals, each step many times
// slower.
class ScopedFlushToZero {
public:
    ScopedFlushToZero();
    ~ScopedFlushToZero();
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    uint32_t saved_;
};

// Receives one rendered chunk: `frames` interleaved stereo frames.
using SongChunkSink = void (*)(const float* mix, int32_t frames, void* context);

// Hands the next `frames` frames of `song` to `sink` as `takeSongFrames` gives them: from the
// first call on a song just loaded, each row as one piece, cut only at one second and at the end
// of the request (the song's master volume is that of the piece). Continues where the previous
// call ended.
void renderSongChunks(Song& song, int64_t frames, SongChunkSink sink, void* context);
