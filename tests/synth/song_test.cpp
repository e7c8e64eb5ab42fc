#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "format/song_format.h"
#include "math/crt_random.h"
#include "project/embedded.h"
#include "shows.h"
#include "reference_synth.h"
#include "song_builder.h"
#include "synth/effects.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"

namespace {

class SongTest : public ::testing::Test {
protected:
    void SetUp() override { crtSrand(1); }

    // Loads `m` after checking that it validates for the current variant.
    void load(const TestModule& m) {
        bytes = m.bytes();
        std::string error;
        ASSERT_TRUE(validateSong(bytes.data(), bytes.size(), currentVariant(), error)) << error;
        loadSong(song, bytes.data());
    }

    std::vector<uint8_t> bytes;
    Song song;
};

TEST_F(SongTest, UnitTypeColumnsOfBothVariants) {
    const int sizes[10] = {5, 17, 2, 11, 3, 10, 1, 13, 3, 9};
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(kestrelUnitTypeColumns[t].parameterColumns + kestrelUnitTypeColumns[t].eventColumns, sizes[t]) << t;
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(marlinUnitTypeColumns[t].parameterColumns, kestrelUnitTypeColumns[t].parameterColumns);
        EXPECT_EQ(marlinUnitTypeColumns[t].eventColumns, kestrelUnitTypeColumns[t].eventColumns);
    }
    EXPECT_EQ(unitRowSize(Variant::Kestrel, UNIT_EQUALIZER), 9);
    EXPECT_EQ(unitRowSize(Variant::Marlin, UNIT_EQUALIZER), 0);
    EXPECT_EQ(unitRowSize(Variant::Kestrel, 7), 0);  // listed, but no class
}

TEST_F(SongTest, LoadsUnitsTransposesRowsAndSkipsClasslessTypes) {
    TestModule m;
    m.trackVolume = {200, 0xFF};
    m.trackSpeed = {3, 5};
    m.units = {
        {UNIT_DISTORTION, {{1, 2}, {3, 4}, {5, 6}}},
        {7, {}, false},   // no class: no data, no object
        {200, {}, false},
        {UNIT_FILTER, {{0, 9, 8}}},
    };
    m.order = {4, 1, 2, 3};  // the mixer skips the empty entries
    std::vector<uint8_t> b = m.bytes();
    loadSong(song, b.data());  // classless units are refused by the validator but load as empty entries
    EXPECT_EQ(song.unitCount, 5);
    EXPECT_EQ(song.rowLength, 4070);  // 2646000 / (130 * 5)
    ASSERT_NE(song.units[1], nullptr);
    EXPECT_EQ(*song.units[1]->rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(song.units[2], nullptr);
    EXPECT_EQ(song.units[3], nullptr);
    ASSERT_NE(dynamic_cast<FilterUnit*>(song.units[4].get()), nullptr);  // found its block after them
    EXPECT_EQ(*song.units[4]->rows, (std::vector<uint8_t>{0, 9, 8}));
    EXPECT_EQ(song.unitBuffers.size(), 5u * UNIT_BUFFER_FLOATS);

    // Row speeds 3 and 5 alternate rows of 6784 and 4070 frames; master volume 200 stays after a 0xFF.
    stepRow(song);
    EXPECT_EQ(song.framesToRow, 6784);
    EXPECT_EQ(song.masterVolume, 200);
    stepRow(song);
    EXPECT_EQ(song.framesToRow, 4070);
    EXPECT_EQ(song.masterVolume, 200);
    stepRow(song);  // past the song track: the last length stays
    EXPECT_EQ(song.framesToRow, 4070);
}

TEST_F(SongTest, MarlinHasNoRowSpeedColumnAndNoKestrelOnlyUnits) {
    ScopedVariant marlin(Variant::Marlin);
    TestModule m;
    m.marlin = true;
    m.tempo = 126;
    m.rowSpeed = 4;
    m.trackVolume = {246};
    m.units = {{UNIT_MOD_DELAY, {}, false}, {UNIT_DISTORTION, {{1, 2}}}};
    m.order = {2, 1};
    std::vector<uint8_t> b = m.bytes();
    loadSong(song, b.data());
    EXPECT_EQ(song.units[1], nullptr);
    ASSERT_NE(song.units[2], nullptr);
    EXPECT_EQ(*song.units[2]->rows, (std::vector<uint8_t>{1, 2}));
    stepRow(song);
    EXPECT_EQ(song.masterVolume, 246);
    EXPECT_EQ(song.framesToRow, 5250);
    stepRow(song);
    EXPECT_EQ(song.framesToRow, 5250);
}

TEST_F(SongTest, RowsApplyOnceAndTheLastRowStays) {
    TestModule m;
    m.units = {
        {UNIT_DISTORTION, {{10, 20}}},
        {UNIT_ECHO, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::vector<uint8_t>(10, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}}},
    };
    m.order = {1, 2};
    load(m);
    auto& dist = static_cast<Distortion&>(*song.units[1]);
    auto& echo = static_cast<EchoUnit&>(*song.units[2]);
    stepRow(song);
    const uint8_t row0[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(row0, row0 + 10, echo.params));
    stepRow(song);  // all 0xFF: nothing changes
    EXPECT_TRUE(std::equal(row0, row0 + 10, echo.params));
    stepRow(song);
    EXPECT_EQ(echo.params[9], 0);
    EXPECT_EQ(echo.params[8], 9);
    for (int i = 0; i < 10; ++i) stepRow(song);
    EXPECT_EQ(dist.params[0], 10);
    EXPECT_EQ(dist.params[1], 20);
    EXPECT_EQ(dist.rowIndex, 1);
}

