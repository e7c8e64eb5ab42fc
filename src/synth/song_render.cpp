/*
 * Converts the float mix to 16-bit samples, saves and sets the thread's flush-to-zero bits for a
 * scope, and feeds a song's frames to a sink outside the audio thread.
 */
#include "synth/song_render.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>

#include "synth/song.h"

void convertToPcm16(const float* src, int16_t* dst, int32_t count, uint8_t masterVolume) {
    const double volume = masterVolume;
    for (int32_t i = 0; i < count; ++i) {
        // Exact in double: an 8-bit volume times a float times 127 needs 39 bits.
        double v = volume * src[i] * 127.0;
        int16_t out;
        // Clamping in double before any cast keeps the int32 conversion defined: 1.0 at volume 254
        // gives 32258 and passes, 1.2 gives 38709.6 and becomes 32767.
        if (v >= 32767.0) out = 32767;
        else if (v <= -32768.0) out = -32768;
        else if (v == v) out = static_cast<int16_t>(static_cast<int32_t>(v));
        else out = 0;  // NaN
        dst[i] = out;
    }
}

#if defined(__SSE__)
ScopedFlushToZero::ScopedFlushToZero() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
}

ScopedFlushToZero::~ScopedFlushToZero() { _mm_setcsr(saved_); }
#else
ScopedFlushToZero::ScopedFlushToZero() : saved_(0) {}
ScopedFlushToZero::~ScopedFlushToZero() = default;
#endif

void renderSongChunks(Song& song, int64_t frames, SongChunkSink sink, void* context) {
    while (frames > 0) {
        const float* piece;
        // The request is capped at one second so it fits int32; takeSongFrames may hand out fewer,
        // so the loop subtracts n until every frame has reached the sink.
        const int32_t n = takeSongFrames(song, static_cast<int32_t>(std::min<int64_t>(frames, MAX_BLOCK_FRAMES)), piece);
        sink(piece, n, context);
        frames -= n;
    }
}
