#include "synth/audio_output.h"

#include <cassert>
#include <chrono>
#include <cstdlib>

#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"  // truncToInt32

MusicOutput musicOutput;

namespace {

// Frames per millisecond's inverse in single precision, as the clock was designed with (not
// exactly 1000 / 44100).
constexpr float MS_PER_FRAME = 0.022675737f;
constexpr double BUFFER_DELAY_MS = 2000.0;  // one turn of the streaming buffer
constexpr int32_t RESYNC_TOLERANCE_MS = 500;

// Writes n frames of the song's mix into the ring from frame w, at the song's master volume; nothing
// when the ring cannot be locked.
void writeRing(MusicOutput& o, const Song& song, int32_t w, int32_t n, const float* mix) {
    StreamRegions regions;
    if (!lockStreamBuffer(o.streaming, static_cast<uint32_t>(w) * STREAM_FRAME_BYTES,
                          static_cast<uint32_t>(n) * STREAM_FRAME_BYTES, regions))
        return;
    const int32_t firstSamples = static_cast<int32_t>(regions.firstBytes / 2);
    convertToPcm16(mix, regions.first, firstSamples, song.masterVolume);
    if (regions.second)
        convertToPcm16(mix + firstSamples, regions.second, static_cast<int32_t>(regions.secondBytes / 2),
                       song.masterVolume);
    unlockStreamBuffer(o.streaming, regions);
}

// One pass of the audio thread: fill what the play cursor freed with the song's next frames, as
// many as its current chunk still holds (the next pass goes on with the next chunk).
void fillPass(MusicOutput& o) {
    Song& song = *o.song;
    const int32_t w = o.writeFrame.load(std::memory_order_relaxed);  // this thread is its only writer
    const float* mix = nullptr;
    const int32_t n = takeSongFrames(song, framesToFill(w), mix);
    if (n > 0) {
        o.renderBusy.store(1, std::memory_order_release);
        // A failed lock drops the chunk; the counters still advance, so the ring position, the
        // song and the clock stay in step and the old ring content is heard once more.
        writeRing(o, song, w, n, mix);
        // Busy cleared, count increased, position advanced, in this order: a clock read between
        // them is off by at most this one chunk.
        o.renderBusy.store(0, std::memory_order_release);
        o.framesRendered.store(o.framesRendered.load(std::memory_order_relaxed) + n, std::memory_order_release);
        o.writeFrame.store((w + n) % static_cast<int32_t>(STREAM_BUFFER_FRAMES), std::memory_order_release);
    }
}

}  // namespace

int32_t framesToFill(int32_t writeFrame) {
    const uint32_t cursorFrame = streamPlayCursor(musicOutput.streaming) / STREAM_FRAME_BYTES;
    const uint32_t d = (cursorFrame - static_cast<uint32_t>(writeFrame) + STREAM_BUFFER_FRAMES) % STREAM_BUFFER_FRAMES;
    return d <= static_cast<uint32_t>(MAX_FILL_FRAMES) ? static_cast<int32_t>(d) : 0;
}

int32_t openAudioOutput(std::string& error) {
    MusicOutput& o = musicOutput;
    // The ring starts silent: the first turn of the buffer plays 2 s of silence.
    if (o.simulateDevice) {
        createSimulatedStreamBuffer(o.streaming);
        return 1;
    }
    return createStreamBuffer(o.streaming, error) ? 1 : 0;
}

int32_t prepareSong(Song& song, const uint8_t* module, uint32_t /*length: the module is trusted*/, std::string& error) {
    MusicOutput& o = musicOutput;
    if (!openAudioOutput(error)) return 0;
    prepareSongData(song, module);
    o.song = &song;
    return 1;
}

void startMusic(int32_t fromMs, const std::vector<SongSnapshot>* snapshots) {
    MusicOutput& o = musicOutput;
    assert(o.song && fromMs >= 0 && "startMusic follows a successful prepareSong, at a time that is not negative");
    if (fromMs > 0) {
        // The frame heard at fromMs; 441 / 10 frames per millisecond, exact for whole centiseconds.
        const int64_t frame = static_cast<int64_t>(fromMs) * (SAMPLE_RATE / 100) / 10;
        const std::vector<SongSnapshot> none;
        seekSong(*o.song, snapshots ? *snapshots : none, frame);
    }
    o.startMs = fromMs;
    // Set before the thread exists, so a stop requested at once is never overwritten by the
    // thread's start.
    o.stopState.store(STOP_RUNNING, std::memory_order_relaxed);
    o.deviceLost.store(false, std::memory_order_relaxed);
    o.thread = std::thread(audioThreadMain);
    o.clockLast = o.readCounter();
}

