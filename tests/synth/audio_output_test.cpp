// The audio thread and the MusicClock against a simulated streaming buffer whose play cursor the
// test moves (and a performance counter the test sets), and once against SDL's dummy device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "format/song_format.h"
#include "platform/audio.h"
#include "song_builder.h"
#include "synth/audio_output.h"
#include "synth/song.h"
#include "synth/song_render.h"

namespace {

uint64_t fakeMilliseconds = 0;
uint64_t fakeCounter() { return fakeMilliseconds; }
uint64_t fakeFrequency() { return 1000; }

// One ToneSynth into the master. Tempo 10 at row speed 1 makes a row 264600 frames (6 s) long,
// so within a test only the play cursor decides where chunks end.
TestModule longRowSong() {
    TestModule m;
    m.tempo = 10;
    m.rowSpeed = 1;
    m.units = {{UNIT_TONE_SYNTH, {{2, 1, 180, 90, 132, 0, 40, 120, 60, 30, 0x31}}}};
    m.order = {1};
    m.routes = {1, 0, 200};
    return m;
}

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMusicOutput();
        musicOutput.simulateDevice = true;
        musicOutput.readCounter = fakeCounter;
        musicOutput.readFrequency = fakeFrequency;
        fakeMilliseconds = 0;
    }
    void TearDown() override { resetMusicOutput(); }

    void prepare(const TestModule& m = longRowSong()) {
        module = m.bytes();
        std::string error;
        ASSERT_EQ(prepareSong(song, module.data(), static_cast<uint32_t>(module.size()), error), 1) << error;
    }

    // Moves the play cursor and waits (at most 10 s) until the audio thread has written up to it.
    void playTo(int32_t frame) {
        setSimulatedPlayCursor(musicOutput.streaming, static_cast<uint32_t>(frame) * STREAM_FRAME_BYTES);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (musicOutput.writeFrame.load() != frame % static_cast<int32_t>(STREAM_BUFFER_FRAMES)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer never reached frame " << frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const int16_t* ring() const { return reinterpret_cast<const int16_t*>(musicOutput.streaming.samples); }

    std::vector<uint8_t> module;
    Song song;
};

TEST_F(AudioOutputTest, FramesToFillIsTheDistanceToThePlayCursorUpToHalfTheBuffer) {
    createSimulatedStreamBuffer(musicOutput.streaming);
    struct Case {
        int32_t cursorFrame, writeFrame, expected;
    };
    const Case cases[] = {
        {44100, 0, 44100},   // exactly half the buffer
        {44101, 0, 0},       // beyond: the cursor is behind the writer
        {0, 44100, 44100},   // across the end of the ring
        {0, 44099, 0},
        {100, 88100, 200},
        {500, 500, 0},       // caught up
        {499, 500, 0},       // one frame behind
    };
    for (const Case& c : cases) {
        setSimulatedPlayCursor(musicOutput.streaming, static_cast<uint32_t>(c.cursorFrame) * 4);
        EXPECT_EQ(framesToFill(c.writeFrame), c.expected) << "cursor " << c.cursorFrame << ", writer " << c.writeFrame;
    }
}

TEST_F(AudioOutputTest, LockSplitsARangeThatWrapsAndRefusesBadRanges) {
    StreamBuffer& b = musicOutput.streaming;
    createSimulatedStreamBuffer(b);
    struct Case {
        uint32_t offset, bytes;
        bool ok;
        uint32_t firstBytes, secondBytes;
    };
    const Case cases[] = {
        {0, STREAM_BUFFER_BYTES, true, STREAM_BUFFER_BYTES, 0},
        {352000, 800, true, 800, 0},
        {352000, 2000, true, 800, 1200},
        {352800, 4, false, 0, 0},
        {0, 0, false, 0, 0},
        {0, STREAM_BUFFER_BYTES + 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        StreamRegions r;
        ASSERT_EQ(lockStreamBuffer(b, c.offset, c.bytes, r), c.ok) << c.offset << " + " << c.bytes;
        EXPECT_EQ(r.firstBytes, c.firstBytes);
        EXPECT_EQ(r.secondBytes, c.secondBytes);
        if (c.ok) {
            EXPECT_EQ(reinterpret_cast<uint8_t*>(r.first), b.samples + c.offset);
            EXPECT_EQ(r.second != nullptr, c.secondBytes != 0);
            if (r.second) {
                EXPECT_EQ(reinterpret_cast<uint8_t*>(r.second), b.samples);
            }
            unlockStreamBuffer(b, r);
        }
    }
}

TEST_F(AudioOutputTest, ClockReadsZeroForTwoSecondsThenFollowsTheAudio) {
    prepare();
    startMusic();
    EXPECT_EQ(musicTimeMs(), 0);
    // {play cursor as song frames since start, counter ms, expected}: the first 88200 frames are
    // the silent ring; song frame s is heard at s + 88200 and maps to trunc(s * 0.022675737f) ms.
    struct Step {
        int32_t played, nowMs, expected;
    };
    const Step steps[] = {
        {44100, 1000, 0},
        {88200 - 4, 1999, 0},
        {88200, 2000, 0},               // song frame 0 under the cursor: still nothing heard
        {88200 + 22050, 2500, 500},     // 22050 frames -> 500 ms; counter 2500 - 2000 = 500
        {88200 + 44100, 3000, 1000},
        {88200 + 66150, 3490, 1490},    // counter 1490 vs audio 1500: within 500 ms, counter wins
    };
    for (const Step& s : steps) {
        playTo(s.played);
        fakeMilliseconds = static_cast<uint64_t>(s.nowMs);
        EXPECT_EQ(musicTimeMs(), s.expected) << "at " << s.played << " frames played";
    }
}

TEST_F(AudioOutputTest, DriftBeyondHalfASecondIsCorrectedOnTheFollowingRead) {
    prepare();
    startMusic();
    playTo(44100);
    playTo(88200);
    playTo(88200 + 22050);  // audio position 500 ms
    fakeMilliseconds = 2500;
    EXPECT_EQ(musicTimeMs(), 500);
    // The audio stalls while the counter runs 1.5 s on: this read still returns the counter's
    // time, the next one the audio position plus the 125 ms elapsed since. (Counter steps are
    // binary fractions of a second, so the double accumulation is exact.)
    fakeMilliseconds = 4000;
    EXPECT_EQ(musicTimeMs(), 2000);
    fakeMilliseconds = 4125;
    EXPECT_EQ(musicTimeMs(), 625);
    // Audio ahead of the counter is pulled in the same way.
    playTo(88200 + 66150);  // 1500 ms
    fakeMilliseconds = 4250;
    EXPECT_EQ(musicTimeMs(), 750);
    fakeMilliseconds = 4375;
    EXPECT_EQ(musicTimeMs(), 1625);
}

TEST_F(AudioOutputTest, AfterTheDeviceGoesAwayTheClockRunsOnTheCounterAlone) {
    // The device goes away after `played` frames; then the audio position stands still and the
    // counter alone says the time: counter ms - 2000, never pulled back.
    struct Case {
        int32_t played;
        int32_t nowMs[3], expected[3];
    };
    const Case cases[] = {
        {88200 + 22050, {2500, 4000, 4125}, {500, 2000, 2125}},
        {44100, {1000, 1999, 3000}, {0, 0, 1000}},  // in the silent first turn: nothing heard yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played);
        SetUp();
        prepare();
        startMusic();
        for (int32_t frame = 44100; frame < c.played; frame += 44100) playTo(frame);
        playTo(c.played);
        musicOutput.streaming.deviceGone.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (musicOutput.stopState.load() != STOP_DONE && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(musicOutput.stopState.load(), STOP_DONE) << "the audio thread ends when its device goes";
        EXPECT_TRUE(musicDeviceLost());
        EXPECT_FALSE(musicOutput.streaming.playing.load());
        for (int i = 0; i < 3; ++i) {
            fakeMilliseconds = static_cast<uint64_t>(c.nowMs[i]);
            EXPECT_EQ(musicTimeMs(), c.expected[i]) << "at counter " << c.nowMs[i];
        }
        stopMusic();  // joins the thread that already ended
        EXPECT_FALSE(musicOutput.thread.joinable());
        TearDown();
    }
}

TEST_F(AudioOutputTest, ClockLagsTheRingsCursorByTheDevicesLatency) {
    // The same cursor positions and counter readings with no latency and with one 1024-frame
    // period (1024 / 44.1 = 23.22 ms). Song frame f under the cursor is heard as f - latency,
    // trunc((f - latency) * 0.022675737f) ms; the counter gives trunc(ms - 2000 - 23.22).
    struct Step {
        int32_t songFrame, nowMs;
    };
    const Step steps[] = {
        {5513, 2125},   // audio 125.01 (latency: 4489 -> 101.79); counter 125 (101.78)
        {22050, 2500},  // audio 500 (21026 -> 476.78); counter 500 (476.78)
        {66150, 2500},  // audio 1 s ahead of the counter: this read keeps the counter
        {66150, 2500},  // and the next lands on the audio position: 1500 (65126 -> 1476.78)
    };
    struct Case {
        uint32_t latencyFrames;
        int32_t expected[4];
    };
    const Case cases[] = {{0, {125, 500, 500, 1500}}, {1024, {101, 476, 476, 1476}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latencyFrames);
        SetUp();
        prepare();
        musicOutput.streaming.latencyFrames = c.latencyFrames;
        startMusic();
        playTo(44100);
        playTo(88200);
        for (size_t i = 0; i < 4; ++i) {
            playTo(88200 + steps[i].songFrame);
            fakeMilliseconds = static_cast<uint64_t>(steps[i].nowMs);
            EXPECT_EQ(musicTimeMs(), c.expected[i]) << "step " << i;
        }
        TearDown();
    }
}

// The thread takes what the device freed out of the song's own chunks (whole rows, cut at one
// second), so the ring holds the song as rendered offline, whatever the cursor's steps; one take
// that runs past the ring's end is split by the lock into two regions.
TEST_F(AudioOutputTest, TheRingHoldsTheSongAsRenderedOfflineAcrossItsWrap) {
    TestModule m = longRowSong();
    m.tempo = 52;  // rows of 2646000 / 52 = 50884 frames: chunks of 44100 and 6784
    m.units.push_back({UNIT_DRUM_SYNTH, {{60, 40, 20, 0x80, 100, 0x40, 50, 128, 30, 0xC0, 60, 0x20, 40, 0x90, 200, 180, 150}}});
    m.units.push_back({UNIT_DRUM_SYNTH, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 250}}});
    m.order = {1, 2, 3};
    m.routes = {1, 0, 200, 2, 0, 100, 3, 0, 100};
    prepare(m);
    startMusic();
    playTo(1000);    // a part of the first chunk
    playTo(44100);
    playTo(50884);   // the second chunk, to the end of row 0
    playTo(88200 + 300);  // 37616 frames out of row 1's first chunk: 37316 up to the ring's end, 300 after
    stopMusic();

    std::vector<uint8_t> again = module;
    Song offline;
    prepareSongData(offline, again.data());
    std::vector<int16_t> pcm;
    auto convert = [](const float* mix, int32_t frames, void* out) {
        auto& v = *static_cast<std::vector<int16_t>*>(out);
        const size_t at = v.size();
        v.resize(at + 2 * static_cast<size_t>(frames));
        convertToPcm16(mix, v.data() + at, 2 * frames, 254);
    };
    {
        ScopedFlushToZero flushToZero;  // as on the audio thread
        renderSongChunks(offline, 88200 + 300, convert, &pcm);
    }
    const int16_t* r = ring();
    ASSERT_NE(pcm[2 * 88200 + 599], 0) << "the reference is silent";
    EXPECT_TRUE(std::equal(r + 300 * 2, r + 2 * 88200, pcm.begin() + 300 * 2)) << "the ring's turn after the wrap";
    EXPECT_TRUE(std::equal(r, r + 600, pcm.begin() + 2 * 88200)) << "the wrapped part";
}

// Music started at a show time: the ring gets the song from that time on, as rendered from the
// start, and the clock reads that time until the song is heard, then runs on from it.
TEST_F(AudioOutputTest, MusicStartsAtAnyShowTime) {
    TestModule m = longRowSong();
    m.tempo = 130;  // 4070-frame rows, so that the start falls inside one
    m.units.push_back({UNIT_DRUM_SYNTH, {{60, 40, 20, 0x80, 100, 0x40, 50, 128, 30, 0xC0, 60, 0x20, 40, 0x90, 200, 180, 150}}});
    m.order = {1, 2};
    m.routes = {1, 0, 200, 2, 0, 200};
    prepare(m);
    startMusic(1230);
    EXPECT_EQ(musicTimeMs(), 1230) << "nothing heard yet";
    playTo(20000);
    playTo(60000);
    playTo(88200 + 4410);  // 0.1 s heard
    fakeMilliseconds = 2100;
    EXPECT_EQ(musicTimeMs(), 1330);
    stopMusic();

    std::vector<uint8_t> again = module;
    Song offline;
    prepareSongData(offline, again.data());
    std::vector<int16_t> pcm;
    {
        ScopedFlushToZero flushToZero;
        renderSongChunks(offline, 54243 + 20000, [](const float* mix, int32_t frames, void* out) {
            auto& v = *static_cast<std::vector<int16_t>*>(out);
            const size_t at = v.size();
            v.resize(at + 2 * static_cast<size_t>(frames));
            convertToPcm16(mix, v.data() + at, 2 * frames, 254);
        }, &pcm);
    }
    // 1230 ms is song frame 1230 * 44.1 = 54243.
    ASSERT_NE(pcm[2 * 54243 + 999], 0) << "the reference is silent";
    // The ring's frames 4410 on still hold their first turn.
    EXPECT_TRUE(std::equal(ring() + 2 * 4410, ring() + 2 * 20000, pcm.begin() + 2 * (54243 + 4410)));
}

// A viewer's pause and seek: the music stopped and resumed at another time fills the whole ring
// from the play cursor with the song from that time, so it is heard next (not a buffer turn later),
// and the clock runs on from that time at once; a second resume, earlier in the song, does the same.
TEST_F(AudioOutputTest, ResumedMusicIsHeardFromTheCursorAtOnce) {
    TestModule m = longRowSong();
    m.tempo = 130;  // 4070-frame rows
    m.units.push_back({UNIT_DRUM_SYNTH, {{60, 40, 20, 0x80, 100, 0x40, 50, 128, 30, 0xC0, 60, 0x20, 40, 0x90, 200, 180, 150}}});
    m.order = {1, 2};
    m.routes = {1, 0, 200, 2, 0, 200};
    prepare(m);
    std::vector<uint8_t> again = module;
    Song offline;
    prepareSongData(offline, again.data());
    std::vector<int16_t> pcm;  // the song from its start, 4 s
    {
        ScopedFlushToZero flushToZero;
        renderSongChunks(offline, 4 * 44100, [](const float* mix, int32_t frames, void* out) {
            auto& v = *static_cast<std::vector<int16_t>*>(out);
            const size_t at = v.size();
            v.resize(at + 2 * static_cast<size_t>(frames));
            convertToPcm16(mix, v.data() + at, 2 * frames, 254);
        }, &pcm);
    }
    ASSERT_NE(pcm[2 * 54243 + 999], 0) << "the reference is silent";

    // Going back needs a snapshot before the time: one a second.
    const std::vector<SongSnapshot> snapshots = makeSongSnapshots(song, 44100, 4 * 44100);
    resumeMusic(1230, &snapshots);  // song frame 54243, the cursor at ring frame 0
    EXPECT_EQ(musicTimeMs(), 1230);
    EXPECT_TRUE(std::equal(ring(), ring() + 2 * 88200, pcm.begin() + 2 * 54243)) << "the whole ring, from the cursor";
    playTo(22050);  // 0.5 s heard
    fakeMilliseconds = 500;
    EXPECT_EQ(musicTimeMs(), 1730) << "no buffer turn of delay";
    stopMusic();

    // Back to 0.1 s, the cursor standing at ring frame 22050: the ring from there holds song frame
    // 4410 on, round to the cursor again.
    resumeMusic(100, &snapshots);
    EXPECT_EQ(musicTimeMs(), 100);
    EXPECT_TRUE(std::equal(ring() + 2 * 22050, ring() + 2 * 88200, pcm.begin() + 2 * 4410));
    EXPECT_TRUE(std::equal(ring(), ring() + 2 * 22050, pcm.begin() + 2 * (4410 + 66150)));
    playTo(22050 + 44100);  // 1 s heard
    fakeMilliseconds = 1500;
    EXPECT_EQ(musicTimeMs(), 1100);
}

TEST_F(AudioOutputTest, AFailedLockDropsTheChunkButAdvancesTheCounters) {
    prepare();
    musicOutput.streaming.failLock = true;
    startMusic();
    playTo(30000);
    stopMusic();  // the song belongs to the audio thread while it runs
    EXPECT_EQ(musicOutput.framesRendered.load(), -88200 + 30000);
    EXPECT_EQ(song.framePosition, 30000);
    const int16_t* r = ring();
    EXPECT_EQ(std::vector<int16_t>(r, r + 60000), std::vector<int16_t>(60000, 0));
}

TEST_F(AudioOutputTest, StopMusicReturnsOnceTheBufferHasStopped) {
    enum Start { STREAMING, PLAY_FAILS, STOP_AT_ONCE };
    for (Start start : {STREAMING, PLAY_FAILS, STOP_AT_ONCE}) {
        SCOPED_TRACE(start);
        SetUp();
        prepare();
        musicOutput.streaming.failPlay = start == PLAY_FAILS;
        startMusic();
        if (start == STREAMING) {
            playTo(1000);
            EXPECT_TRUE(musicOutput.streaming.playing.load());
        }
        stopMusic();
        EXPECT_FALSE(musicOutput.streaming.playing.load());
        EXPECT_EQ(musicOutput.stopState.load(), STOP_DONE);
        EXPECT_FALSE(musicOutput.thread.joinable());
        releaseMusic();
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) old_ = old, hadOld_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (hadOld_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(AudioOutputTest, StreamsThroughSdlsDummyDevice) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    musicOutput.simulateDevice = false;
    musicOutput.readCounter = performanceCounter;
    musicOutput.readFrequency = performanceFrequency;
    prepare();
    startMusic();
    // The device takes the ring in 1024-frame periods in real time; wait for a few.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (musicOutput.framesRendered.load() < -88200 + 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(musicOutput.framesRendered.load(), -88200 + 4096);
    EXPECT_NE(streamPlayCursor(musicOutput.streaming), 0u);
    // The device takes the 1024-frame period asked for; that is the latency the clock allows.
    EXPECT_EQ(musicOutput.streaming.latencyFrames, 1024u);
    stopMusic();
    EXPECT_FALSE(musicOutput.streaming.playing.load());
}

TEST_F(AudioOutputTest, NoAudioDeviceFailsPreparationWithAReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    musicOutput.simulateDevice = false;
    module = longRowSong().bytes();
    std::string error;
    EXPECT_EQ(prepareSong(song, module.data(), static_cast<uint32_t>(module.size()), error), 0);
    EXPECT_NE(error.find("audio"), std::string::npos) << error;
    EXPECT_EQ(musicOutput.streaming.samples, nullptr);
}

}  // namespace
