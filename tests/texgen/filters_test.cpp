// Filters: identities, values worked out by hand, and whole images against plain implementations
// of the formats' formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "math/crt_random.h"
#include "texgen_fixture.h"

TEST(Filters, NeutralParametersLeaveTheImage) {
    struct Case {
        const char* what;
        uint8_t opcode;
        std::initializer_list<int> params;
    } cases[] = {
        {"light 128", OP_LIGHT, {128}},
        {"contrast 128", OP_CONTRAST, {128}},
        {"twirl 127", OP_TWIRL, {127}},
        {"refract 127", OP_REFRACT, {1, 2, 127}},
        {"displace by 0", OP_DISPLACE, {1, 0, 0, 99, 99, 0}},
        {"cross blur distance 0", OP_CROSS_BLUR, {5, 0}},
        {"cross blur no passes", OP_CROSS_BLUR, {0, 100}},
        {"clamp low = high", OP_CLAMP_CHANNEL, {1, 90, 90}},
        {"clamp low > high", OP_CLAMP_CHANNEL, {1, 200, 10}},
        {"directional blur one sample", OP_DIRECTIONAL_BLUR, {1, 3, 1}},
        {"sine warp amplitude 0", OP_SINE_WARP, {3, 5, 0, 0}},
        {"shift 0", OP_SHIFT, {0, 0}},
        {"blend weight 0", OP_BLEND, {1, 0}},
        {"copy of itself", OP_COPY_LAYER, {0}},
        {"pixelate to single pixels", OP_PIXELATE, {32, 32}},
    };
    for (const Case& c : cases) {
        OperatorBench b(32);
        b.fillRandom(0, 1);
        b.fillRandom(1, 2);
        std::vector<uint32_t> input(b.layer(0), b.layer(0) + b.count());
        b.run(c.opcode, c.params);
        EXPECT_EQ(b.scratch, input) << c.what;
    }
}

TEST(Filters, LightContrastInvertPerByte) {
    struct Case {
        uint8_t opcode;
        int param, in, out;
    } cases[] = {
        {OP_LIGHT, 0, 200, 0},       {OP_LIGHT, 255, 0, 253},      {OP_LIGHT, 255, 255, 255},
        {OP_LIGHT, 255, 100, 253},   {OP_LIGHT, 64, 201, 100},     {OP_LIGHT, 192, 100, 177},
        {OP_CONTRAST, 0, 7, 128},    {OP_CONTRAST, 0, 250, 128},   {OP_CONTRAST, 255, 0, 0},
        {OP_CONTRAST, 255, 129, 129}, {OP_CONTRAST, 255, 127, 127}, {OP_CONTRAST, 255, 200, 255},
        {OP_CONTRAST, 64, 0, 64},    {OP_INVERT, 0, 200, 55},
    };
    for (const Case& c : cases) {
        OperatorBench b(32);
        b.fill(0, grayPixel(c.in));  // alpha changes like the colour bytes
        for (uint32_t p : b.run(c.opcode, {c.param})) ASSERT_EQ(p, grayPixel(c.out)) << int(c.opcode) << " " << c.param << " " << c.in;
    }
}

TEST(Filters, LightByLayerUsesOneByteOfTheLightLayer) {
    OperatorBench b(32);
    b.fill(0, rgba(200, 100, 0, 255));
    b.fill(3, rgba(0, 0, 64, 9));
    b.layer(3)[5] = rgba(0, 0, 255, 0);
    b.run(OP_LIGHT_BY_LAYER, {3, 2});
    EXPECT_EQ(b.at(0, 0), rgba(100, 50, 0, 127));
    EXPECT_EQ(b.at(5, 0), rgba(254, 253, 253, 255));  // 200 + (55 * 127 >> 7)
}

