#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/crt_random.h"
#include "reference_synth.h"
#include "song_builder.h"
#include "synth/drum_synth.h"
#include "synth/tables.h"
#include "synth/tone_synth.h"

namespace {

class InstrumentTest : public ::testing::Test {
protected:
    // The drums draw from the generator seeded 1, as the plain versions do (and the noise table
    // was built from it).
    void SetUp() override { crtSrand(1); }
};

// ToneSynth rows: waveform 1, waveform 2, level 1, level 2, detune, filter mode, cutoff, resonance,
// envelope time, envelope depth, note.
std::vector<uint8_t> toneRow(uint8_t note, uint8_t mode = 0) { return {1, 1, 254, 0, 128, mode, 100, 64, 128, 50, note}; }
std::vector<uint8_t> noteRow(uint8_t note) {
    std::vector<uint8_t> r(11, 0xFF);
    r[10] = note;
    return r;
}

std::vector<float> renderFrames(SynthUnit& unit, int32_t frames) {
    std::vector<float> buffer(2 * static_cast<size_t>(frames), 123.0f);
    unit.render(buffer.data(), frames, 1.0f);
    return buffer;
}

// A square at level 254/255 while the phase stays in the first half of the table. (A row byte
// of 0xFF keeps the previous value, so 255 itself cannot be set by a row.)
const float squareLevel = 254 * 0.0039215688f * 0.5f;

TEST(ToneSynthTest, PitchTable) {
    ToneSynth tone(0, nullptr);
    EXPECT_EQ(tone.pitchTable[0x21], 65.4064f);
    EXPECT_EQ(tone.pitchTable[0x2A], static_cast<float>(16.3516 * std::pow(2.0, 33.0 / 12.0)));
    EXPECT_EQ(tone.pitchTable[0x01], 16.3516f);
    EXPECT_EQ(tone.playing.params[0], WAVE_SAW);
}

TEST_F(InstrumentTest, NoteAttacksOverSixtyFramesAndReleasesOverSixHundred) {
    // 0x11 plays at 16.35 Hz: the square stays at +1 for ~1350 frames.
    std::vector<uint8_t> data = columnMajor({toneRow(0x11), noteRow(0xFF)});
    ToneSynth tone(2, data.data());
    tone.nextRow();
    std::vector<float> on = renderFrames(tone, 100);
    for (int k = 0; k < 100; ++k) {
        float expected = k < 60 ? squareLevel * static_cast<float>(k) * 0.016666668f : squareLevel;
        ASSERT_EQ(on[2 * k], expected) << k;
        ASSERT_EQ(on[2 * k + 1], expected) << k;
    }
    EXPECT_EQ(on[0], 0.0f);
    EXPECT_EQ(on[2 * 60], squareLevel);

    tone.nextRow();
    std::vector<float> off = renderFrames(tone, 700);
    for (int j = 0; j < 700; ++j) {
        float expected = j < 600 ? squareLevel * static_cast<float>(600 - j) * 0.0016666667f : 0.0f;
        ASSERT_EQ(off[2 * j], expected) << j;
        ASSERT_EQ(off[2 * j + 1], expected) << j;
    }
}

TEST_F(InstrumentTest, SecondNoteStartsWhileTheFirstFades) {
    std::vector<uint8_t> data = columnMajor({toneRow(0x21), noteRow(0x31)});
    ToneSynth tone(2, data.data());
    tone.nextRow();
    renderFrames(tone, 100);
    tone.nextRow();
    std::vector<float> out = renderFrames(tone, 300);  // both squares still on their +1 half
    for (int j = 0; j < 300; ++j) {
        float tail = squareLevel * static_cast<float>(600 - j) * 0.0016666667f;
        float attack = j < 60 ? squareLevel * static_cast<float>(j) * 0.016666668f : squareLevel;
        ASSERT_EQ(out[2 * j], tail + attack) << j;
    }
}

// Each row changes one column of the base row (or plays a sequence of rows), and every sample
// of the unit must be the plain voice's: waveforms, levels, detune, every filter mode, cutoff up to
// its 22050 Hz limit, resonance, envelope time and depth, notes, note off and a note's tail.
TEST_F(InstrumentTest, ToneSynthFollowsAPlainVoice) {
    const std::vector<uint8_t> base = {2, 4, 200, 100, 140, 1, 100, 64, 128, 50, 0x45};
    auto with = [&](int column, uint8_t value) {
        std::vector<uint8_t> r = base;
        r[column] = value;
        return r;
    };
    std::vector<uint8_t> change(11, 0xFF);  // a running note gets new levels, mode and cutoff
    change[2] = 90, change[3] = 220, change[5] = 3, change[6] = 40, change[7] = 200;
    struct Case {
        const char* what;
        Rows rows;
    };
    const Case cases[] = {
        {"base: saw and triangle, low-pass", {base}},
        {"waveform 1 sine", {with(0, WAVE_SINE)}},
        {"waveform 1 square", {with(0, WAVE_SQUARE)}},
        {"waveform 1 noise", {with(0, WAVE_NOISE)}},
        {"waveform 2 constant", {with(1, WAVE_CONSTANT)}},
        {"waveform 2 saw", {with(1, WAVE_SAW)}},
        {"level 1", {with(2, 37)}},
        {"level 2", {with(3, 250)}},
        {"detune a semitone down", {with(4, 0)}},
        {"detune almost a semitone up", {with(4, 254)}},
        {"no filter", {with(5, FILTER_NONE)}},
        {"high-pass", {with(5, FILTER_HIGH)}},
        {"band-pass", {with(5, FILTER_BAND)}},
        {"notch", {with(5, FILTER_NOTCH)}},
        {"low cutoff", {with(6, 3)}},
        {"cutoff plus envelope past 22050", {with(6, 250)}},
        {"no resonance", {with(7, 0)}},
        {"high resonance", {with(7, 250)}},
        {"short envelope", {with(8, 5)}},
        {"envelope time 0: over after one frame", {with(8, 0)}},
        {"deep envelope", {with(9, 254)}},
        {"no envelope", {with(9, 0)}},
        {"low note", {with(10, 0x11)}},
        {"high note", {with(10, 0x9C)}},
        {"note off", {base, noteRow(0xFF)}},
        {"second note over the first one's tail", {base, noteRow(0x51), noteRow(0x23)}},
        {"row changes the sounding voice", {base, change}},
        {"note off, then a new note", {base, noteRow(0xFF), noteRow(0x33)}},
    };
    const int framesPerRow = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = columnMajor(c.rows);
        ToneSynth tone(static_cast<int32_t>(c.rows.size()), data.data());
        ref::Tone plain;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            tone.nextRow();
            plain.row(c.rows[r]);
            std::vector<float> out = renderFrames(tone, framesPerRow);
            std::vector<float> expected = plain.render(framesPerRow);
            for (int k = 0; k < framesPerRow; ++k) {
                ASSERT_EQ(out[2 * k], expected[k]) << "row " << r << " frame " << k;
                ASSERT_EQ(out[2 * k + 1], expected[k]) << "row " << r << " frame " << k;
            }
        }
    }
}