TEST_F(SongTest, MixerRendersInOrderAlongRoutes) {
    // Tone -> distortion (gain 255) -> master (128); tone -> master (51); drum -> tone (lost:
    // the tone overwrites its buffer); distortion -> tone after the tone rendered (added to its
    // buffer, reaches nothing).
    // The tone plays the constant waveform (-0.4990234375) at level 200/255, unfiltered: frame k
    // is c * k / 60 during the attack and c = -0.4990234375 * level / 2 from frame 60 on. The
    // distortion multiplies by 1 + 40/25.5 and clips at 100/255.
    const std::vector<uint8_t> toneRow = {WAVE_CONSTANT, WAVE_CONSTANT, 200, 0, 128, 0, 60, 50, 100, 30, 0x35};
    std::vector<uint8_t> drumRow(17, 0);
    drumRow[12] = 50;
    drumRow[16] = 254;
    TestModule m;
    m.units = {{UNIT_TONE_SYNTH, {toneRow}}, {UNIT_DISTORTION, {{40, 100}}}, {UNIT_DRUM_SYNTH, {drumRow}}};
    m.order = {3, 1, 2};
    m.routes = {1, 2, 255, 1, 0, 51, 3, 1, 255, 2, 0, 128, 2, 1, 255};
    load(m);

    const int frames = 500;
    std::vector<float> out(2 * frames);
    stepRow(song);
    renderMix(song, out.data(), frames);

    const float c = -0.4990234375f * (200 * 0.0039215688f) * 0.5f;
    const float drive = static_cast<float>(40 / 25.5 + 1.0), ceiling = 100 * 0.0039215688f;
    const float g255 = 255 * 0.0039215688f, g51 = 51 * 0.0039215688f, g128 = 128 * 0.0039215688f;
    for (int k = 0; k < frames; ++k) {
        const float tone = k < 60 ? c * static_cast<float>(k) * 0.016666668f : c;
        const float distorted = std::max(-ceiling, std::min(ceiling, (tone * g255 + 0.0f) * drive));
        const float master = distorted * g128 + (tone * g51 + 0.0f);
        ASSERT_EQ(out[2 * k], master) << k;
        ASSERT_EQ(out[2 * k + 1], master) << k;
    }
    // By hand: -100/255 * 128/255 - 0.19569 * 51/255 = -0.23598 once the distortion clips.
    EXPECT_NEAR(out[2 * 400], -0.23598, 1e-5);
}