TEST(Filters, ClampAndSineTouchOneByte) {
    OperatorBench b(32);
    b.layer(0)[0] = rgba(1, 20, 3, 4);
    b.layer(0)[1] = rgba(1, 200, 3, 4);
    b.layer(0)[2] = rgba(1, 70, 3, 4);
    b.run(OP_CLAMP_CHANNEL, {1, 50, 100});
    EXPECT_EQ(b.at(0, 0), rgba(1, 50, 3, 4));
    EXPECT_EQ(b.at(1, 0), rgba(1, 100, 3, 4));
    EXPECT_EQ(b.at(2, 0), rgba(1, 70, 3, 4));

    // sin(127 * 0.0123564815) * 255 = 254.9997; sin(64 * 0.0123564815) * 255 = 181.29.
    b.layer(0)[0] = rgba(9, 9, 127, 9);
    b.layer(0)[1] = rgba(9, 9, 64, 9);
    b.run(OP_SINE_CHANNEL, {2, 1});
    EXPECT_EQ(b.at(0, 0), rgba(9, 9, 254, 9));
    EXPECT_EQ(b.at(1, 0), rgba(9, 9, 181, 9));
    b.run(OP_SINE_CHANNEL, {2, 0});
    EXPECT_EQ(b.at(0, 0), rgba(9, 9, 0, 9));
}

// The angle c * p1 * 0.0123564815 is a float, its sine double. p1 = 40, c = 232: the angle is
// 114.66815, 36.5 pi plus 1.6e-5, so 255 sin = 254.99999995 and the byte is 254 (a sine rounded to
// single precision is exactly 1 there and would give 255). Every byte value is checked too.
TEST(Filters, SineChannelTakesADoubleSineOfAFloatAngle) {
    OperatorBench b(32);
    b.layer(0)[0] = rgba(232, 1, 2, 3);
    b.run(OP_SINE_CHANNEL, {0, 40});
    EXPECT_EQ(b.at(0, 0), rgba(254, 1, 2, 3));

    for (int i = 0; i < b.count(); ++i) b.layer(0)[i] = rgba(7, i & 255, 9, 11);
    for (int frequency : {1, 3, 40, 97, 255}) {
        b.run(OP_SINE_CHANNEL, {1, frequency});
        for (int c = 0; c < 256; ++c) {
            const float angle = static_cast<float>(c * frequency) * 0.0123564815f;
            const int expected = std::abs(static_cast<int>(std::sin(static_cast<double>(angle)) * 255));
            ASSERT_EQ(b.at(c, 0), rgba(7, expected, 9, 11)) << frequency << " " << c;
        }
    }
}

TEST(Filters, HueSaturation) {
    OperatorBench b(32);
    b.layer(0)[0] = rgba(90, 90, 90, 200);
    b.layer(0)[1] = rgba(200, 100, 50, 77);
    b.layer(0)[2] = rgba(255, 0, 0, 255);
    b.layer(0)[3] = rgba(0, 0, 255, 1);
    b.run(OP_HUE_SATURATION, {0, 0});
    EXPECT_EQ(b.at(0, 0), rgba(90, 90, 90, 0));
    // Hue 20, saturation 0.75, value 200. Back: s6 = 20 * (1/60) rounds to 0.33333334, so
    // 1 - (1 - f) * 0.75 rounds to exactly 0.5 and green is 100; blue is 200 * 0.25 = 50.
    EXPECT_EQ(b.at(1, 0), rgba(200, 100, 50, 0));
    // Blue: hue 4 * 60 = 240, sector 4 with f = 0: (t, p, val) = (0, 0, 255).
    EXPECT_EQ(b.at(3, 0), rgba(0, 0, 255, 0));
    for (int shift : {1, 100, 255}) {
        b.run(OP_HUE_SATURATION, {shift, 0});
        EXPECT_EQ(b.at(0, 0), rgba(90, 90, 90, 0)) << shift;
    }
    // 85 * 360 / 255 = 120 degrees: red becomes green, blue becomes red (360 wraps to 0); full
    // desaturation gives the grey of the value.
    b.run(OP_HUE_SATURATION, {85, 0});
    EXPECT_EQ(b.at(2, 0), rgba(0, 255, 0, 0));
    EXPECT_EQ(b.at(3, 0), rgba(255, 0, 0, 0));
    b.run(OP_HUE_SATURATION, {0, 255});
    EXPECT_EQ(b.at(2, 0), rgba(255, 255, 255, 0));
}

