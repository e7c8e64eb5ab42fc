#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/crt_random.h"
#include "synth/tables.h"

namespace {

// The tables built before main, the noise from seed 1.
class SynthTablesTest : public ::testing::Test {};

TEST_F(SynthTablesTest, WaveTablesFollowTheirFormulas) {
    const auto& w = synthTables.waveTables;
    EXPECT_EQ(w[WAVE_SINE][0], 0.0f);
    // 6.28 * 512/2048 = 1.57, just short of pi/2.
    EXPECT_NEAR(w[WAVE_SINE][512], std::sin(1.57), 1e-7);
    EXPECT_EQ(w[WAVE_SQUARE][1023], 1.0f);
    EXPECT_EQ(w[WAVE_SQUARE][1024], -1.0f);
    EXPECT_EQ(w[WAVE_SAW][0], -0.5f);
    EXPECT_EQ(w[WAVE_SAW][1536], 0.25f);
    EXPECT_EQ(w[WAVE_TRIANGLE][0], -0.5f);
    EXPECT_EQ(w[WAVE_TRIANGLE][1024], 0.5f);
    EXPECT_EQ(w[WAVE_TRIANGLE][1536], 0.0f);
    for (int i : {0, 1000, 2047}) EXPECT_EQ(w[WAVE_CONSTANT][i], -0.4990234375f);
    // The noise table continues the caller's generator: after srand(1) it draws 41, 18467, 6334.
    EXPECT_EQ(w[WAVE_NOISE][0], 41 * 0.000061037019f - 1.0f);
    EXPECT_EQ(w[WAVE_NOISE][1], 18467 * 0.000061037019f - 1.0f);
    EXPECT_EQ(w[WAVE_NOISE][2], 6334 * 0.000061037019f - 1.0f);
}

TEST_F(SynthTablesTest, CurveTablesTruncateTheirShapes) {
    const auto& t = synthTables.curveTables;
    EXPECT_EQ(t[0][0], 65535);
    EXPECT_EQ(t[1][0], 65535);
    EXPECT_EQ(t[0][1024], 10426);  // (1 - 0.5^(1/4)) * 65535 = 10426.8
    EXPECT_EQ(t[1][1024], 57343);  // (1 - 0.125) * 65535 = 57343.1
    EXPECT_EQ(t[0][128], 32767);   // (1 - 0.0625^(1/4)) * 65535 = 32767.5
    EXPECT_EQ(t[1][2047], 95);     // (1 - (2047/2048)^3) * 65535 = 95.95
}

TEST_F(SynthTablesTest, WaveLookupInterpolatesAndWraps) {
    EXPECT_EQ(waveLookup(0.5f, WAVE_SQUARE), -1.0f);  // entry 1024 exactly
    EXPECT_EQ(waveLookup(1.0f, WAVE_SQUARE), 1.0f);   // wraps to entry 0
    EXPECT_EQ(waveLookup(2.25f, WAVE_SAW), -0.25f);   // entry 512 of the third period
    // Halfway between saw entries 3 and 4.
    EXPECT_EQ(waveLookup(3.5f / 2048.0f, WAVE_SAW), -0.5f + 3.5f / 2048.0f);
    // A quarter of the way from square entry 2047 (-1) to entry 0 (+1).
    EXPECT_EQ(waveLookup(2047.25f / 2048.0f, WAVE_SQUARE), -0.5f);
    // Silence is lifted by 1e-24 so that it never becomes denormal downstream.
    EXPECT_EQ(waveLookup(0.0f, WAVE_SINE), 1e-24f);
}

TEST_F(SynthTablesTest, EnvelopeCurveBlendsTheTwoShapes) {
    const float start = static_cast<float>(65534.0 / 65535.0);  // (65535 * 65535) >> 16 = 65534
    EXPECT_EQ(envelopeCurve(0.0f, 0), start);
    EXPECT_EQ(envelopeCurve(0.0f, 65535), start);
    // x = 0.5: T2 = 57343, T1 = 10426; shape 0x8000 gives (57343 * 32767 >> 16) + (10426 * 32768 >> 16).
    EXPECT_EQ(envelopeCurve(0.5f, 0x8000), static_cast<float>((28670 + 5213) / 65535.0));
    // Only the low 16 bits of the shape count.
    EXPECT_EQ(envelopeCurve(0.5f, 0x18000), envelopeCurve(0.5f, 0x8000));
    for (float x : {1.0f, 1.5f, 1e30f, INFINITY}) {
        EXPECT_EQ(envelopeCurve(x, 0), 0.0f) << x;
        EXPECT_EQ(envelopeCurve(x, 65535), 0.0f) << x;
    }
}

TEST(StateVariableFilterTest, StepsByHand) {
    StateVariableFilter svf;
    svf.f = 0.5f;
    svf.q = 1.0f;
    // Step 1 from rest with input 1: low 1e-24, high 1, band 0.5, notch 1.
    EXPECT_EQ(svf.process(1.0f, FILTER_BAND), 0.5f);
    EXPECT_EQ(svf.low, 1e-24f);
    EXPECT_EQ(svf.high, 1.0f);
    EXPECT_EQ(svf.notch, 1.0f);
    // Step 2: low 0.25, high 1 - 0.25 - 0.5 = 0.25, band 0.625, notch 0.5.
    StateVariableFilter copy = svf;
    EXPECT_EQ(svf.process(1.0f, FILTER_LOW), 0.25f);
    EXPECT_EQ(copy.process(1.0f, FILTER_HIGH), 0.25f);
    copy = svf;
    copy.low = 1e-24f, copy.band = 0.5f;  // back to the state after step 1
    EXPECT_EQ(copy.process(1.0f, FILTER_NOTCH), 0.5f);
    EXPECT_EQ(svf.band, 0.625f);

    // Mode 0 passes the input and leaves the state alone.
    StateVariableFilter before = svf;
    EXPECT_EQ(svf.process(0.75f, FILTER_NONE), 0.75f);
    EXPECT_EQ(svf.low, before.low);
    EXPECT_EQ(svf.band, before.band);
    EXPECT_EQ(svf.high, before.high);

    svf.reset();
    EXPECT_EQ(svf.low + svf.high + svf.band, 0.0f);
}

// The filter skips its 1e-24 additions where they cannot change the value: every float must come
// out exactly as the addition gives it, around the 2^-54 threshold, at the powers of two on both
// sides of it, and for zeros, denormals, infinities and NaN.
TEST(StateVariableFilterTest, SkippedBiasAdditionsChangeNoBit) {
    auto bits = [](float x) {
        uint32_t b;
        std::memcpy(&b, &x, 4);
        return b;
    };
    auto check = [&](float x) {
        const float added = x + 1e-24f;
        ASSERT_EQ(bits(addBias(x)), bits(added)) << std::hexfloat << x;
    };
    for (float x : {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-24f, -1e-24f, 0x1p-54f, -0x1p-54f, 0x1p-55f, -0x1p-55f,
                    0x1p-53f, -0x1p-53f, 1.0f, -1.0f, INFINITY, -INFINITY, NAN})
        check(x);
    // Every float from 2^-80 to 2^-40 (both signs) at a stride that reaches every exponent and
    // mantissa pattern class, plus the neighbours of each power of two.
    for (uint32_t b = bits(0x1p-80f); b <= bits(0x1p-40f); b += 97) {
        float x;
        std::memcpy(&x, &b, 4);
        check(x);
        check(-x);
    }
    for (int e = -80; e <= -40; ++e) {
        const float p = std::ldexp(1.0f, e);
        for (float x : {std::nextafter(p, 0.0f), p, std::nextafter(p, 1.0f)}) {
            check(x);
            check(-x);
        }
    }
}

TEST(StateVariableFilterTest, CoefficientsFromCutoffAndResonance) {
    StateVariableFilter svf;
    svf.setCoefficients(22050.0f, 0.25f);  // pi/4
    EXPECT_NEAR(svf.f, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(svf.q, 0.75f);
    svf.setCoefficients(0.0f, 1.0f);
    EXPECT_EQ(svf.f, 1e-24f);  // never exactly 0
    EXPECT_EQ(svf.q, 1e-24f);
}

}  // namespace
