/*
 * Helpers the audio backends share: moving a simulated play cursor, splitting a ring range into
 * its one or two regions, and returning a buffer to its never-created state.
 */
#include "platform/audio.h"

#include <algorithm>

void setSimulatedPlayCursor(StreamBuffer& buffer, uint32_t byteOffset) {
    // The offset wraps first, then rounds down to a frame: 352803 becomes 3, then 0; 10 becomes 8.
    const uint32_t cursor = byteOffset % STREAM_BUFFER_BYTES / STREAM_FRAME_BYTES * STREAM_FRAME_BYTES;
    buffer.playCursor.store(cursor, std::memory_order_release);
}

StreamRegions ringRegions(uint8_t* ring, uint32_t byteOffset, uint32_t bytes) {
    StreamRegions regions;
    // Only the bytes up to the ring's end go first: with offset 352000 and 1600 bytes, 800 go
    // first and 800 wrap to the start.
    const uint32_t first = std::min(bytes, STREAM_BUFFER_BYTES - byteOffset);
    regions.first = reinterpret_cast<int16_t*>(ring + byteOffset);
    regions.firstBytes = first;
    if (first < bytes) {
        regions.second = reinterpret_cast<int16_t*>(ring);
        regions.secondBytes = bytes - first;
    }
    return regions;
}

void resetStreamBuffer(StreamBuffer& buffer) {
    delete[] buffer.samples;
    buffer.samples = nullptr;
    buffer.device = 0;
    buffer.simulated = false;
    buffer.playCursor.store(0, std::memory_order_relaxed);
    buffer.unlockCount.store(0, std::memory_order_relaxed);
    buffer.playing.store(false, std::memory_order_relaxed);
    buffer.latencyFrames = 0;
    buffer.failPlay = false;
    buffer.failLock = false;
    buffer.deviceGone.store(false, std::memory_order_relaxed);
}
