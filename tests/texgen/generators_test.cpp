// Generators: values worked out by hand, and whole images against plain implementations of the
// formats' formulas written here without the shortcuts the operators take.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/crt_random.h"
#include "texgen_fixture.h"

namespace {

// The format's value noise, straight: double cubic, separate passes over a copy.
std::vector<int> plainValueNoise(int n, uint32_t seed, int W, int mask) {
    std::vector<int> v(static_cast<size_t>(W) * W, 0);
    if (W < n) return v;
    int b = W / n;
    crtSrand(seed);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) v[i * b * W + k * b] = crtRand() & mask;
    if (b == 1) return v;
    auto cubic = [](int A, int B, int C, int D, int t, int s) {
        double f = static_cast<double>(t) / s;
        int P = (D - C) - (A - B), Q = (A - B) - P, R = C - A;
        int r = static_cast<int>(Q * f * f + R * f + P * f * f * f + B);
        return r < 0 ? 0 : r > 255 ? 255 : r;
    };
    std::vector<int> h = v;
    for (int i = 0; i < n; ++i)
        for (int x = 0; x < W; ++x) {
            int d = x / b * b, t = x % b, row = i * b * W;
            auto V = [&](int c) { return v[row + (c & (W - 1))]; };
            h[row + x] = cubic(V(d - b), V(d), V(d + b), V(d + 2 * b), t, b);
        }
    std::vector<int> out = h;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            int d = y / b * b, t = y % b;
            auto U = [&](int r) { return h[(r & (W - 1)) * W + x]; };
            out[y * W + x] = cubic(U(d - b), U(d), U(d + b), U(d + 2 * b), t, b);
        }
    return out;
}

}  // namespace

TEST(Generators, Glow) {
    OperatorBench b(256);
    b.run(OP_GLOW, {255});
    EXPECT_EQ(b.at(128, 128), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(0, 128), 0u);  // distance 128 = r: exactly 0
    EXPECT_EQ(b.at(0, 0), 0u);
    EXPECT_EQ(b.at(255, 255), 0u);
    // 32, radius byte 128: c = 255/128; (19, 20) is 5 from the centre: 255 - 5 * c * 255 / 16 = 96.25.
    OperatorBench s(32);
    s.run(OP_GLOW, {128});
    EXPECT_EQ(s.at(19, 20), grayPixel(96));
    EXPECT_EQ(s.at(16, 16), grayPixel(255));
}

// The glow, ring and corner gradient work out part of the image and mirror or copy the rest;
// every pixel must still be what the formula gives at that pixel.
TEST(Generators, GlowRingAndCornerGradientFollowTheirFormulaAtEveryPixel) {
    struct Case {
        int size;
        int radius, thickness, x, y;  // ring; the glow takes radius as its byte
    };
    const Case cases[] = {{32, 128, 20, 128, 128}, {64, 1, 255, 0, 255}, {64, 60, 3, 131, 77}, {512, 200, 30, 7, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OperatorBench b(c.size);
        const int w = c.size, r = w / 2;
        b.run(OP_GLOW, {c.radius});
        const float k = 255.0f / static_cast<float>(c.radius);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 255.0 - std::sqrt(static_cast<double>((x - r) * (x - r) + (y - r) * (y - r))) * k * 255.0 / r;
                ASSERT_EQ(b.at(x, y), grayPixel(v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v))) << x << ", " << y;
            }

        b.run(OP_RING, {c.radius, c.thickness, c.x, c.y});
        const double inner = (w * c.radius) >> 8, outer = (w * (c.radius + c.thickness)) >> 8, edge = w / 256.0;
        const int sx = ((c.x - 128) * w) >> 8, sy = ((c.y - 128) * w) >> 8;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::sqrt(static_cast<double>((x - r) * (x - r) + (y - r) * (y - r)));
                int g = 0;
                if (inner < d && d < outer) g = 255;
                else if (std::fabs(d - inner) < edge) g = static_cast<int>(255 - std::fabs(d - inner) * 255 / edge);
                else if (std::fabs(d - outer) < edge) g = static_cast<int>(255 - std::fabs(d - outer) * 255 / edge);
                ASSERT_EQ(b.at((x + sx) & (w - 1), (y + sy) & (w - 1)), grayPixel(g)) << x << ", " << y;
            }

        const uint32_t corners[4] = {rgba(10, 200, 30, 255), rgba(255, 0, 99, 1), rgba(0, 17, 250, 128), rgba(64, 64, 255, 0)};
        TextureOperation op;
        op.opcode = OP_CORNER_GRADIENT;
        for (int i = 0; i < 16; ++i) op.params[i] = static_cast<uint8_t>(pixelByte(corners[i / 4], i % 4));
        textureOperator(OP_CORNER_GRADIENT)(b.ws, b.scratch.data(), op);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const int tx = x * 256 / w, ty = y * 256 / w;
                uint32_t expected = 0;
                for (int k8 = 0; k8 < 4; ++k8) {
                    auto lerp = [](int a, int z, int t) { return a + static_cast<int>(std::floor((z - a) * t / 256.0)); };
                    const int top = lerp(pixelByte(corners[0], k8), pixelByte(corners[1], k8), tx);
                    const int bottom = lerp(pixelByte(corners[2], k8), pixelByte(corners[3], k8), tx);
                    expected |= static_cast<uint32_t>(lerp(top, bottom, ty)) << (8 * k8);
                }
                ASSERT_EQ(b.at(x, y), expected) << x << ", " << y;
            }
    }
}