TEST_F(SongTest, ChunksFollowRowsAndRowZeroAppliesBeforeTheFirstFrame) {
    // A drum hit per row: every row starts a chunk, so each chunk begins with the hit's first
    // frame; the song track then changes the row length. The hi-hat of row 0 rings on through
    // row 1: its noise goes on from the song's generator across the chunks.
    std::vector<uint8_t> hit(17, 0);
    hit[4] = 10;
    hit[5] = 0;
    hit[14] = 254;
    hit[0] = hit[1] = 20;
    hit[12] = 200;  // 200/256 s: 34453 frames
    hit[16] = 120;
    std::vector<uint8_t> again(17, 0xFF);
    again[14] = 254;
    TestModule m;
    m.trackVolume = {254, 0xFF, 0xFF};
    m.trackSpeed = {5, 3, 0xFF};
    m.units = {{UNIT_DRUM_SYNTH, {hit, again, again}}};
    m.order = {1};
    m.routes = {1, 0, 255};
    load(m);

    struct Log {
        std::vector<int32_t> chunks;
        std::vector<float> mix;
    } log;
    auto sink = [](const float* mix, int32_t frames, void* context) {
        Log& l = *static_cast<Log*>(context);
        l.chunks.push_back(frames);
        l.mix.insert(l.mix.end(), mix, mix + 2 * frames);
    };
    renderSongChunks(song, 4070 + 6784 + 100000, sink, &log);
    // Rows of 4070 and 6784 frames, then 6784-frame rows (the track has ended), the last cut short.
    int64_t total = 4070 + 6784 + 100000;
    std::vector<int32_t> expected = {4070, 6784};
    for (int64_t left = 100000; left > 0; left -= 6784) expected.push_back(static_cast<int32_t>(std::min<int64_t>(left, 6784)));
    EXPECT_EQ(log.chunks, expected);
    ASSERT_EQ(log.mix.size(), static_cast<size_t>(2 * total));

    // The same drum played plainly, row by row: the hit sounds from the first frame on.
    ref::Drum plain;
    plain.row(hit);
    std::vector<float> alone = plain.render(4070);
    plain.row(again);
    const std::vector<float> second = plain.render(6784);
    alone.insert(alone.end(), second.begin(), second.end());
    const float g = 255 * 0.0039215688f;
    for (int k = 0; k < 4070 + 6784; ++k) {
        ASSERT_EQ(log.mix[2 * k], alone[k] * g + 0.0f) << k;
        ASSERT_EQ(log.mix[2 * k + 1], alone[k] * g + 0.0f) << k;
    }
    EXPECT_NE(log.mix[2], 0.0f);
}

TEST_F(SongTest, OneChunkIsAtMostOneSecond) {
    TestModule m;
    m.tempo = 1;
    m.rowSpeed = 1;  // 2646000-frame rows
    m.units = {{UNIT_DISTORTION, {{0, 100}}}};
    m.order = {1};
    load(m);
    std::vector<int32_t> chunks;
    renderSongChunks(song, 100000,
                     [](const float*, int32_t frames, void* c) { static_cast<std::vector<int32_t>*>(c)->push_back(frames); },
                     &chunks);
    EXPECT_EQ(chunks, (std::vector<int32_t>{44100, 44100, 11800}));
}

TEST_F(SongTest, ConvertsWithTheMasterVolume) {
    const float in[] = {1.0f, 2.0f, -2.0f, 0.5f, -0.3f, 0.0f};
    int16_t out[6];
    song.masterVolume = 254;
    convertToPcm16(in, out, 6, song.masterVolume);
    // 254 * 127 = 32258; -0.3f * 32258 = -9677.4 truncates toward zero.
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{32258, 32767, -32768, 16129, -9677, 0}));
    song.masterVolume = 0;
    convertToPcm16(in, out, 6, song.masterVolume);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), std::vector<int16_t>(6, 0));
}

TEST_F(SongTest, EmbeddedSongsAreValidAndSound) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        EmbeddedData data = locateEmbeddedData(*show->embedded);
        std::string error;
        ASSERT_TRUE(validateSong(data.song, data.songLength, show->variant, error)) << show->name << ": " << error;
        ScopedVariant variant(show->variant);
        loadSong(song, data.song);
        float peak = 0.0f;
        renderSongChunks(song, 2 * SAMPLE_RATE,
                         [](const float* mix, int32_t frames, void* context) {
                             float& p = *static_cast<float*>(context);
                             for (int32_t i = 0; i < 2 * frames; ++i) p = std::max(p, std::fabs(mix[i]));
                         },
                         &peak);
        EXPECT_GT(peak, 0.1f) << show->name;
        EXPECT_LT(peak * song.masterVolume * 127.0f, 32767.0f) << show->name << " clips";
    }
}