// DrumSynth rows: P0..P13 sounds, P14..P16 triggers.
std::vector<uint8_t> drumRow() { return std::vector<uint8_t>(17, 0); }

TEST_F(InstrumentTest, DrumNoiseTakesTwoGeneratorValuesPerFrame) {
    std::vector<uint8_t> row = drumRow();
    row[12] = 128;  // part 3 over half a second
    row[13] = 0;    // T2 shape
    row[16] = 254;  // trigger part 3 at level 254/255
    std::vector<uint8_t> data = columnMajor({row});
    DrumSynth drum(1, data.data());
    drum.nextRow();
    std::vector<float> out = renderFrames(drum, 2);
    // After srand(1) the generator gives 41, 18467, 6334, ...: frame 0 uses 41, frame 1 uses 6334.
    // The envelope is still in table entry 0 at frame 1 (position 0.045).
    const float env0 = static_cast<float>(65534.0 / 65535.0);
    const float level = static_cast<float>(254 * 0.00392156862745098);
    EXPECT_EQ(out[0], (41 * 0.000030518509f - 0.5f) * 2.0f * env0 * level);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], (6334 * 0.000030518509f - 0.5f) * 2.0f * env0 * level);
    EXPECT_EQ(drum.params[16], 0);  // fired once
}

// Every column of the three parts against the plain drum, rows applied between render calls of
// the given lengths. The pitch is refreshed every 8 frames from the start of each call, so calls
// that start off a multiple of 8 are in the table too.
TEST_F(InstrumentTest, DrumSynthFollowsAPlainDrum) {
    // Part 1 from 430 Hz towards 860 Hz; part 2 at 1075 Hz, half tone, half noise; part 3 noise.
    const std::vector<uint8_t> kick = {60, 40, 20, 0x80, 100, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0};
    const std::vector<uint8_t> snare = {0, 0, 0, 0, 0, 0, 50, 128, 30, 0xC0, 60, 0x20, 0, 0, 0, 180, 0};
    const std::vector<uint8_t> hat = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0x90, 0, 0, 150};
    auto with = [](std::vector<uint8_t> r, int column, uint8_t value) {
        r[column] = value;
        return r;
    };
    const std::vector<uint8_t> all = {60, 40, 20, 0x80, 100, 0x40, 50, 128, 30, 0xC0, 60, 0x20, 40, 0x90, 200, 180, 150};
    const std::vector<uint8_t> hold(17, 0xFF);  // a trigger byte of 0xFF does not fire
    struct Case {
        const char* what;
        Rows rows;
        std::vector<int> frames;  // render call after each row
    };
    const Case cases[] = {
        {"part 1", {kick}, {4000}},
        {"part 1 start frequency", {with(kick, 0, 10)}, {4000}},
        {"part 1 end frequency", {with(kick, 1, 90)}, {4000}},
        {"part 1 from a negative frequency", {with(with(kick, 0, 200), 1, 30)}, {4000}},
        {"part 1 pitch time", {with(kick, 2, 200)}, {4000}},
        {"part 1 pitch shape", {with(kick, 3, 0xF0)}, {4000}},
        {"part 1 amplitude time", {with(kick, 4, 9)}, {4000}},
        {"part 1 amplitude time 0", {with(kick, 4, 0)}, {100}},
        {"part 1 amplitude shape", {with(kick, 5, 0)}, {4000}},
        {"part 1 level", {with(kick, 14, 17)}, {4000}},
        {"part 2", {snare}, {4000}},
        {"part 2 frequency", {with(snare, 6, 200)}, {4000}},
        {"part 2 all noise", {with(snare, 7, 0)}, {4000}},
        {"part 2 almost all tone", {with(snare, 7, 254)}, {4000}},
        {"part 2 pitch time", {with(snare, 8, 3)}, {4000}},
        {"part 2 pitch shape", {with(snare, 9, 0)}, {4000}},
        {"part 2 amplitude time", {with(snare, 10, 13)}, {4000}},
        {"part 2 amplitude shape", {with(snare, 11, 0xE0)}, {4000}},
        {"part 3", {hat}, {4000}},
        {"part 3 time", {with(hat, 12, 4)}, {4000}},
        {"part 3 shape", {with(hat, 13, 0)}, {4000}},
        {"all three parts", {all}, {4000}},
        {"0xFF triggers nothing, calls on multiples of 8", {all, hold}, {96, 3904}},
        {"a call starting off a multiple of 8", {kick, hold}, {100, 3900}},
        {"retrigger with a new end frequency", {kick, with(hold, 14, 120), with(with(hold, 1, 70), 16, 90)}, {1500, 1300, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.rows.size(), c.frames.size());
        crtSrand(1);
        std::vector<uint8_t> data = columnMajor(c.rows);
        DrumSynth drum(static_cast<int32_t>(c.rows.size()), data.data());
        ref::Drum plain;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            drum.nextRow();
            plain.row(c.rows[r]);
            std::vector<float> out = renderFrames(drum, c.frames[r]);
            std::vector<float> expected = plain.render(c.frames[r]);
            for (int k = 0; k < c.frames[r]; ++k) {
                ASSERT_EQ(out[2 * k], expected[k]) << "row " << r << " frame " << k;
                ASSERT_EQ(out[2 * k + 1], expected[k]) << "row " << r << " frame " << k;
            }
        }
    }
}

}  // namespace