// The hue and saturation operator written out from its formulas, apart from the engine: RGB to
// hue, saturation and value in single precision, the shift and the desaturation in double, back
// to RGB by the six sectors. Just below 360 degrees s6 can round up to 6, which takes the last
// sector's formula.
uint32_t plainHueSaturation(uint32_t pixel, int p0, int p1) {
    const float r = static_cast<float>(pixel & 255), g = static_cast<float>((pixel >> 8) & 255),
                b = static_cast<float>((pixel >> 16) & 255);
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float val = max;
    float sat = max == 0.0f ? 0.0f : (max - min) / max;
    float hue = -1.0f;
    if (sat != 0.0f) {
        const float delta = max - min;
        hue = r == max ? (g - b) / delta : g == max ? 2.0f + (b - r) / delta : 4.0f + (r - g) / delta;
        hue = hue * 60.0f;
        while (hue < 0.0f) hue += 360.0f;
        while (hue >= 360.0f) hue -= 360.0f;
    }
    hue = static_cast<float>(hue + p0 * 1.41176470588);  // 360 / 255 as the format writes it
    sat = static_cast<float>((255 - p1) * sat * (1.0 / 255.0));
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
    float out[3] = {val, val, val};
    if (sat != 0.0f) {
        const float s6 = hue * (1.0f / 60.0f);
        const int i = std::min(static_cast<int>(s6), 5);
        const float f = s6 - static_cast<float>(static_cast<int>(s6));
        const float p = val * (1.0f - sat), q = val * (1.0f - f * sat), t = val * (1.0f - (1.0f - f) * sat);
        const float sectors[6][3] = {{val, t, p}, {q, val, p}, {p, val, t}, {p, q, val}, {t, p, val}, {val, p, q}};
        for (int k = 0; k < 3; ++k) out[k] = sectors[i][k];
    }
    auto byte = [](float v) { return std::min(static_cast<int>(v), 255); };
    return rgba(byte(out[0]), byte(out[1]), byte(out[2]), 0);
}

// The operator works on four pixels at a time on packed lanes (a block of greys takes a shortcut),
// and rgbToHsv and hsvToRgb serve one pixel at a time: both against the plain conversion, for
// colours of every sector, greys and the wrap of the hue.
TEST(Filters, HueSaturationFollowsThePlainConversion) {
    OperatorBench b(64);
    b.fillRandom(0, 11);
    for (int i = 0; i < 64; ++i) b.layer(0)[i] = grayPixel(i * 4) ^ 0xFF000000u;  // a row of greys
    for (int i = 64; i < 128; ++i) b.layer(0)[i] = rgba(i, 255 - i, i & 1 ? 255 : 0, 0);  // greys mixed in
    b.layer(0)[128] = rgba(255, 0, 1, 9);  // a hue just short of 360
    const int params[][2] = {{0, 0}, {85, 0}, {255, 0}, {200, 128}, {37, 255}, {1, 254}};
    for (const auto& p : params) {
        b.run(OP_HUE_SATURATION, {p[0], p[1]});
        for (int i = 0; i < b.count(); ++i) {
            const uint32_t c = b.layer(0)[i];
            const uint32_t expected = plainHueSaturation(c, p[0], p[1]);
            ASSERT_EQ(b.scratch[static_cast<size_t>(i)], expected) << p[0] << " " << p[1] << " pixel " << i;
            float hue, sat, val;
            rgbToHsv(pixelByte(c, 0), pixelByte(c, 1), pixelByte(c, 2), hue, sat, val);
            hue = static_cast<float>(hue + p[0] * 1.41176470588);
            sat = static_cast<float>((255 - p[1]) * sat * (1.0 / 255.0));
            ASSERT_EQ(hsvToRgb(hue, sat, val), expected) << p[0] << " " << p[1] << " one pixel " << i;
        }
    }
}

TEST(Filters, ColourRampEnd) {
    OperatorBench b(32);
    b.layer(0)[0] = rgba(0, 0, 0, 255);
    b.layer(0)[1] = rgba(0, 0, 0, 0);
    b.layer(0)[2] = rgba(0, 0, 0, 128);
    // C0 = (0, 0, 0, 0), C1 = (255, 255, 255, 255), indexed by alpha.
    b.run(OP_COLOUR_RAMP, {0, 0, 0, 0, 255, 255, 255, 255, 3});
    EXPECT_EQ(b.at(0, 0), 0xFEFEFEFEu);
    EXPECT_EQ(b.at(1, 0), 0u);
    EXPECT_EQ(b.at(2, 0), 0x7F7F7F7Fu);
}