// The figures the shows' bar clocks and the module layout depend on, read from the bytes.
TEST_F(SongTest, EmbeddedSongsHaveTheirFigures) {
    struct Figures {
        const ShowProfile* show;
        uint32_t bytes;
        int tempo, rowSpeed, length, units, routes, masterRows;
        int firstMasterVolume;  // -1: not pinned (a fade starts there)
    };
    const Figures cases[] = {
        {&kestrelShow, 313992, 130, 5, 1856, 32, 32, 1856, -1},
        {&marlinShow, 329880, 126, 4, 2048, 17, 16, 1, 246},
    };
    for (const Figures& f : cases) {
        SCOPED_TRACE(f.show->name);
        EmbeddedData data = locateEmbeddedData(*f.show->embedded);
        const uint8_t* s = data.song;
        EXPECT_EQ(data.songLength, f.bytes);
        EXPECT_EQ(s[4], f.tempo);
        EXPECT_EQ(s[5], f.rowSpeed);
        EXPECT_EQ(s[6] | s[7] << 8 | s[8] << 16 | s[9] << 24, f.length);
        const int n = s[10];
        EXPECT_EQ(n, f.units);
        const int m = s[11 + 2 * n];
        EXPECT_EQ(m, f.routes);
        const uint8_t* master = s + 12 + 2 * n + 3 * m;  // unit 0's block comes first
        EXPECT_EQ(master[0] | master[1] << 8, f.masterRows);
        if (f.firstMasterVolume >= 0) {
            EXPECT_EQ(master[2], f.firstMasterVolume);
        }
    }
}

// The player prepares its song after the loading screen has loaded, showtool at once: the noise
// table comes from a generator seeded 1 either way (srand(1) gives 41, 18467, 6334), and the
// caller's generator is left where it stood.
TEST_F(SongTest, PreparationSeedsItsOwnGeneratorAndLeavesTheCallersAlone) {
    TestModule m;
    m.units = {{UNIT_DISTORTION, {{0, 100}}}};
    m.order = {1};
    bytes = m.bytes();
    crtSrand(777);
    prepareSongData(song, bytes.data());
    EXPECT_EQ(crtRandState(), 777u);
    const float* noise = synthTables.waveTables[WAVE_NOISE];
    EXPECT_EQ(noise[0], 41 * 0.000061037019f - 1.0f);
    EXPECT_EQ(noise[1], 18467 * 0.000061037019f - 1.0f);
    EXPECT_EQ(noise[2], 6334 * 0.000061037019f - 1.0f);
    EXPECT_EQ(song.randomState, 1u) << "the drum noise starts from seed 1 too";
}

// Takes `frames` frames of `song` in pieces of at most `piece` frames.
std::vector<float> takeFrames(Song& song, int64_t frames, int32_t piece) {
    std::vector<float> out;
    while (frames > 0) {
        const float* p;
        const int32_t n = takeSongFrames(song, static_cast<int32_t>(std::min<int64_t>(frames, piece)), p);
        out.insert(out.end(), p, p + 2 * n);
        frames -= n;
    }
    return out;
}

