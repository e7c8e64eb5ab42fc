// The streaming sound buffer the audio output is written for: a 2-second ring of 16-bit stereo
// frames at 44100 Hz that plays in a loop while its writer keeps it filled up to the play cursor.
//
// Usage: create it (a real audio device, or a simulated one whose play cursor the caller
// moves), lock a byte range, write samples into the one or two regions returned (two when the
// range wraps past the end of the ring), unlock, and play. The device reads the ring from the play
// cursor onward and advances the cursor by what it has taken; the writer never writes past the
// cursor, so the two never touch the same bytes at once.
//
// Threads: one writer thread locks, writes and unlocks; any thread may read the play cursor. Play,
// stop and release come from one controlling thread, stop before release.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int32_t STREAM_SAMPLE_RATE = 44100;
inline constexpr uint32_t STREAM_FRAME_BYTES = 4;  // two 16-bit samples, left then right
inline constexpr uint32_t STREAM_BUFFER_FRAMES = 88200;
inline constexpr uint32_t STREAM_BUFFER_BYTES = STREAM_BUFFER_FRAMES * STREAM_FRAME_BYTES;  // 352800

struct StreamBuffer {
    uint8_t* samples = nullptr;  // STREAM_BUFFER_BYTES, little-endian 16-bit stereo frames
    uintptr_t device = 0;        // the backend's handle of the device; 0 for a simulated buffer
    bool simulated = false;
    // Byte offset the device plays next, a multiple of STREAM_FRAME_BYTES. Stored with release by
    // the device after it has copied the bytes before it, so the writer may then reuse them.
    std::atomic<uint32_t> playCursor{0};
    // Bumped with release by every unlock and read with acquire by the device before it copies:
    // publishes the writer's samples to the device thread.
    std::atomic<uint32_t> unlockCount{0};
    std::atomic<bool> playing{false};
    // Frames between the play cursor and the frame being heard: the device has taken everything
    // before the cursor, and what it took last is still to be played: what the backend knows of
    // it (with SDL, the period it obtained, one callback's worth); 0 for a simulated buffer unless
    // a test sets it.
    uint32_t latencyFrames = 0;
    // Faults a simulated device can be told to produce. `deviceGone` may be set from any thread
    // while the buffer plays: the device went away, as a real one does when it is unplugged.
    bool failPlay = false;
    bool failLock = false;
    std::atomic<bool> deviceGone{false};
};

// The one or two parts of a locked range. `second` is null unless the range wraps.
struct StreamRegions {
    int16_t* first = nullptr;
    uint32_t firstBytes = 0;
    int16_t* second = nullptr;
    uint32_t secondBytes = 0;
};

// Opens the default audio device at 44100 Hz, 16-bit stereo, paused, with a silent ring. Returns
// false with `error` saying why when no device can be opened (nothing is left open then).
bool createStreamBuffer(StreamBuffer& buffer, std::string& error);

// A buffer without a device: nothing plays it; the caller moves the play cursor.
void createSimulatedStreamBuffer(StreamBuffer& buffer);

// Moves a simulated buffer's play cursor to `byteOffset` (taken modulo the buffer size, rounded
// down to a frame).
void setSimulatedPlayCursor(StreamBuffer& buffer, uint32_t byteOffset);

// Locks `bytes` bytes from `byteOffset`. Fails, leaving `regions` empty, for a released buffer, an
// offset outside the ring, a size of 0 or above the ring, or a simulated lock fault.
bool lockStreamBuffer(StreamBuffer& buffer, uint32_t byteOffset, uint32_t bytes, StreamRegions& regions);
void unlockStreamBuffer(StreamBuffer& buffer, const StreamRegions& regions);

// Starts looping playback from the play cursor. False if the device cannot start.
bool playStreamBuffer(StreamBuffer& buffer);

// The play cursor in bytes.
uint32_t streamPlayCursor(const StreamBuffer& buffer);

// True once the device behind a playing buffer has gone away (unplugged, its sound server ended):
// it takes nothing from the ring any more and its play cursor stands still. Cheap and lock-free,
// for the writer thread to ask on every pass.
bool streamDeviceLost(const StreamBuffer& buffer);

// Stops playback; when it returns the device reads the ring no more.
void stopStreamBuffer(StreamBuffer& buffer);

// Closes the device and frees the ring. Safe on a buffer never created or already released.
void releaseStreamBuffer(StreamBuffer& buffer);

// For the backends: the parts of a ring of STREAM_BUFFER_BYTES that `bytes` from `byteOffset` cover,
// wrapping at its end (byteOffset below the ring's size, bytes at most the ring's size).
StreamRegions ringRegions(uint8_t* ring, uint32_t byteOffset, uint32_t bytes);

// For the backends: frees the ring and puts every field back as a buffer never created has it,
// once the device is closed.
void resetStreamBuffer(StreamBuffer& buffer);

// What else the viewer can do when no device opens, besides turning the music off: a clause that
// starts with ", or", or "" when the platform offers nothing.
const char* noAudioDeviceAdvice();

// Raises the calling thread to the highest scheduling priority the system grants this process
// without extra privileges: real-time round-robin where the real-time limit allows it, else the
// lowest nice value allowed, else nothing. Returns what it got, for logs and reports.
const char* raiseThreadPriority();
