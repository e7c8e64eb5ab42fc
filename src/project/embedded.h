// The three blobs a show program carries: song module, main ProjectStream, loading-screen
// ProjectStream, in that order. Each is followed by its length in bytes as a little-endian u32 at
// the next multiple of 4 from the blob's start (zero bytes in between). tools/embed lays them out
// at build time from the show's data files.
#pragma once

#include <cstdint>

// Where the build put the blobs: the whole image and the offsets at which the two streams begin.
struct EmbeddedLayout {
    const uint8_t* image;
    uint32_t imageSize;
    uint32_t mainOffset;
    uint32_t loadingOffset;
};

struct EmbeddedData {
    const uint8_t* song;
    uint32_t songLength;
    const uint8_t* mainStream;
    uint32_t mainLength;
    const uint8_t* loadingStream;
    uint32_t loadingLength;
};

// Reads the three length words that follow the blobs.
EmbeddedData locateEmbeddedData(const EmbeddedLayout& layout);