TEST(Filters, EmbossSlope) {
    OperatorBench b(32);
    b.fill(0, 0x5A5A5A5A);
    for (uint32_t p : b.run(OP_EMBOSS, {})) ASSERT_EQ(p, 0x80808080u);
    // Columns 16-31 white, 0-15 black. At x = 15: three taps of (32 * 255) >> 8 = 31 each: 93.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) b.layer(0)[y * 32 + x] = x >= 16 ? 0xFFFFFFFFu : 0;
    b.run(OP_EMBOSS, {});
    EXPECT_EQ(b.at(15, 4), grayPixel(128 + 93));
    EXPECT_EQ(b.at(16, 4), grayPixel(128 + 93));
    EXPECT_EQ(b.at(31, 4), grayPixel(128 - 93));  // wraps to column 0
    EXPECT_EQ(b.at(8, 4), grayPixel(128));
    // At 512 a tap is 510: the slope is limited to 127.
    OperatorBench big(512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) big.layer(0)[y * 512 + x] = x >= 256 ? 0xFFFFFFFFu : 0;
    big.run(OP_EMBOSS, {});
    EXPECT_EQ(big.at(255, 9), grayPixel(255));
    EXPECT_EQ(big.at(511, 9), grayPixel(1));
}

TEST(Filters, CrossBlurMatchesThePlainFormula) {
    // f = (p1 * w) >> 8: 3 pixels; 31 of 32, so every tap wraps to the opposite edge; and exactly
    // half of 64, where the two taps of an axis are the same pixel.
    const struct {
        int size, passes, distance;
    } cases[] = {{32, 3, 24}, {32, 1, 255}, {64, 2, 128}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.distance);
        const int w = k.size, f = (k.distance * w) >> 8;
        OperatorBench b(w);
        b.fillRandom(0, 5);
        std::vector<uint32_t> image(b.layer(0), b.layer(0) + b.count());
        b.run(OP_CROSS_BLUR, {k.passes, k.distance});
        for (int pass = 0; pass < k.passes; ++pass) {
            std::vector<uint32_t> next(image.size());
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x) {
                    auto I = [&](int xx, int yy) { return image[(yy & (w - 1)) * w + (xx & (w - 1))]; };
                    uint32_t out = 0;
                    for (int c = 0; c < 4; ++c) {
                        int sum = pixelByte(I(x, y + f), c) + pixelByte(I(x, y - f), c) + pixelByte(I(x + f, y), c) +
                                  pixelByte(I(x - f, y), c);
                        out |= static_cast<uint32_t>(sum >> 2) << (8 * c);
                    }
                    next[y * w + x] = out;
                }
            image = next;
        }
        EXPECT_EQ(b.scratch, image);
    }
    OperatorBench b(32);
    b.fill(0, 0x12345678);
    for (uint32_t p : b.run(OP_CROSS_BLUR, {4, 77})) ASSERT_EQ(p, 0x12345678u);
}

TEST(Filters, DirectionalBlurSamplesFromThePixelOn) {
    // At 256 a map value of 0 steps (cos 0 * 256) / 256 = 1 pixel to the right per sample.
    OperatorBench b(256);
    for (int i = 0; i < b.count(); ++i) b.layer(0)[i] = grayPixel((i % 256) / 2 * 2 % 250);
    b.fill(1, 0);
    b.run(OP_DIRECTIONAL_BLUR, {1, 0, 3});
    for (int x : {0, 10, 100, 254}) {
        uint32_t expected = 0;
        for (int k = 0; k < 4; ++k) {
            int sum = 0;
            for (int s = 0; s < 3; ++s) sum += pixelByte(b.in(0, x + s, 7), k);
            expected |= static_cast<uint32_t>(sum / 3) << (8 * k);
        }
        EXPECT_EQ(b.at(x, 7), expected) << x;
    }
}

