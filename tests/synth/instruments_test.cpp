#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/crt_random.h"
#include "song_builder.h"
#include "synth/drum_synth.h"
#include "synth/tables.h"
#include "synth/tone_synth.h"

namespace {

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        buildWaveTables();
        buildCurveTables();
        crtSrand(1);
    }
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

TEST_F(InstrumentTest, FilteredVoiceFollowsItsCutoffEnvelope) {
    // The same note unfiltered gives the filter's input; a plain filter driven by the documented
    // cutoff (envelope * depth + base, at most 22050) must reproduce the unit's output.
    std::vector<uint8_t> rawData = columnMajor({{2, 4, 200, 100, 140, 0, 100, 64, 128, 50, 0x45}});
    std::vector<uint8_t> lowData = columnMajor({{2, 4, 200, 100, 140, 1, 100, 64, 128, 50, 0x45}});
    ToneSynth raw(1, rawData.data()), low(1, lowData.data());
    raw.nextRow();
    low.nextRow();
    const int frames = 24000;  // past the end of the 0.5 s envelope
    std::vector<float> in = renderFrames(raw, frames);
    std::vector<float> out = renderFrames(low, frames);
    ASSERT_NE(in[2 * 1000], 0.0f);

    StateVariableFilter svf;
    float envPos = 0.0f;
    const float envInc = (256.0f / 128.0f) * 0.000022675737f;
    const float base = 100 * 86.47058868408203f, depth = 50 * 100.0f, resonance = 64 * 0.00390625f;
    for (int k = 0; k < frames; ++k) {
        float e = envPos <= 1.0f ? envelopeCurve(envPos, 65535) * depth : 0.0f;
        svf.setCoefficients(std::fmin(e + base, 22050.0f), resonance);
        ASSERT_EQ(out[2 * k], svf.process(in[2 * k], FILTER_LOW)) << k;
        ASSERT_EQ(out[2 * k + 1], out[2 * k]);
        envPos += envInc;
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

TEST_F(InstrumentTest, DrumSweepMatchesAPlainImplementation) {
    std::vector<uint8_t> row = drumRow();
    row[0] = 60;    // from 1290 Hz
    row[1] = 40;    // to 860 Hz
    row[2] = 20;    // pitch envelope 20/256 s
    row[3] = 0x80;  // blend of the two curves
    row[4] = 100;
    row[5] = 0x40;
    row[14] = 200;
    std::vector<uint8_t> hold(17, 0xFF);  // a trigger byte of 0xFF must not restart the part
    std::vector<uint8_t> data = columnMajor({row, hold});

    const int frames = 4000;
    std::vector<float> expected(frames);
    {
        const float level = static_cast<float>(200 * 0.00392156862745098);
        const float pitchStep = static_cast<float>((256.0 / 20) * 0.0000226757369614512);
        const float ampStep = static_cast<float>((256.0 / 100) * 0.0000226757369614512);
        const float a = 21.5f * 40, d = 21.5f * 40 - 21.5f * 60;
        float pitchPos = 0, ampPos = 0, phase = 0, f1 = 0;
        for (int k = 0; k < frames; ++k) {
            if (k % 8 == 0) f1 = envelopeCurve(pitchPos, 0x8000) * d + a;
            expected[k] = ampPos <= 1.0f ? waveLookup(phase, WAVE_SINE) * envelopeCurve(ampPos, 0x4000) * level : 0.0f;
            pitchPos += pitchStep;
            ampPos += ampStep;
            phase = static_cast<float>(phase + f1 * 0.0000113378684807);
        }
    }

    DrumSynth whole(2, data.data());
    whole.nextRow();
    std::vector<float> out = renderFrames(whole, frames);
    for (int k = 0; k < frames; ++k) ASSERT_EQ(out[2 * k], expected[k]) << k;

    // Calls that start on multiples of 8 frames refresh the pitch at the same frames.
    DrumSynth split(2, data.data());
    split.nextRow();
    std::vector<float> first = renderFrames(split, 96);
    split.nextRow();
    std::vector<float> rest = renderFrames(split, frames - 96);
    for (int k = 0; k < frames; ++k) ASSERT_EQ(k < 96 ? first[2 * k] : rest[2 * (k - 96)], expected[k]) << k;

    // A call starting elsewhere refreshes at other frames, so the sweep differs.
    DrumSynth odd(1, data.data());
    odd.nextRow();
    renderFrames(odd, 100);
    std::vector<float> after = renderFrames(odd, 8);
    EXPECT_NE(after[2 * 7], expected[107]);
}

}  // namespace