// A seek gives the samples of the song rendered from its start, sample for sample, whether it
// starts from a snapshot, from where the song stands or from the load, forward or back, and
// however its frames are then taken. Both songs' first 12 s: kestrel's rows alternate 6784 and
// 4070 frames (row speeds 3 and 5 at tempo 130), marlin's are 5250 (tempo 126, row speed 4), so a
// pattern of 16 rows is 86832 and 84000 frames.
TEST_F(SongTest, ASeekGivesTheSongAsRenderedFromItsStart) {
    constexpr int64_t kStretch = 8000;  // longer than a row: every stretch crosses a row start
    struct Show {
        const ShowProfile* show;
        int64_t patternStart;
    };
    for (const Show& sh : {Show{&kestrelShow, 86832}, Show{&marlinShow, 84000}}) {
        SCOPED_TRACE(sh.show->name);
        ScopedVariant variant(sh.show->variant);
        const EmbeddedData data = locateEmbeddedData(*sh.show->embedded);
        ScopedFlushToZero flushToZero;
        Song plain;
        prepareSongData(plain, data.song);
        const int64_t end = 12 * SAMPLE_RATE;
        std::vector<float> reference;
        renderSongChunks(plain, end, [](const float* mix, int32_t frames, void* c) {
            auto& r = *static_cast<std::vector<float>*>(c);
            r.insert(r.end(), mix, mix + 2 * frames);
        }, &reference);

        Song song;
        prepareSongData(song, data.song);
        // Cancelled before it starts, the making keeps the load's snapshot alone and leaves the
        // song as loaded too.
        const std::atomic<bool> cancelled{true};
        EXPECT_EQ(makeSongSnapshots(song, 2 * SAMPLE_RATE, end, &cancelled).size(), 1u);
        EXPECT_EQ(song.framePosition, 0);
        const std::vector<SongSnapshot> snapshots = makeSongSnapshots(song, 2 * SAMPLE_RATE, end);
        ASSERT_GE(snapshots.size(), 5u);
        EXPECT_EQ(snapshots[0].frame, 0);
        EXPECT_EQ(song.framePosition, 0) << "making the snapshots leaves the song as loaded";
        const struct {
            const char* what;
            int64_t frame;
            int32_t piece;
        } cases[] = {
            {"the start", 0, 44100},
            {"inside the first row", 1234, 1},
            {"inside a note, taken in odd pieces", 123457, 333},
            {"across a pattern start", sh.patternStart - 1000, 44100},
            {"on a pattern start", sh.patternStart, 7},
            {"back to a snapshot's own frame", snapshots[2].frame, 44100},
            {"a frame after a snapshot, back again", snapshots[3].frame + 1, 2000},
            {"near the end of the stretch rendered", end - kStretch, 44100},
            {"back near the start", 5000, 44100},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            seekSong(song, snapshots, c.frame);
            EXPECT_EQ(song.framePosition, c.frame);
            const std::vector<float> got = takeFrames(song, kStretch, c.piece);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 2 * c.frame)) << "at frame " << c.frame;
        }
        // No snapshot at all: a song as loaded renders forward to the frame.
        Song fresh;
        prepareSongData(fresh, data.song);
        seekSong(fresh, {}, sh.patternStart - 3);
        const std::vector<float> got = takeFrames(fresh, kStretch, 44100);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 2 * (sh.patternStart - 3)));
    }
}

// A snapshot put back, into the song it was taken of after that song played on, or into another
// load of the same module, renders what followed it the first time: every unit class's state, the
// sequencer and the generator come back.
TEST_F(SongTest, ARestoredSnapshotRendersWhatFollowedIt) {
    ScopedVariant variant(Variant::Kestrel);
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    Song song;
    prepareSongData(song, data.song);
    std::vector<bool> classes(10, false);
    for (int32_t i = 1; i < song.unitCount; ++i) classes[song.unitTypes[i]] = true;
    for (int type : {UNIT_DRUM_SYNTH, UNIT_DISTORTION, UNIT_TONE_SYNTH, UNIT_FILTER, UNIT_ECHO, UNIT_MOD_DELAY, UNIT_EQUALIZER})
        EXPECT_TRUE(classes[type]) << "kestrel's song has no unit of type " << type << " to check";

    ScopedFlushToZero flushToZero;
    skipSongFrames(song, 3 * SAMPLE_RATE);
    const float* p;
    while (!atRowStart(song)) takeSongFrames(song, MAX_BLOCK_FRAMES, p);
    const SongSnapshot snapshot = takeSongSnapshot(song);
    // Long enough for the echoes' lines (up to 21760 frames) to come round.
    const std::vector<float> first = takeFrames(song, 2 * SAMPLE_RATE, 44100);
    restoreSongSnapshot(song, snapshot);
    EXPECT_EQ(song.framePosition, snapshot.frame);
    EXPECT_EQ(takeFrames(song, 2 * SAMPLE_RATE, 44100), first);

    Song other;
    prepareSongData(other, data.song);
    restoreSongSnapshot(other, snapshot);
    EXPECT_EQ(takeFrames(other, 2 * SAMPLE_RATE, 44100), first);
}

