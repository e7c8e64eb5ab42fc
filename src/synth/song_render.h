// Driving the song outside the audio thread, and the pieces the audio thread shares with it: the
// conversion of the float mix to 16-bit samples and flush-to-zero for the rendering thread.
#pragma once

#include <cstdint>

// Converts `count` float samples to 16-bit with songState.masterVolume:
// trunc(volume * x * 127), limited to -32768..32767 (1.0 at volume 254 gives 32258).
void convertToPcm16(const float* src, int16_t* dst, int32_t count);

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

// Renders the next `frames` frames of the loaded song the way the audio thread paces it: a
// stepRow whenever the current row's frames are used up (so the first call applies row 0 before
// any frame), each row rendered as one chunk, split only at MAX_BLOCK_FRAMES and at the end of
// the request. `mixBuffer` holds 2 x MAX_BLOCK_FRAMES floats. Continues where the previous call
// ended; the DrumSynth noise comes from the calling thread's generator.
void renderSongChunks(int64_t frames, float* mixBuffer, SongChunkSink sink, void* context);
