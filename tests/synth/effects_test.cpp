#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "reference_synth.h"
#include "song_builder.h"
#include "synth/effects.h"

namespace {

constexpr double INV_255 = 0.00392156862745098;

// A stereo buffer from per-frame left and right functions.
template <class L, class R>
std::vector<float> stereo(int frames, L left, R right) {
    std::vector<float> b(2 * static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        b[2 * k] = left(k);
        b[2 * k + 1] = right(k);
    }
    return b;
}

TEST(DistortionTest, DriveAndCeiling) {
    Distortion unit(0, nullptr);
    // Drive 0, ceiling 255 (only reachable as a start value: a row byte 0xFF keeps the old one).
    unit.params[0] = 0;
    unit.params[1] = 255;
    const float ceiling = 255 * 0.0039215688f;
    std::vector<float> b = {0.5f, -1.0f, 1.0f, 0.25f, 1.5f, -3.0f};
    unit.render(b.data(), 3, 1.0f);
    EXPECT_EQ(b, (std::vector<float>{0.5f, -1.0f, 1.0f, 0.25f, ceiling, -ceiling}));

    // Drive 51: gain 1 + 51/25.5 = 3; ceiling 102/255 = 0.4.
    std::vector<uint8_t> data = columnMajor({{51, 102}});
    Distortion driven(1, data.data());
    driven.nextRow();
    std::vector<float> c = {0.1f, -0.1f, 0.2f, -0.5f};
    driven.render(c.data(), 2, 1.0f);
    EXPECT_EQ(c, (std::vector<float>{0.1f * 3.0f, -0.1f * 3.0f, 102 * 0.0039215688f, -102 * 0.0039215688f}));
}

// A stereo test signal whose channels differ, so that a channel fed through the other's state or
// parameters shows.
std::vector<float> testSignal(int frames) {
    return stereo(
        frames, [](int k) { return 0.6f * std::sin(k * 0.07f) + (k % 500 == 0 ? 0.5f : 0.0f); },
        [](int k) { return static_cast<float>((k * 7919) % 1000) * 0.001f - 0.5f; });
}

// Rows are applied one by one, each followed by a call of `frames` frames on the same signal,
// through the unit and through its plain counterpart; every value must agree to the bit.
template <class Unit, class Plain>
void matchPlain(const Rows& rows, int frames) {
    std::vector<uint8_t> data = columnMajor(rows);
    Unit unit(static_cast<int32_t>(rows.size()), data.data());
    Plain plain;
    std::vector<float> in = testSignal(static_cast<int>(rows.size()) * frames);
    for (size_t r = 0; r < rows.size(); ++r) {
        unit.nextRow();
        plain.row(rows[r]);
        std::vector<float> b(in.begin() + 2 * r * frames, in.begin() + 2 * (r + 1) * frames);
        std::vector<float> expected = b;
        unit.render(b.data(), frames, 1.0f);
        plain.render(expected);
        for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], expected[i]) << "row " << r << (i % 2 ? " right " : " left ") << i / 2;
    }
}

struct RowsCase {
    const char* what;
    Rows rows;
};