// Map values round the circle: theta = m * 0.02453125 gives steps of (sx, sy) / 256 pixel with
// either sign. Worked out: m = 128 is theta 3.14, cos -0.9999987, so sx = -255 at 256 and -63 at 64
// (one pixel left per sample after the flooring shift, where a truncating one stays put); m = 192
// is theta 4.71, cos -0.0024, truncated to 0 (a floor would give -1), sin -0.9999972, sy = -255.
TEST(Filters, DirectionalBlurStepsEveryWayRoundTheCircle) {
    const int mapValues[] = {0, 64, 100, 128, 192, 255};
    for (int w : {64, 256}) {
        SCOPED_TRACE(w);
        OperatorBench b(w);
        b.fillRandom(0, 21);
        // The map byte is byte 2 (blue); the other bytes hold something else.
        auto mapAt = [&](int x, int y) { return mapValues[(x / 4 + y) % 6]; };
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) b.layer(3)[y * w + x] = rgba(255 - mapAt(x, y), 7, mapAt(x, y), 99);
        const int n = 4;
        b.run(OP_DIRECTIONAL_BLUR, {3, 2, n});
        for (int y = 0; y < w; y += 3)
            for (int x = 0; x < w; ++x) {
                const float theta = static_cast<float>(mapAt(x, y)) * 0.02453125f;
                const int sx = static_cast<int>(std::cos(static_cast<double>(theta)) * w);
                const int sy = static_cast<int>(std::sin(static_cast<double>(theta)) * w);
                uint32_t expected = 0;
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int k = 0; k < n; ++k) {
                        // Flooring steps: -255 >> 8 is -1.
                        const int dx = static_cast<int>(std::floor(k * sx / 256.0));
                        const int dy = static_cast<int>(std::floor(k * sy / 256.0));
                        sum += pixelByte(b.in(0, x + dx, y + dy), c);
                    }
                    expected |= static_cast<uint32_t>(sum / n) << (8 * c);
                }
                ASSERT_EQ(b.at(x, y), expected) << "map " << mapAt(x, y) << " at " << x << "," << y;
            }
    }
    // The worked steps themselves, so the reference above cannot drift with them.
    EXPECT_EQ(static_cast<int>(std::cos(static_cast<double>(128 * 0.02453125f)) * 256), -255);
    EXPECT_EQ(static_cast<int>(std::cos(static_cast<double>(192 * 0.02453125f)) * 256), 0);
    EXPECT_EQ(static_cast<int>(std::sin(static_cast<double>(192 * 0.02453125f)) * 256), -255);
}

TEST(Filters, ShiftAndFlatSineWarp) {
    // (w * p) >> 8: half and a quarter; 255/256 of 64 is 63, one short of the full size, so the
    // image moves by one pixel the other way; at 32 a shift of 8 is one pixel, 248 is 31.
    const struct {
        int size, p0, p1, dx, dy;
    } shifts[] = {{64, 128, 64, 32, 16}, {64, 255, 1, 63, 0}, {32, 8, 248, 1, 31}, {256, 255, 255, 255, 255}};
    for (const auto& k : shifts) {
        OperatorBench s(k.size);
        s.fillRandom(0, 3);
        s.run(OP_SHIFT, {k.p0, k.p1});
        for (int y = 0; y < k.size; ++y)
            for (int x = 0; x < k.size; ++x)
                ASSERT_EQ(s.at(x, y), s.in(0, x + k.dx, y + k.dy)) << k.p0 << "," << k.p1 << " at " << x << "," << y;
    }
    OperatorBench b(64);
    b.fillRandom(0, 3);
    // A sine warp with no waves is a shift by its amplitudes: cos 0 = 1, (64 * 64) >> 8 = 16 and
    // (32 * 64) >> 8 = 8.
    b.run(OP_SINE_WARP, {0, 0, 64, 32});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(b.at(x, y), b.in(0, x + 16, y + 8));
}

