// The song on the sound card and the show's clock.
//
// `prepareSong` opens the streaming buffer (2 s, looping, 16-bit stereo at 44100 Hz) and prepares
// the caller's song for it; `startMusic` starts the audio thread, which keeps the buffer filled up
// to its play cursor with freshly rendered song, from the song's start or from any show time;
// `musicTimeMs` (the MusicClock) says which millisecond of the song is being heard now; `stopMusic`
// and `releaseMusic` end it all. Every rendered frame is heard one buffer turn (88200 frames, 2 s)
// after it is written, plus the device's output latency: the clock accounts for both.
//
// The thread renders with the song's own pacing (`renderSongChunk`), cutting its chunks where the
// play cursor stands: the samples are those `showtool audio` writes, whatever the cuts.
//
// Threads: the main thread calls the five functions above, in that order; the audio thread runs
// `audioThreadMain` and alone touches the song once playing. No locks: the words the two share
// are atomics. The audio thread allocates nothing and never waits on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "synth/song.h"

inline constexpr int32_t MAX_FILL_FRAMES = 44100;    // half the buffer; farther means "behind"
inline constexpr int32_t AUDIO_PASS_SLEEP_MS = 3;

enum StopState : int32_t {
    STOP_RUNNING = 0,
    STOP_REQUESTED = 1,
    STOP_DONE = -1,  // the thread has stopped the buffer and is ending
};

struct MusicOutput {
    StreamBuffer streaming;
    // Tests set this before `prepareSong`: the buffer then has no device and the test moves its
    // play cursor.
    bool simulateDevice = false;
    Song* song = nullptr;        // the caller's, handed over by prepareSong
    int32_t startMs = 0;         // the song time startMusic began at

    // Written by the audio thread only (release), read by the main thread (acquire).
    std::atomic<int32_t> writeFrame{0};           // next frame of the ring to write, 0..88199
    std::atomic<int32_t> framesRendered{-88200};  // song frames written, minus one buffer turn
    std::atomic<int32_t> renderBusy{0};           // 1 while a rendered chunk is not yet counted
    std::atomic<int32_t> stopState{STOP_RUNNING};  // the main thread writes only STOP_REQUESTED
    // Set by the audio thread when the device went away; the thread has then ended, and the
    // MusicClock runs on the performance counter alone.
    std::atomic<bool> deviceLost{false};

    std::thread thread;
    const char* threadPriority = "";  // what raiseThreadPriority obtained; read after stopMusic

    // The MusicClock: main thread only.
    uint64_t clockLast = 0;      // performance counter at the previous read
    double clockSeconds = 0.0;   // real time since startMusic
    int32_t clockOffsetMs = 0;   // pulls the counter-based time back to the audio position
    uint64_t (*readCounter)() = performanceCounter;
    uint64_t (*readFrequency)() = performanceFrequency;
};

extern MusicOutput musicOutput;

// The audio output's record: the platform adapter's buffer, the thread and the clock. The song it
// plays is not in it but handed to it.
// Stops and releases whatever is running or open and returns the record to its initial values.
void resetMusicOutput();

// Opens the streaming buffer with a silent ring. 1 = ready; 0 = no device, with `error` saying
// why. What was opened stays open until releaseMusic.
int32_t openAudioOutput(std::string& error);

// Opens the output and prepares the (trusted) song module into `song` (`prepareSongData`; the
// song's chunk is the mix buffer), which the audio output plays from then on: the caller keeps it alive until
// releaseMusic. 1 = ready to play; 0 = the output could not be opened.
int32_t prepareSong(Song& song, const uint8_t* module, uint32_t length, std::string& error);

// Starts the audio thread and the MusicClock at song time `fromMs` (milliseconds, 0 = the start):
// the song is first brought there (`seekSong`, from the nearest of `snapshots` if any are given),
// so what plays is the song as rendered from its start.
void startMusic(int32_t fromMs = 0, const std::vector<SongSnapshot>* snapshots = nullptr);

// Starts the audio thread and the MusicClock at song time `fromMs` as startMusic does, but heard
// at once rather than a buffer turn later: the whole ring is filled with the song from `fromMs`,
// from the play cursor on, before the thread starts, so the device plays it next, and the clock
// runs from `fromMs` without the buffer's 2 s. For a viewer that stops the music (pause, a seek)
// and starts it again: after stopMusic, any number of times; the counters and the clock start
// afresh. Costs the seek and the rendering of one buffer turn (88200 frames) on the calling thread.
void resumeMusic(int32_t fromMs, const std::vector<SongSnapshot>* snapshots = nullptr);

// Milliseconds of the song heard so far, never negative: the start time (0 unless startMusic was
// given another) for about the first 2 s, then that plus the real time since startMusic minus 2 s,
// pulled back to the audio position whenever the two differ by
// more than 500 ms. Once the device has gone away (musicDeviceLost), real time alone: the audio
// position stands still, and the show goes on in time without it. Both the audio position and the real-time reading are taken the device's
// output latency (`StreamBuffer::latencyFrames`) earlier, so the clock gives what is heard rather
// than what the device has taken from the ring.
int32_t musicTimeMs();

// True once the sound device went away while the music played: the audio thread has stopped the
// buffer and ended.
bool musicDeviceLost();

// Asks the audio thread to stop and returns once it has stopped the buffer and ended. Returns at
// once if no thread runs (never started, or playback failed).
void stopMusic();

// Frees the song's units and buffers and closes the output. Call after stopMusic.
void releaseMusic();

// The audio thread: plays the buffer and fills it pass by pass until a stop is requested or the
// device goes away.
int32_t audioThreadMain();

// Frames from `writeFrame` forward to the play cursor, or 0 when that is more than 44100 (the
// cursor is then behind the writer).
int32_t framesToFill(int32_t writeFrame);