void resumeMusic(int32_t fromMs, const std::vector<SongSnapshot>* snapshots) {
    MusicOutput& o = musicOutput;
    assert(o.song && fromMs >= 0 && !o.thread.joinable() &&
           "resumeMusic follows a successful prepareSong, with no audio thread running (stopMusic first)");
    Song& song = *o.song;
    const int64_t frame = static_cast<int64_t>(fromMs) * (SAMPLE_RATE / 100) / 10;
    const std::vector<SongSnapshot> none;
    seekSong(song, snapshots ? *snapshots : none, frame);
    // The device stands still while no thread runs: the ring is filled from its cursor round to
    // it again, the song's next frames first.
    const int32_t cursor = static_cast<int32_t>(streamPlayCursor(o.streaming) / STREAM_FRAME_BYTES);
    int32_t w = cursor;
    for (int32_t left = static_cast<int32_t>(STREAM_BUFFER_FRAMES); left > 0;) {
        const float* mix = nullptr;
        const int32_t n = takeSongFrames(song, left, mix);
        writeRing(o, song, w, n, mix);
        w = (w + n) % static_cast<int32_t>(STREAM_BUFFER_FRAMES);
        left -= n;
    }
    // A full ring: the frame under the cursor is the first one written, so the count of frames
    // written less one buffer turn is 0, and the counter's time needs no buffer delay taken off.
    o.writeFrame.store(cursor, std::memory_order_relaxed);
    o.framesRendered.store(0, std::memory_order_relaxed);
    o.renderBusy.store(0, std::memory_order_relaxed);
    o.clockSeconds = 0.0;
    o.clockOffsetMs = static_cast<int32_t>(BUFFER_DELAY_MS);
    o.startMs = fromMs;
    o.stopState.store(STOP_RUNNING, std::memory_order_relaxed);
    o.deviceLost.store(false, std::memory_order_relaxed);
    o.thread = std::thread(audioThreadMain);
    o.clockLast = o.readCounter();
}

int32_t audioThreadMain() {
    MusicOutput& o = musicOutput;
    o.threadPriority = raiseThreadPriority();
    ScopedFlushToZero flushToZero;
    if (playStreamBuffer(o.streaming)) {
        while (o.stopState.load(std::memory_order_acquire) == STOP_RUNNING) {
            if (streamDeviceLost(o.streaming)) {
                o.deviceLost.store(true, std::memory_order_release);
                break;
            }
            fillPass(o);
            std::this_thread::sleep_for(std::chrono::milliseconds(AUDIO_PASS_SLEEP_MS));
        }
        stopStreamBuffer(o.streaming);
    }
    // Also after a failed Play, so that nothing waits for a thread that never played.
    o.stopState.store(STOP_DONE, std::memory_order_release);
    return 0;
}

int32_t musicTimeMs() {
    MusicOutput& o = musicOutput;
    // The song frame under the play cursor, counted from where startMusic began: the frame there
    // was written one buffer turn ago, which the initial -88200 of framesRendered accounts for.
    // The device has taken the frames before the cursor but not yet played its latest period: the
    // frame heard now is that period earlier.
    const int32_t latencyFrames = static_cast<int32_t>(o.streaming.latencyFrames);
    int32_t s = o.framesRendered.load(std::memory_order_acquire);
    if (o.renderBusy.load(std::memory_order_acquire) == 0) s += framesToFill(o.writeFrame.load(std::memory_order_acquire));
    s -= latencyFrames;
    int32_t m = truncToInt32(static_cast<float>(s) * MS_PER_FRAME);
    if (m < 0) m = 0;
    const bool lost = o.deviceLost.load(std::memory_order_acquire);
    if (m == 0 && !lost) return o.startMs;  // nothing heard yet; the counter is not read

    const uint64_t now = o.readCounter();
    const int64_t ticks = static_cast<int64_t>(now - o.clockLast);
    o.clockSeconds += static_cast<double>(static_cast<long double>(ticks) / static_cast<long double>(o.readFrequency()));
    o.clockLast = now;
    // Real time since startMusic, less the buffer turn and the device's latency: the ring's first
    // frame is heard that latency after the device starts taking it.
    const double latencyMs = latencyFrames * 1000.0 / STREAM_SAMPLE_RATE;
    const double ms = o.clockSeconds * 1000.0 - BUFFER_DELAY_MS - latencyMs + o.clockOffsetMs;
    const int32_t t = ms > 0.0 ? static_cast<int32_t>(ms) : 0;
    // This read still returns the counter's time; the next lands on the audio position.
    if (!lost && std::abs(t - m) > RESYNC_TOLERANCE_MS) o.clockOffsetMs += m - t;
    return o.startMs + t;
}

bool musicDeviceLost() { return musicOutput.deviceLost.load(std::memory_order_acquire); }

void stopMusic() {
    MusicOutput& o = musicOutput;
    if (!o.thread.joinable()) return;
    int32_t running = STOP_RUNNING;
    o.stopState.compare_exchange_strong(running, STOP_REQUESTED, std::memory_order_acq_rel);
    // The thread checks the word every pass (3 ms) and ends right after stopping the buffer, or
    // has already ended when playback failed: the join cannot hang.
    o.thread.join();
}

void releaseMusic() {
    MusicOutput& o = musicOutput;
    stopMusic();
    if (o.song) releaseSong(*o.song);
    o.song = nullptr;
    releaseStreamBuffer(o.streaming);
}

void resetMusicOutput() {
    MusicOutput& o = musicOutput;
    releaseMusic();
    o.simulateDevice = false;
    o.writeFrame.store(0);
    o.framesRendered.store(-static_cast<int32_t>(STREAM_BUFFER_FRAMES));
    o.renderBusy.store(0);
    o.stopState.store(STOP_RUNNING);
    o.deviceLost.store(false);
    o.threadPriority = "";
    o.startMs = 0;
    o.clockLast = 0;
    o.clockSeconds = 0.0;
    o.clockOffsetMs = 0;
    o.readCounter = performanceCounter;
    o.readFrequency = performanceFrequency;
}