// Every pixel against the formula: u = x + cos(y / w * p0 * 6.28) * ((p2 * w) >> 8), v likewise,
// the angles float expressions, the cosines and their products double, then truncated to 1/256.
TEST(Filters, SineWarpTakesDoubleCosines) {
    struct Case {
        int size, p0, p1, p2, p3;
    } cases[] = {{64, 3, 4, 10, 10}, {256, 3, 4, 10, 10}, {256, 17, 2, 255, 90}, {512, 5, 9, 40, 200}, {512, 251, 128, 128, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OperatorBench b(c.size);
        b.fillRandom(0, 11);
        b.run(OP_SINE_WARP, {c.p0, c.p1, c.p2, c.p3});
        const int w = c.size;
        const int ampX = (c.p2 * w) >> 8, ampY = (c.p3 * w) >> 8;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const float down = static_cast<float>(y) / static_cast<float>(w) * static_cast<float>(c.p0) * 6.28f;
                const float across = static_cast<float>(x) / static_cast<float>(w) * static_cast<float>(c.p1) * 6.28f;
                const double u = x + std::cos(static_cast<double>(down)) * ampX;
                const double v = y + std::cos(static_cast<double>(across)) * ampY;
                const uint32_t expected = sampleBilinear(b.ws, b.layer(0), static_cast<int32_t>(u * 256), static_cast<int32_t>(v * 256));
                ASSERT_EQ(b.at(x, y), expected) << c.p0 << " " << c.p1 << " at " << x << "," << y;
            }
    }
}

TEST(Filters, PixelateAverages) {
    OperatorBench b(256);
    b.fillRandom(0, 8);
    uint64_t sum[4] = {};
    for (int i = 0; i < b.count(); ++i)
        for (int k = 0; k < 4; ++k) sum[k] += pixelByte(b.layer(0)[i], k);
    uint32_t average = 0;
    for (int k = 0; k < 4; ++k) average |= static_cast<uint32_t>(sum[k] / (256 * 256)) << (8 * k);
    for (uint32_t p : b.run(OP_PIXELATE, {1, 1})) ASSERT_EQ(p, average);
    // 3 columns of 32 / 3 = 10: the fourth block covers columns 30-31 only and is still divided by
    // the full area, so 90 becomes 2 * 32 * 90 / 320 = 18 there.
    OperatorBench s(32);
    s.fill(0, grayPixel(90));
    s.run(OP_PIXELATE, {3, 1});
    EXPECT_EQ(s.at(0, 0), grayPixel(90));
    EXPECT_EQ(s.at(29, 31), grayPixel(90));
    EXPECT_EQ(s.at(30, 0), grayPixel(18));
    EXPECT_EQ(s.at(31, 31), grayPixel(18));
}

TEST(Filters, TwirlKeepsTheCentre) {
    OperatorBench b(64);
    b.fillRandom(0, 4);
    b.run(OP_TWIRL, {200});
    EXPECT_EQ(b.at(32, 32), b.in(0, 32, 32));
    // Near the centre the rotation is (200 - 127) * 16 degrees: most pixels move.
    int moved = 0;
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x) moved += b.at(x, y) != b.in(0, x, y);
    EXPECT_GT(moved, 200);
}

TEST(Filters, LayerMixing) {
    OperatorBench b(32);
    b.fill(0, rgba(0, 100, 200, 255));
    b.fill(2, rgba(255, 50, 200, 0));
    b.fill(5, rgba(0, 64, 0, 0));
    b.run(OP_BLEND, {2, 128});
    // Halfway, floored: 127, 75, 200, 127.
    EXPECT_EQ(b.at(3, 3), rgba(127, 75, 200, 127));
    b.run(OP_BLEND_MASK, {2, 5, 1});  // weight 64 from byte 1 of layer 5
    EXPECT_EQ(b.at(3, 3), rgba(63, 87, 200, 191));
    b.run(OP_LIGHTEN, {2});
    EXPECT_EQ(b.at(3, 3), rgba(255, 100, 200, 255));
    b.run(OP_COPY_LAYER, {5});
    EXPECT_EQ(b.at(3, 3), rgba(0, 64, 0, 0));
}

