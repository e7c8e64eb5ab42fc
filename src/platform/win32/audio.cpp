// The streaming sound buffer over DirectSound: a 2-second secondary buffer at 44100 Hz, 16-bit
// stereo, that loops while the writer locks and fills what lies behind the play cursor. The play
// cursor is the buffer's own (GetCurrentPosition), so the device moves it, not this adapter.
#include "platform/audio.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdio>
#include <cstring>

namespace {

// A device that stops taking samples without saying so (a sound server that ended under Wine
// leaves the buffer "playing") shows only as a play cursor that stands still.
constexpr double kStalledCursorSeconds = 1.0;

struct DirectSoundDevice {
    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* ring = nullptr;
    // The writer thread's watch over the play cursor (streamDeviceLost): where it stood and when
    // it was last seen to move, in performance counts.
    DWORD watchedCursor = 0;
    LONGLONG cursorMovedAt = 0;
};

LONGLONG counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

DirectSoundDevice* deviceOf(const StreamBuffer& buffer) { return reinterpret_cast<DirectSoundDevice*>(buffer.device); }

std::string hresultText(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

void releaseDevice(DirectSoundDevice* device) {
    if (!device) return;
    if (device->ring) device->ring->Release();
    if (device->sound) device->sound->Release();
    delete device;
}

// The window DirectSound ties its focus to: the show's, which is in front when music starts.
// The buffer plays with global focus anyway, so any window will do.
HWND cooperativeWindow() {
    HWND window = GetForegroundWindow();
    return window ? window : GetDesktopWindow();
}

// A buffer whose memory the system took away (another program took the device exclusively) is
// given memory again; its contents are lost, and the writer refills it as it goes.
bool restoreIfLost(IDirectSoundBuffer* ring) {
    DWORD status = 0;
    if (FAILED(ring->GetStatus(&status))) return false;
    if (status & DSBSTATUS_BUFFERLOST) return SUCCEEDED(ring->Restore());
    return true;
}

}  // namespace

bool createStreamBuffer(StreamBuffer& buffer, std::string& error) {
    releaseStreamBuffer(buffer);
    auto* device = new DirectSoundDevice;
    // Without a sound device the call fails with any of several codes (Wine gives E_INVALIDARG,
    // Windows DSERR_NODRIVER): every failure means "no device".
    HRESULT result = DirectSoundCreate(nullptr, &device->sound, nullptr);
    if (FAILED(result)) {
        error = "no sound device (DirectSoundCreate failed with " + hresultText(result) + ")";
        releaseDevice(device);
        return false;
    }
    result = device->sound->SetCooperativeLevel(cooperativeWindow(), DSSCL_PRIORITY);
    if (FAILED(result)) {
        error = "the sound device refused the program (SetCooperativeLevel failed with " + hresultText(result) + ")";
        releaseDevice(device);
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = STREAM_SAMPLE_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = STREAM_FRAME_BYTES;
    format.nAvgBytesPerSec = STREAM_SAMPLE_RATE * STREAM_FRAME_BYTES;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    // GETCURRENTPOSITION2: the play cursor as the device plays, not the older drivers' estimate;
    // GLOBALFOCUS: the music goes on when another window takes the focus.
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = STREAM_BUFFER_BYTES;
    description.lpwfxFormat = &format;
    result = device->sound->CreateSoundBuffer(&description, &device->ring, nullptr);
    if (FAILED(result)) {
        error = "the sound device has no 44100 Hz 16-bit stereo buffer (CreateSoundBuffer failed with " +
                hresultText(result) + ")";
        releaseDevice(device);
        return false;
    }
    // A silent ring: a new buffer's contents are undefined.
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (SUCCEEDED(device->ring->Lock(0, STREAM_BUFFER_BYTES, &first, &firstBytes, &second, &secondBytes, 0))) {
        if (first) std::memset(first, 0, firstBytes);
        if (second) std::memset(second, 0, secondBytes);
        device->ring->Unlock(first, firstBytes, second, secondBytes);
    }
    buffer.device = reinterpret_cast<uintptr_t>(device);
    return true;
}

void createSimulatedStreamBuffer(StreamBuffer& buffer) {
    releaseStreamBuffer(buffer);
    buffer.samples = new uint8_t[STREAM_BUFFER_BYTES];
    std::memset(buffer.samples, 0, STREAM_BUFFER_BYTES);
    buffer.simulated = true;
}

bool lockStreamBuffer(StreamBuffer& buffer, uint32_t byteOffset, uint32_t bytes, StreamRegions& regions) {
    regions = StreamRegions{};
    const bool open = buffer.samples || buffer.device;
    if (!open || buffer.failLock || byteOffset >= STREAM_BUFFER_BYTES || bytes == 0 || bytes > STREAM_BUFFER_BYTES)
        return false;
    if (DirectSoundDevice* device = deviceOf(buffer)) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        HRESULT result = device->ring->Lock(byteOffset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
        if (result == DSERR_BUFFERLOST && restoreIfLost(device->ring))
            result = device->ring->Lock(byteOffset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
        if (FAILED(result)) return false;
        regions.first = static_cast<int16_t*>(first);
        regions.firstBytes = firstBytes;
        regions.second = static_cast<int16_t*>(second);
        regions.secondBytes = second ? secondBytes : 0;
        return true;
    }
    regions = ringRegions(buffer.samples, byteOffset, bytes);
    return true;
}

void unlockStreamBuffer(StreamBuffer& buffer, const StreamRegions& regions) {
    if (DirectSoundDevice* device = deviceOf(buffer))
        device->ring->Unlock(regions.first, regions.firstBytes, regions.second, regions.secondBytes);
    buffer.unlockCount.fetch_add(1, std::memory_order_release);
}

bool playStreamBuffer(StreamBuffer& buffer) {
    if (DirectSoundDevice* device = deviceOf(buffer)) {
        restoreIfLost(device->ring);
        if (FAILED(device->ring->Play(0, 0, DSBPLAY_LOOPING))) return false;
        device->cursorMovedAt = 0;  // the watch starts afresh
    } else if (!buffer.samples || buffer.failPlay) {
        return false;
    }
    buffer.playing.store(true, std::memory_order_release);
    return true;
}

uint32_t streamPlayCursor(const StreamBuffer& buffer) {
    if (DirectSoundDevice* device = deviceOf(buffer)) {
        DWORD play = 0, write = 0;
        if (SUCCEEDED(device->ring->GetCurrentPosition(&play, &write)))
            return play % STREAM_BUFFER_BYTES / STREAM_FRAME_BYTES * STREAM_FRAME_BYTES;
        return 0;
    }
    return buffer.playCursor.load(std::memory_order_acquire);
}

bool streamDeviceLost(const StreamBuffer& buffer) {
    if (buffer.deviceGone.load(std::memory_order_acquire)) return true;
    DirectSoundDevice* device = deviceOf(buffer);
    if (!device || !buffer.playing.load(std::memory_order_acquire)) return false;
    // A device that went away (unplugged, its driver ended) makes the buffer's calls fail, or
    // leaves it stopped although it was told to loop.
    DWORD status = 0;
    if (FAILED(device->ring->GetStatus(&status))) return true;
    if ((status & DSBSTATUS_PLAYING) == 0 && (status & DSBSTATUS_BUFFERLOST) == 0) return true;
    DWORD play = 0, write = 0;
    if (FAILED(device->ring->GetCurrentPosition(&play, &write))) return true;
    const LONGLONG now = counterNow();
    if (play != device->watchedCursor || device->cursorMovedAt == 0) {
        device->watchedCursor = play;
        device->cursorMovedAt = now;
        return false;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now - device->cursorMovedAt) > kStalledCursorSeconds * static_cast<double>(frequency.QuadPart);
}

void stopStreamBuffer(StreamBuffer& buffer) {
    if (DirectSoundDevice* device = deviceOf(buffer)) device->ring->Stop();
    buffer.playing.store(false, std::memory_order_release);
}

void releaseStreamBuffer(StreamBuffer& buffer) {
    releaseDevice(deviceOf(buffer));
    resetStreamBuffer(buffer);
}

const char* noAudioDeviceAdvice() { return ""; }

const char* raiseThreadPriority() {
    // The audio thread sleeps a few milliseconds per pass: the system timer's default period of
    // about 16 ms would make each sleep that long.
    timeBeginPeriod(1);
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) return "time-critical";
    return "default priority";
}