TEST(Generators, SinePlasma) {
    OperatorBench b(32);
    for (uint32_t p : b.run(OP_SINE_PLASMA, {0, 0})) ASSERT_EQ(p, grayPixel(127));
    // Horizontal frequency 1: sin(6.283 * 8 / 32) * 63.5 + 127 = 190.4999..., at 24: 63.5000006.
    b.run(OP_SINE_PLASMA, {1, 0});
    EXPECT_EQ(b.at(0, 5), grayPixel(127));
    EXPECT_EQ(b.at(8, 5), grayPixel(190));
    EXPECT_EQ(b.at(24, 31), grayPixel(63));
    b.run(OP_SINE_PLASMA, {0, 1});
    EXPECT_EQ(b.at(3, 8), grayPixel(190));
    // p0 = 2, p1 = 1, pixel (20, 24): sin(6.283 * 2 * 20 / 32) = sin(7.85375) = 1 - 2.7e-8 and
    // sin(6.283 * 24 / 32) = sin(4.71225) = -(1 - 9.7e-9); 127 - 1.1e-6 truncates to 126. Sines
    // rounded to single precision are exactly 1 and -1, which would give 127.
    b.run(OP_SINE_PLASMA, {2, 1});
    EXPECT_EQ(b.at(20, 24), grayPixel(126));
}

// Every pixel against the formula taken pixel by pixel: the angle a float expression (the
// single-precision 6.283 times the frequency, the coordinate, over the size), its sine in double.
TEST(Generators, SinePlasmaTakesDoubleSinesOfFloatAngles) {
    struct Case {
        int size, p0, p1;
    } cases[] = {{32, 2, 1}, {64, 7, 3}, {256, 3, 5}, {256, 200, 131}, {512, 1, 255}, {512, 37, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OperatorBench b(c.size);
        b.run(OP_SINE_PLASMA, {c.p0, c.p1});
        const float k = 6.283f;
        const int w = c.size;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const float across = k * static_cast<float>(c.p0) * static_cast<float>(x) / static_cast<float>(w);
                const float down = k * static_cast<float>(c.p1) * static_cast<float>(y) / static_cast<float>(w);
                const double sum = std::sin(static_cast<double>(down)) + std::sin(static_cast<double>(across));
                ASSERT_EQ(b.at(x, y), grayPixel(static_cast<int>(sum * 63.5 + 127))) << c.p0 << " " << c.p1 << " at " << x << "," << y;
            }
    }
}

TEST(Generators, CubicInterpolate) {
    struct Case {
        int a, b, c, d, t, spacing, expected;
    } cases[] = {
        {100, 100, 100, 100, 3, 8, 100},
        {0, 0, 255, 255, 1, 2, 127},   // R f = 127.5
        {0, 100, 0, 0, 2, 4, 62},      // -50 + 12.5 + 100
        {255, 0, 0, 255, 1, 2, 0},     // -63.75 clamps to 0
        {0, 255, 255, 0, 1, 2, 255},   // 318.75 clamps to 255
        {9, 50, 70, 200, 0, 64, 50},   // t = 0 gives B
    };
    for (const Case& c : cases)
        EXPECT_EQ(cubicInterpolate(c.a, c.b, c.c, c.d, c.t, c.spacing), c.expected) << c.b << " " << c.c;
}