TEST(Filters, DisplaceAndRefractMoveByTheMap) {
    // floor(p * m * 64 / 65536), with p3 and p4 holding values the operator must not read:
    // map 128, amounts 64 and 32: 8 right, 4 down; map 255 at full amounts: 63.5 -> 63 both ways,
    // one pixel short of a full turn; map 1 at 255: 0.249 -> no move.
    const struct {
        int map, across, down, dx, dy;
    } moves[] = {{128, 64, 32, 8, 4}, {255, 255, 255, 63, 63}, {1, 255, 0, 0, 0}, {200, 0, 100, 0, 19}};
    OperatorBench b(64);
    b.fillRandom(0, 6);
    for (const auto& k : moves) {
        b.fill(1, rgba(255 - k.map, k.map, 17, 0));
        b.run(OP_DISPLACE, {1, 1, k.across, 200, 100, k.down});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(b.at(x, y), b.in(0, x + k.dx, y + k.dy)) << "map " << k.map << " at " << x << "," << y;
    }
    // A map that falls by 1 per column: gx = 1; k = (255 - 127) * 64/256 * 64/256 = 8, so
    // u = x + 8 * 0.03125 = x + 0.25: a quarter of the way to the next column. Column 63 sees the
    // ramp's wrap and is left out.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.layer(1)[y * 64 + x] = grayPixel(200 - x);
    b.run(OP_REFRACT, {1, 0, 255});
    for (int x = 0; x < 62; ++x) ASSERT_EQ(b.at(x, 5), lerpPixel(b.in(0, x, 5), b.in(0, x + 1, 5), 64)) << x;
}

// Every pixel against the formula over a random map, for strengths below neutral (k < 0: the
// image moves against the slope), neutral and above. At 64, k = (p2 - 127) * 64 / 256 * 64 / 256
// in single precision is exact: -7.9375 for p2 = 0 (integer division would give -7.75) and 8 for
// 255, and so are u and v; u * 256 is truncated toward zero, which differs from a floor left of
// column 0 and above row 0.
TEST(Filters, RefractMatchesThePlainFormulaForEitherSign) {
    for (int strength : {0, 100, 127, 255}) {
        SCOPED_TRACE(strength);
        const int w = 64;
        OperatorBench b(w);
        b.fillRandom(0, 12);
        b.fillRandom(4, 13);
        b.run(OP_REFRACT, {4, 3, strength});
        const float k = static_cast<float>(strength - 127) * w / 256 * w / 256;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const int m = pixelByte(b.in(4, x, y), 3);
                const int gx = m - pixelByte(b.in(4, x + 1, y), 3);
                const int gy = m - pixelByte(b.in(4, x, y + 1), 3);
                const float u = static_cast<float>(x) + static_cast<float>(gx) * k * 0.03125f;
                const float v = static_cast<float>(y) + static_cast<float>(gy) * k * 0.03125f;
                const uint32_t expected =
                    sampleBilinear(b.ws, b.layer(0), static_cast<int32_t>(u * 256), static_cast<int32_t>(v * 256));
                ASSERT_EQ(b.at(x, y), expected) << x << "," << y;
            }
    }
}

TEST(Filters, CrystallizeMatchesThePlainFormula) {
    struct Case {
        int size, half, seed;
    } cases[] = {{32, 1, 1}, {32, 1, 77}, {64, 3, 5}, {64, 127, 2}, {32, 255, 9}, {256, 6, 3}};
    for (const Case& c : cases) {
        OperatorBench b(c.size);
        b.fillRandom(0, 11);
        b.run(OP_CRYSTALLIZE, {c.half, c.seed});
        int w = c.size, n = 2 * c.half;
        std::vector<int> px(n), py(n);
        crtSrand(c.seed);
        for (int k = 0; k < n; ++k) {
            px[k] = ((crtRand() & 255) * w) >> 8;
            py[k] = ((crtRand() & 255) * w) >> 8;
        }
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                int best = 0x7FFFFFFF, which = 0;
                for (int k = 0; k < n; ++k) {
                    int dx = w / 2 - ((px[k] + x) & (w - 1)), dy = w / 2 - ((py[k] + y) & (w - 1));
                    int dist = static_cast<int>(std::nearbyint(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
                    if (dist < best) best = dist, which = k;
                }
                ASSERT_EQ(b.at(x, y), b.in(0, w / 2 - px[which], w / 2 - py[which]))
                    << c.size << " " << c.half << " at " << x << "," << y;
            }
    }
}
