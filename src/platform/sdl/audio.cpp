#include "platform/audio.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint16_t DEVICE_PERIOD_FRAMES = 1024;  // 23 ms per device callback

// The device thread: copies the ring from the play cursor onward, then moves the cursor past what
// it copied. The writer fills only bytes before the cursor, so the copy never meets its writes.
void SDLCALL playRing(void* userdata, Uint8* out, int length) {
    StreamBuffer& buffer = *static_cast<StreamBuffer*>(userdata);
    buffer.unlockCount.load(std::memory_order_acquire);
    uint32_t cursor = buffer.playCursor.load(std::memory_order_relaxed);
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        const uint32_t n = std::min(left, STREAM_BUFFER_BYTES - cursor);
        std::memcpy(out, buffer.samples + cursor, n);
        out += n;
        left -= n;
        cursor = (cursor + n) % STREAM_BUFFER_BYTES;
    }
    buffer.playCursor.store(cursor, std::memory_order_release);
}

SDL_AudioDeviceID sdlDevice(const StreamBuffer& buffer) { return static_cast<SDL_AudioDeviceID>(buffer.device); }

uint8_t* silentRing() {
    uint8_t* samples = new uint8_t[STREAM_BUFFER_BYTES];
    std::memset(samples, 0, STREAM_BUFFER_BYTES);
    return samples;
}

}  // namespace

bool createStreamBuffer(StreamBuffer& buffer, std::string& error) {
    releaseStreamBuffer(buffer);
    // SDL would turn SIGINT and SIGTERM into a quit event of its own, and only when it finds the
    // default handlers in place; the program's own handlers (platform/signals.h) stay in charge.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio driver could start (") + SDL_GetError() + ")";
        return false;
    }
    buffer.samples = silentRing();

    SDL_AudioSpec wanted{};
    wanted.freq = STREAM_SAMPLE_RATE;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = DEVICE_PERIOD_FRAMES;
    wanted.callback = playRing;
    wanted.userdata = &buffer;
    SDL_AudioSpec obtained{};
    // No format changes allowed: SDL converts if the hardware wants another one.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = std::string("no audio device could be opened (") + SDL_GetError() + ")";
        resetStreamBuffer(buffer);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    buffer.device = device;  // opened paused: the callback runs only after playStreamBuffer
    buffer.latencyFrames = obtained.samples;
    return true;
}

void createSimulatedStreamBuffer(StreamBuffer& buffer) {
    releaseStreamBuffer(buffer);
    buffer.samples = silentRing();
    buffer.simulated = true;
}

bool lockStreamBuffer(StreamBuffer& buffer, uint32_t byteOffset, uint32_t bytes, StreamRegions& regions) {
    regions = StreamRegions{};
    if (!buffer.samples || buffer.failLock || byteOffset >= STREAM_BUFFER_BYTES || bytes == 0 ||
        bytes > STREAM_BUFFER_BYTES)
        return false;
    regions = ringRegions(buffer.samples, byteOffset, bytes);
    return true;
}

void unlockStreamBuffer(StreamBuffer& buffer, const StreamRegions&) {
    buffer.unlockCount.fetch_add(1, std::memory_order_release);
}

bool playStreamBuffer(StreamBuffer& buffer) {
    if (!buffer.samples || (buffer.simulated && buffer.failPlay)) return false;
    if (buffer.device != 0) SDL_PauseAudioDevice(sdlDevice(buffer), 0);
    buffer.playing.store(true, std::memory_order_release);
    return true;
}

uint32_t streamPlayCursor(const StreamBuffer& buffer) { return buffer.playCursor.load(std::memory_order_acquire); }

bool streamDeviceLost(const StreamBuffer& buffer) {
    if (buffer.deviceGone.load(std::memory_order_acquire)) return true;
    // SDL disables a device it has lost and reports it stopped, while a device merely paused
    // reports paused: only a buffer that should be playing can have lost its device.
    return buffer.device != 0 && buffer.playing.load(std::memory_order_acquire) &&
           SDL_GetAudioDeviceStatus(sdlDevice(buffer)) == SDL_AUDIO_STOPPED;
}

void stopStreamBuffer(StreamBuffer& buffer) {
    // Pausing takes the device's lock, so no callback is running once it returns.
    if (buffer.device != 0) SDL_PauseAudioDevice(sdlDevice(buffer), 1);
    buffer.playing.store(false, std::memory_order_release);
}

void releaseStreamBuffer(StreamBuffer& buffer) {
    if (buffer.device != 0) {
        SDL_CloseAudioDevice(sdlDevice(buffer));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    resetStreamBuffer(buffer);
}

const char* noAudioDeviceAdvice() { return ", or set SDL_AUDIODRIVER=dummy to play the show in time without sound"; }

const char* raiseThreadPriority() {
    // Real-time round-robin up to the process's real-time limit (or the top, where privileges allow).
    const int top = sched_get_priority_max(SCHED_RR);
    rlimit limit{};
    int priority = top;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        priority = std::min<int>(top, static_cast<int>(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return "real-time round-robin";

    // Else the lowest nice value RLIMIT_NICE allows (its limit is 20 - nice). On Linux the nice
    // value of one thread is set through its thread id.
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        const int lowest = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        if (errno == 0 && lowest < current && setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowest) == 0)
            return "raised nice value";
    }
    return "default priority";
}