struct BadModule {
    const char* what;
    Variant variant;
    void (*edit)(TestModule& m);
    void (*editBytes)(std::vector<uint8_t>& b);
    const char* message;  // expected start of the error
};

TEST_F(SongTest, ValidationNamesTheOffendingByte) {
    // A good module of 65 bytes: types at 11, order at 15, routes at 20, song track at 29, tone at
    // 35, filter at 48, echo at 53.
    auto good = [](TestModule& m) {
        m.trackVolume = {254, 0xFF};
        m.trackSpeed = {5, 0xFF};
        m.units = {{UNIT_TONE_SYNTH, {{2, 1, 100, 100, 128, 1, 60, 20, 30, 10, 0x31}}},
                   {UNIT_FILTER, {{1, 100, 20}}},
                   {UNIT_ECHO, {{200, 200, 50, 50, 32, 64, 0, 0, 100, 100}}}};
        m.order = {1, 2, 3};
        m.routes = {1, 2, 255, 2, 3, 255, 3, 0, 200};
    };
    const BadModule cases[] = {
        {"short header", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b.resize(7); }, "byte 7: the module ends inside"},
        {"tempo 0", Variant::Kestrel, [](TestModule& m) { m.tempo = 0; }, nullptr, "byte 4: tempo is 0"},
        {"unit 0 not the track", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[11] = 4; }, "byte 11: unit 0 has type 4"},
        {"type without class", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[13] = 6; }, "byte 13: unit 2 has type 6"},
        {"equalizer in marlin", Variant::Marlin, nullptr, [](std::vector<uint8_t>& b) { b[13] = 9; }, "byte 13: unit 2 has type 9"},
        {"order out of range", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[16] = 4; }, "byte 16: render order names unit 4"},
        {"order repeats", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[16] = 1; }, "byte 16: render order lists unit 1 twice"},
        {"master too early", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[15] = 0; }, "byte 15: render order lists the master"},
        {"route to nowhere", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b[24] = 9; }, "byte 24: route 1 names unit 9"},
        {"row speed 0", Variant::Kestrel, [](TestModule& m) { m.trackSpeed[1] = 0; }, nullptr, "byte 34: song track row 1 has row speed 0"},
        {"waveform 6", Variant::Kestrel, [](TestModule& m) { m.units[0].rows[0][1] = 6; }, nullptr, "byte 38: unit 1 row 0: waveform 2 6"},
        {"filter mode 5", Variant::Kestrel, [](TestModule& m) { m.units[1].rows[0][0] = 5; }, nullptr, "byte 50: unit 2 row 0: filter mode 5"},
        {"echo delay 0", Variant::Kestrel, [](TestModule& m) { m.units[2].rows[0][5] = 0; }, nullptr, "byte 60: unit 3 row 0: right delay 0"},
        {"echo delay kept in row 0", Variant::Kestrel, [](TestModule& m) { m.units[2].rows[0][4] = 0xFF; }, nullptr, "byte 59: unit 3: left delay must be set in the first row (an echo delay, 1-255)"},
        {"echo without rows", Variant::Kestrel, [](TestModule& m) { m.units[2].rows.clear(); }, nullptr, "byte 53: unit 3: left delay must be set in the first row"},
        {"block past the end", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b.pop_back(); }, "byte 53: unit 3 has 1 rows of 10 bytes"},
        {"trailing bytes", Variant::Kestrel, nullptr, [](std::vector<uint8_t>& b) { b.push_back(0); }, "byte 65: 1 bytes follow"},
    };
    {
        TestModule m;
        good(m);
        std::vector<uint8_t> b = m.bytes();
        std::string error;
        ASSERT_EQ(b.size(), 65u);
        EXPECT_TRUE(validateSong(b.data(), b.size(), Variant::Kestrel, error)) << error;
    }
    for (const BadModule& c : cases) {
        TestModule m;
        good(m);
        if (c.edit) c.edit(m);
        std::vector<uint8_t> b = m.bytes();
        if (c.editBytes) c.editBytes(b);
        std::string error;
        EXPECT_FALSE(validateSong(b.data(), b.size(), c.variant, error)) << c.what;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
    }
}

}  // namespace
