/*
 * Finds the three blobs in the image from the little-endian length word that ends each one: the
 * song starts at the image, each stream at its offset, and each length is read just before the
 * next start.
 */
#include "project/embedded.h"

namespace {

uint32_t lengthWordBefore(const EmbeddedLayout& layout, uint32_t offset) {
    // Reads the four bytes just before offset, lowest first, so offset must be at least 4; bytes
    // 10 00 00 00 give 16.
    const uint8_t* p = layout.image + offset - 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

EmbeddedData locateEmbeddedData(const EmbeddedLayout& layout) {
    EmbeddedData data{};
    data.song = layout.image;
    data.songLength = lengthWordBefore(layout, layout.mainOffset);
    data.mainStream = layout.image + layout.mainOffset;
    data.mainLength = lengthWordBefore(layout, layout.loadingOffset);
    data.loadingStream = layout.image + layout.loadingOffset;
    data.loadingLength = lengthWordBefore(layout, layout.imageSize);
    return data;
}