TEST(Generators, NoiseLatticeAtAndAboveTheSize) {
    OperatorBench b(32);
    // Lattice count 32 = size: raw rand() & 255 in row-major order; after srand(1): 41, 18467, 6334.
    b.run(OP_NOISE, {5, 1});
    EXPECT_EQ(b.at(0, 0), grayPixel(41));
    EXPECT_EQ(b.at(1, 0), grayPixel(18467 & 255));
    EXPECT_EQ(b.at(2, 0), grayPixel(6334 & 255));
    crtSrand(1);
    for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(b.scratch[i], grayPixel(crtRand() & 255)) << i;
    for (int p0 : {6, 7, 31, 255})
        for (uint32_t p : b.run(OP_NOISE, {p0, 1})) ASSERT_EQ(p, 0u) << p0;
    // One lattice point: the whole image is the first value.
    for (uint32_t p : b.run(OP_NOISE, {0, 1})) ASSERT_EQ(p, grayPixel(41));
}

TEST(Generators, NoiseMatchesThePlainFormula) {
    for (int size : {32, 64})
        for (int exponent : {1, 2, 3, 4}) {
            OperatorBench b(size);
            b.run(OP_NOISE, {exponent, 77});
            std::vector<int> expected = plainValueNoise(1 << exponent, 77, size, 255);
            for (int i = 0; i < size * size; ++i)
                ASSERT_EQ(b.scratch[i], grayPixel(expected[i])) << size << " " << exponent << " " << i;
        }
}

TEST(Generators, FractalNoiseSumsSixOctaves) {
    for (int size : {32, 64}) {
        OperatorBench b(size);
        b.run(OP_FRACTAL_NOISE, {5});
        std::vector<int> sum(static_cast<size_t>(size) * size, 0);
        for (int a = 1; a <= 6; ++a) {
            std::vector<int> octave = plainValueNoise(1 << a, 5, size, (1 << (8 - a)) - 1);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += octave[i];
        }
        for (size_t i = 0; i < sum.size(); ++i) {
            ASSERT_LE(sum[i], 246);
            ASSERT_EQ(b.scratch[i], grayPixel(sum[i])) << size << " " << i;
        }
    }
}

TEST(Generators, CellsMatchThePlainFormula) {
    struct Case {
        int size, points, scale, seed;
    } cases[] = {{32, 5, 20, 3}, {64, 255, 3, 9}, {64, 1, 255, 1}, {32, 40, 100, 200}, {256, 9, 40, 4}};
    for (const Case& c : cases) {
        OperatorBench b(c.size);
        b.run(OP_CELLS, {c.points, c.scale, c.seed});
        int w = c.size;
        std::vector<int> px(c.points), py(c.points);
        crtSrand(c.seed);
        for (int k = 0; k < c.points; ++k) {
            px[k] = ((crtRand() & 255) * w) >> 8;
            py[k] = ((crtRand() & 255) * w) >> 8;
        }
        float scale = static_cast<float>(c.scale * 10.0 / w);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                int best = 255;
                for (int k = 0; k < c.points; ++k) {
                    int dx = w / 2 - ((px[k] + x) & (w - 1)), dy = w / 2 - ((py[k] + y) & (w - 1));
                    int dist = static_cast<int>(std::nearbyint(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * scale));
                    if (dist < best) best = dist;
                }
                ASSERT_EQ(b.at(x, y), grayPixel(best)) << c.size << " " << c.points << " at " << x << "," << y;
            }
    }
}

TEST(Generators, CellsWithoutPointsOrScale) {
    OperatorBench b(32);
    for (uint32_t p : b.run(OP_CELLS, {0, 50, 1})) ASSERT_EQ(p, 0xFFFFFFFFu);
    for (uint32_t p : b.run(OP_CELLS, {7, 0, 1})) ASSERT_EQ(p, 0u);
}

// The seed is set before the (empty) point loop, so with no points the generator still stands
// where srand(seed) puts it: after srand(1) the next results are 41 and 18467.
TEST(Generators, CellsWithoutPointsStillSeedTheGenerator) {
    OperatorBench b(32);
    crtSrand(77);
    b.run(OP_CELLS, {0, 50, 1});
    EXPECT_EQ(crtRand(), 41);
    EXPECT_EQ(crtRand(), 18467);
}

