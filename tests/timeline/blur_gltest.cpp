// Blur on a picture that is not uniform: a one-pixel white column and a one-pixel white row on black,
// far enough apart that their blurred copies never meet.
//
// Each pass i draws two quads over the band with d = i * k texture units, k = step * 1024 / 25500
// / 512 (the targets are 1024 x 512): first unit 0 at t + d and unit 1 at t - d (vertical), then
// unit 0 at s + d and unit 1 at s - d (horizontal), each from a fresh copy. Unit 0 is the texel
// times the current colour C, unit 1 mixes half its own texel with half of unit 0's, so a quad gives
// 0.5 C F(p + d) + 0.5 F(p - d): a feature shows up d before it (towards the window's left, or one
// GL row lower, which is lower on the screen) weighted 0.5 C, and d after it weighted 0.5. Step 249
// makes d 9.999 rows and 19.998 columns: the same d in texture units is twice as many pixels across.
// The window has no alpha channel, so every copied texel has alpha 1 and the quad's alpha is the
// colour's alpha / 510.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "screen_effects_fixture.h"

namespace {

constexpr int kColumnX = 200, kRowTop = 300;  // the row is drawn from x 400 to 599
constexpr int kSrcAlpha = 770, kOneMinusSrcAlpha = 771;

void drawColumnAndRow() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    glScissor(kColumnX, kHeight - 200, 1, 100);  // rows 100 to 199 from the top
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(400, kHeight - 1 - kRowTop, 200, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

struct Probe {
    const char* what;
    int x, topRow;
    Rgb expected;
};

class BlurTest : public ScreenEffectsTest {
protected:
    // Each pass of filtering and 8-bit copies may round a value once.
    static void expectProbes(const std::vector<Probe>& probes, const std::string& where) {
        for (const Probe& p : probes) {
            const Rgb a = pixel(p.x, p.topRow);
            const std::string at = where + ", " + p.what;
            EXPECT_LE(std::abs(a.r - p.expected.r), 2) << at << ": red " << a.r;
            EXPECT_LE(std::abs(a.g - p.expected.g), 2) << at << ": green " << a.g;
            EXPECT_LE(std::abs(a.b - p.expected.b), 2) << at << ": blue " << a.b;
        }
    }
};

Params blur(int r, int g, int b, int alphaA, int alphaB, int src, int dst, int passes) {
    return Params().colour(r, g, b, alphaA).colour(r, g, b, alphaB).i32(src).i32(dst).u8(1).u8(passes).u8(249);
}

TEST_F(BlurTest, TheColourWeighsTheCopyBeforeAFeatureAndHalfGoesToTheCopyAfterIt) {
    // Two passes, replacing the frame, colour C = (1, 128/255, 0). Every quad without an offset
    // scales a line along its own direction by f = 0.5 + 0.5 C, and so does the other direction's
    // pass 1 quad; pass 1 splits it: 255 f^3 x 0.5 C before and x 0.5 after.
    // Red (f = 1): 127.5 and 127.5. Green (f = 0.751): 108 -> 27.1 and 54. Blue (f = 0.5): 0 and 15.9.
    drawColumnAndRow();
    run(6, blur(255, 128, 0, 255, 255, kOne, kZero, 2));
    const Rgb before = {128, 27, 0}, after = {128, 54, 16}, none = {0, 0, 0};
    expectProbes({{"column", kColumnX, 150, none},
                  {"20 columns left", kColumnX - 20, 150, before},
                  {"20 columns right", kColumnX + 20, 150, after},
                  {"19 columns right", kColumnX + 19, 150, none},
                  {"10 columns right", kColumnX + 10, 150, none},
                  {"row", 500, kRowTop, none},
                  {"10 rows below", 500, kRowTop + 10, before},
                  {"10 rows above", 500, kRowTop - 10, after},
                  {"9 rows above", 500, kRowTop - 9, none},
                  {"20 rows above", 500, kRowTop - 20, none}},
                 "two passes");
}

TEST_F(BlurTest, TheOffsetGrowsByKEachPass) {
    // White colour: pass 0 redraws the picture, pass 1 splits a line into halves at -d and +d, pass
    // 2 splits each half again at -2d and +2d: quarters at -3d, -d, +d and +3d, nothing at 0 or 2d.
    drawColumnAndRow();
    run(6, blur(255, 255, 255, 255, 255, kOne, kZero, 3));
    const Rgb quarter = {64, 64, 64}, none = {0, 0, 0};
    std::vector<Probe> probes;
    for (int i = -3; i <= 3; ++i) {
        const Rgb expected = i % 2 != 0 ? quarter : none;
        probes.push_back({"column", kColumnX + 20 * i, 150, expected});
        probes.push_back({"row", 500, kRowTop + 10 * i, expected});
    }
    expectProbes(probes, "three passes");
}

TEST_F(BlurTest, TheColoursAlphaOver510BlendsEachQuadOverTheFrame) {
    // Source alpha blending with a = alpha / 510: the quads without offset and the pass 1 quad
    // along each line leave it as it is; the splitting quad leaves (1 - a) 255 on the line and
    // a x 127.5 at each copy.
    struct Case {
        int alphaA, alphaB;
        int32_t t;
        int line, copy;
    } cases[] = {
        {255, 255, 0, 128, 64},  // a = 0.5
        {255, 0, 50, 191, 32},   // lerp at progress 0.5 gives 127.5: a = 0.25
        {0, 0, 0, 255, 0},       // a = 0: the picture stays
    };
    for (const Case& c : cases) {
        drawColumnAndRow();
        run(6, blur(255, 255, 255, c.alphaA, c.alphaB, kSrcAlpha, kOneMinusSrcAlpha, 2), c.t);
        const Rgb line = {c.line, c.line, c.line}, copy = {c.copy, c.copy, c.copy};
        expectProbes({{"column", kColumnX, 150, line},
                      {"20 columns left", kColumnX - 20, 150, copy},
                      {"20 columns right", kColumnX + 20, 150, copy},
                      {"row", 500, kRowTop, line},
                      {"10 rows below", 500, kRowTop + 10, copy},
                      {"10 rows above", 500, kRowTop - 10, copy}},
                     "alpha " + std::to_string(c.alphaA) + " to " + std::to_string(c.alphaB) + " at " +
                         std::to_string(c.t));
    }
}

}  // namespace