TEST(FilterUnitTest, ModesCutoffAndResonanceFollowPlainFilters) {
    const RowsCase cases[] = {
        {"low-pass", {{1, 40, 100}}},
        {"high-pass", {{2, 40, 100}}},
        {"band-pass", {{3, 90, 30}}},
        {"notch", {{4, 10, 200}}},
        {"high cutoff, no resonance", {{1, 250, 0}}},
        {"mode 0 passes and leaves the state for a later mode", {{0, 40, 100}, {1, 0xFF, 0xFF}}},
        {"a new resonance recomputes both filters", {{1, 40, 100}, {0xFF, 0xFF, 220}}},
        {"a new cutoff recomputes both filters", {{3, 40, 100}, {0xFF, 200, 0xFF}}},
        {"a new mode keeps the coefficients", {{2, 60, 10}, {4, 0xFF, 0xFF}}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        matchPlain<FilterUnit, ref::FilterPair>(c.rows, 400);
    }
}

TEST(EchoUnitTest, ImpulseReturnsAfterTheDelayAndRepeatsWithFullFeedback) {
    EchoUnit echo(0, nullptr);
    // Dry 255, echo 255, delays 32 and 64 (10880 and 21760 frames), feedback 255.
    const uint8_t params[10] = {255, 255, 255, 255, 32, 64, 0, 0, 255, 255};
    std::copy(params, params + 10, echo.params);
    const int frames = 3 * 21760 + 1;
    std::vector<float> b = stereo(frames, [](int k) { return k == 0 ? 1.0f : 0.0f; }, [](int k) { return k == 0 ? 1.0f : 0.0f; });
    echo.render(b.data(), frames, 1.0f);
    for (int k = 0; k < frames; ++k) {
        float left = (k % 10880 == 0) ? 1.0f : 0.0f;
        float right = (k % 21760 == 0) ? 1.0f : 0.0f;
        ASSERT_NEAR(b[2 * k], left, 1e-20) << k;
        ASSERT_NEAR(b[2 * k + 1], right, 1e-20) << k;
    }
    EXPECT_EQ(b[2 * 10880], 1.0f);
    EXPECT_EQ(b[2 * 54400], 1.0f);  // five turns later, undecayed
}

TEST(EchoUnitTest, NoEchoAndNoFeedbackLeavesTheDryLevel) {
    std::vector<uint8_t> data = columnMajor({{51, 102, 0, 0, 1, 2, 7, 7, 0, 0}});
    EchoUnit echo(1, data.data());
    echo.nextRow();
    std::vector<float> b = stereo(2000, [](int k) { return 0.5f - k * 0.001f; }, [](int k) { return k * 0.002f; });
    std::vector<float> in = b;
    echo.render(b.data(), 2000, 1.0f);
    for (int k = 0; k < 2000; ++k) {
        ASSERT_EQ(b[2 * k], static_cast<float>(in[2 * k] * (51 * INV_255) + 1e-24)) << k;
        ASSERT_EQ(b[2 * k + 1], static_cast<float>(in[2 * k + 1] * (102 * INV_255) + 1e-24)) << k;
    }
}

TEST(EchoUnitTest, EchoLevelAndFeedbackScaleTheRepeats) {
    // Delay 1 (340 frames), echo 102/255, feedback 51/255: an impulse returns at 340 as 0.4 and
    // at 680 as 0.4 * 0.2.
    std::vector<uint8_t> data = columnMajor({{0, 0, 102, 102, 1, 1, 0, 0, 51, 51}});
    EchoUnit echo(1, data.data());
    echo.nextRow();
    std::vector<float> b = stereo(700, [](int k) { return k == 0 ? 1.0f : 0.0f; }, [](int) { return 0.0f; });
    echo.render(b.data(), 700, 1.0f);
    EXPECT_NEAR(b[2 * 340], 0.4, 1e-7);
    EXPECT_NEAR(b[2 * 680], 0.08, 1e-7);
    EXPECT_NEAR(b[2 * 339], 0.0, 1e-20);
}

// Dry, echo, delay and feedback of each channel, with values that differ between the channels.
TEST(EchoUnitTest, EveryParameterFollowsAPlainEcho) {
    const RowsCase cases[] = {
        {"left and right apart", {{200, 90, 150, 60, 1, 2, 0, 0, 120, 30}}},
        {"the same mirrored", {{90, 200, 60, 150, 2, 1, 0, 0, 30, 120}}},
        {"bytes 6 and 7 change nothing", {{200, 90, 150, 60, 1, 2, 254, 77, 120, 30}}},
        {"feedback near 1", {{100, 100, 254, 200, 1, 1, 0, 0, 254, 250}}},
        {"delays shortened and lengthened by a later row",
         {{200, 90, 150, 60, 3, 2, 0, 0, 120, 30}, {0xFF, 0xFF, 0xFF, 0xFF, 1, 4, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"a later row changes the levels", {{200, 90, 150, 60, 1, 2, 0, 0, 120, 30}, {10, 250, 0, 240, 0xFF, 0xFF, 0xFF, 0xFF, 200, 0}}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        matchPlain<EchoUnit, ref::Echo>(c.rows, 2500);
    }
}

TEST(ModDelayTest, CombineModes) {
    // Rate 0 keeps the delay at P1 frames exactly: (sin 0 + 1) * 10.
    auto left = [](int k) { return 0.01f * (k + 1); };
    auto right = [](int k) { return -0.5f + 0.001f * k; };
    struct Case {
        uint8_t mode;
        float (*combine)(float x, float d);
    };
    const Case cases[] = {
        {0, [](float, float d) { return d; }},
        {1, [](float x, float d) { return x + d; }},
        {2, [](float x, float d) { return x - d; }},
        {3, [](float x, float d) { return d - x; }},
        {4, [](float x, float d) { return x * d; }},  // ring modulation
        {5, [](float x, float) { return x; }},
        {200, [](float x, float) { return x; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = columnMajor({{0, 10, c.mode}});
        ModDelay unit(1, data.data());
        unit.nextRow();
        std::vector<float> b = stereo(100, left, right);
        unit.render(b.data(), 100, 1.0f);
        for (int k = 0; k < 100; ++k) {
            float d = k >= 10 ? left(k - 10) : 0.0f;  // only the left channel enters the line
            d = static_cast<float>(d + 1e-24);
            ASSERT_EQ(b[2 * k], c.combine(left(k), d)) << int(c.mode) << " " << k;
            ASSERT_EQ(b[2 * k + 1], c.combine(right(k), d)) << int(c.mode) << " " << k;
        }
    }
}

TEST(ModDelayTest, LineIsWrittenInEveryModeAndTheSweepFollowsTheSine) {
    // Mode 5 for 50 frames, then mode 0: the delayed samples come from the mode-5 frames.
    std::vector<uint8_t> data = columnMajor({{0, 20, 5}, {0xFF, 0xFF, 0}});
    ModDelay unit(2, data.data());
    unit.nextRow();
    std::vector<float> b = stereo(50, [](int k) { return k + 1.0f; }, [](int) { return 0.0f; });
    unit.render(b.data(), 50, 1.0f);
    unit.nextRow();
    std::vector<float> c = stereo(10, [](int) { return 0.0f; }, [](int) { return 0.0f; });
    unit.render(c.data(), 10, 1.0f);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(c[2 * k], 50 + k - 20 + 1.0f) << k;

    // The sweep reads trunc(position - (sin(counter * w) + 1) * depth + 88200) mod 88200,
    // evaluated in extended precision. Checked over more than one turn of the line, in row-sized
    // calls, and across the counter range where double precision stops being exact.
    struct Sweep {
        uint8_t rate, depth;
        int32_t firstCounter;
        int frames;
    };
    for (const Sweep& sw : {Sweep{102, 245, 0, 100000}, Sweep{5, 10, 0, 30000}, Sweep{254, 254, (1 << 29) - 3000, 6000}}) {
        std::vector<uint8_t> sweep = columnMajor({{sw.rate, sw.depth, 0}});
        ModDelay mod(1, sweep.data());
        mod.nextRow();
        mod.counter = sw.firstCounter;
        const float w = static_cast<float>(sw.rate * 0.2463992156862745 * 0.000022675736961451248);
        std::vector<int> written(88200, -1);  // frame whose left input each line entry holds
        for (int start = 0; start < sw.frames; start += 4070) {
            const int n = std::min(4070, sw.frames - start);
            std::vector<float> s = stereo(n, [&](int k) { return static_cast<float>(start + k); }, [](int) { return 0.0f; });
            mod.render(s.data(), n, 1.0f);
            for (int k = 0; k < n; ++k) {
                const int frame = start + k;
                const long double angle = static_cast<long double>(sw.firstCounter + frame) * w;
                const long double delay = (sinl(angle) + 1.0L) * sw.depth;
                const int read = static_cast<int>((frame % 88200) - delay + 88200.0L) % 88200;
                const float expected = written[read] < 0 ? 0.0f : static_cast<float>(written[read]);
                ASSERT_EQ(s[2 * k], static_cast<float>(expected + 1e-24)) << int(sw.rate) << " frame " << frame;
                written[frame % 88200] = frame;
            }
        }
    }
}

TEST(EqualizerTest, NeutralGainsReturnTheInputWhileTheFiltersRun) {
    std::vector<uint8_t> data = columnMajor({{128, 128, 128, 100, 50, 20, 60, 80, 90}});
    Equalizer eq(1, data.data());
    eq.nextRow();
    std::vector<float> b = stereo(256, [](int k) { return std::sin(k * 0.1f); }, [](int k) { return std::cos(k * 0.05f); });
    std::vector<float> in = b;
    eq.render(b.data(), 256, 1.0f);
    EXPECT_EQ(b, in);
    EXPECT_NE(eq.lowBand.low, 0.0f);
    EXPECT_NE(eq.middleBand.band, 0.0f);
    EXPECT_NE(eq.highBand.high, 0.0f);
}

// Each byte of the three bands changed from a base row, and rows that set one band's filter
// only; the filters run over left and right values alternately.
TEST(EqualizerTest, EveryBandFollowsPlainFilters) {
    const std::vector<uint8_t> base = {200, 60, 170, 100, 50, 20, 60, 80, 90};
    auto with = [&](int column, uint8_t value) {
        std::vector<uint8_t> r = base;
        r[column] = value;
        return r;
    };
    auto only = [](int column, uint8_t value) {
        std::vector<uint8_t> r(9, 0xFF);
        r[column] = value;
        return r;
    };
    const RowsCase cases[] = {
        {"base", {base}},
        {"low gain", {with(0, 0)}},
        {"middle gain", {with(1, 254)}},
        {"high gain", {with(2, 30)}},
        {"low cutoff", {with(3, 240)}},
        {"low resonance", {with(4, 230)}},
        {"middle cutoff", {with(5, 90)}},
        {"middle resonance", {with(6, 0)}},
        {"high cutoff", {with(7, 10)}},
        {"high resonance", {with(8, 200)}},
        {"later rows set one filter each", {base, only(4, 150), only(5, 7), only(8, 3)}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        matchPlain<Equalizer, ref::Equalizer>(c.rows, 300);
    }
}

}  // namespace