TEST(Generators, RectangleLimitsAndWrap) {
    OperatorBench b(32);
    b.fill(0, 0x11223344);
    // Width 7/256 of 32 is 0 columns: untouched.
    for (uint32_t p : b.run(OP_RECTANGLE, {0, 0, 7, 255})) ASSERT_EQ(p, 0x11223344u);
    // Left 240 -> column 30, width 32 -> 4 columns; top 8 -> row 1, height 16 -> 2 rows.
    b.run(OP_RECTANGLE, {240, 8, 32, 16});
    int white = 0;
    for (uint32_t p : b.scratch) white += p == 0xFFFFFFFFu;
    EXPECT_EQ(white, 8);
    for (int x : {30, 31, 0, 1}) {
        EXPECT_EQ(b.at(x, 1), 0xFFFFFFFFu);
        EXPECT_EQ(b.at(x, 2), 0xFFFFFFFFu);
    }
    EXPECT_EQ(b.at(2, 1), 0x11223344u);
    EXPECT_EQ(b.at(30, 3), 0x11223344u);
    // Top 248 -> row 31, height 32 -> 4 rows, width 8 -> 1 column: rows 31, 0, 1 and 2.
    b.run(OP_RECTANGLE, {0, 248, 8, 32});
    white = 0;
    for (uint32_t p : b.scratch) white += p == 0xFFFFFFFFu;
    EXPECT_EQ(white, 4);
    for (int y : {31, 0, 1, 2}) EXPECT_EQ(b.at(0, y), 0xFFFFFFFFu) << y;
    EXPECT_EQ(b.at(0, 3), 0x11223344u);
}

TEST(Generators, RingEdgesAndShift) {
    OperatorBench b(256);
    b.fill(0, 0x11223344);
    // Thickness 0: only the band of width 256/256 = 1 around radius 64.
    b.run(OP_RING, {64, 0, 128, 128});
    EXPECT_EQ(b.at(192, 128), 0xFFFFFFFFu);  // d = 64: 255
    EXPECT_EQ(b.at(193, 128), 0u);           // d = 65: outside both bands
    EXPECT_EQ(b.at(128, 128), 0u);           // every pixel is written
    // d = sqrt(45^2 + 45^2) = 63.6396: 255 - 0.3604 * 255 = 163.1.
    EXPECT_EQ(b.at(173, 173), grayPixel(163));
    // Radius 64 to 128, moved right by (192 - 128) / 256 of the size: 64 pixels.
    b.run(OP_RING, {64, 64, 192, 128});
    EXPECT_EQ(b.at(192, 128), 0u);                      // the moved centre
    EXPECT_EQ(b.at((128 + 100 + 64) & 255, 128), 0xFFFFFFFFu);  // d = 100, wrapped to column 36
    EXPECT_EQ(b.at(192 - 100, 128), 0xFFFFFFFFu);
    // Moved left and up: at 64, ((127 - 128) * 64) >> 8 floors to -1 column (truncation would
    // give 0) and ((0 - 128) * 64) >> 8 is -32 rows. Radius 4, thickness 0, edge 0.25: the pixel
    // (36, 32) at d = 4 is the band's centre and lands on (35, 0); (37, 32) at d = 5 is black and
    // lands on (36, 0).
    OperatorBench s(64);
    s.fill(0, 0x11223344);
    s.run(OP_RING, {16, 0, 127, 0});
    EXPECT_EQ(s.at(35, 0), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(36, 0), 0u);
    EXPECT_EQ(s.at(35, 32), 0u);
}

TEST(Generators, CornerGradientCorners) {
    OperatorBench b(32);
    uint32_t c0 = rgba(10, 20, 30, 40), c1 = rgba(255, 100, 0, 255), c2 = rgba(0, 0, 0, 0), c3 = rgba(200, 200, 200, 200);
    auto bytes = [](uint32_t c) {
        return std::vector<int>{pixelByte(c, 0), pixelByte(c, 1), pixelByte(c, 2), pixelByte(c, 3)};
    };
    std::vector<int> p;
    for (uint32_t c : {c0, c1, c2, c3})
        for (int v : bytes(c)) p.push_back(v);
    TextureOperation op;
    op.opcode = OP_CORNER_GRADIENT;
    for (int i = 0; i < 16; ++i) op.params[i] = static_cast<uint8_t>(p[i]);
    textureOperator(OP_CORNER_GRADIENT)(b.ws, b.scratch.data(), op);
    EXPECT_EQ(b.at(0, 0), c0);
    // (31, 0): t = 248. R 10 + floor(245 * 248 / 256) = 247, G 20 + 77 = 97, B 30 - 30 = 0
    // (floor(-29.06) = -30), A 40 + 208 = 248.
    EXPECT_EQ(b.at(31, 0), rgba(247, 97, 0, 248));
    // (0, 31): between c0 and c2 at 248: 10 - 10 = 0, 20 - 20 = 0, 30 - 30 = 0, 40 - 39 = 1.
    EXPECT_EQ(b.at(0, 31), rgba(0, 0, 0, 1));
}
