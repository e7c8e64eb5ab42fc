// drawText and the credits scroller on a real Mesa context. Most cases use an atlas whose texels are
// all opaque and whose slots are all 100 texels wide, so every glyph quad comes out as a solid
// black rectangle whose pixel bounds follow from the quad formulas:
//   quad width  = size x (100 / 8192) x 150            = 54.931640625 units at size 30
//   advance     = size x 150 x (100 / 8192 - 0.001)    = 50.431640625 units at size 30
// A pixel is covered when its centre lies inside the quad.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/gl_context.h"
#include "platform/screen.h"
#include "text/credits.h"
#include "text/font_atlas.h"
#include "timeline/timeline.h"

namespace {

struct Box {
    int left, top, right, bottom;  // inclusive pixel bounds, y down; right < 0 when nothing is drawn
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "}";
}

constexpr Box kNothing{1 << 30, 1 << 30, -1, -1};

class TextGlTest : public testing::Test {
protected:
    void open(int width, int height) {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(width, height, error)) << error;
        solid.pixels.assign(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasHeight, 0xFF000000u);
        for (int c = 0; c <= 256; ++c) solid.glyphPositions[c] = static_cast<float>(c * 100) / 8192.0f;
        uploadFontAtlas(solid);
    }
    void TearDown() override {
        releaseFontAtlas(solid);
        releaseFontAtlas(text.defaultFont);
        destroyOffscreenContext();
        releaseFontRasteriser();
    }

    // What the scroller reads: the text overlay's record of a show's render state.
    TextState text;
    RenderContext context() { return RenderContext{nullptr, nullptr, nullptr, &text}; }

    void clearWhite() {
        setPixelProjection();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Red channel of the frame, top row first.
    std::vector<uint8_t> frame() {
        const int w = screen.screenWidth, h = screen.screenHeight;
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4), red(static_cast<size_t>(w) * h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) red[static_cast<size_t>(y) * w + x] = rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        return red;
    }

    // Bounds of the pixels darker than mid-gray.
    Box ink(const std::vector<uint8_t>& red) {
        Box b = kNothing;
        const int w = screen.screenWidth;
        for (size_t i = 0; i < red.size(); ++i)
            if (red[i] < 128) {
                int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
            }
        return b;
    }

    Box drawn(const char* text, float x = 400.0f, float y = 300.0f, int size = 30) {
        clearWhite();
        drawText(solid, x, y, size, text);
        return ink(frame());
    }

    FontAtlas solid;
};

TEST_F(TextGlTest, LinesAreCentredOnXAndSpacedBySixTenthsOfTheSize) {
    open(800, 600);
    struct Case {
        const char* text;
        Box box;
    } cases[] = {
        {"", kNothing},
        {"A", kNothing},                       // no newline: nothing
        {"A\n", {375, 270, 429, 299}},         // cx = 400 - 25.2158
        {"A\nunterminated", {375, 270, 429, 299}},
        {"\nA\n", {375, 288, 429, 317}},        // an empty line still moves down 18
        {"AA\n", {350, 270, 454, 299}},         // from 349.568 to 349.568 + 50.432 + 54.932
        {"A\n\nA\n", {375, 270, 429, 335}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.text), c.box) << '"' << c.text << '"';

    // The empty line leaves a gap between the first line's bottom (300) and the third's top (306).
    clearWhite();
    drawText(solid, 400.0f, 300.0f, 30, "A\n\nA\n");
    std::vector<uint8_t> red = frame();
    for (int y = 300; y < 306; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(red[static_cast<size_t>(y) * 800 + x], 255) << x << "," << y;
}

TEST_F(TextGlTest, GlyphQuadsTakeTheirSlotsTexelsUpToTheLastFour) {
    open(800, 600);
    // Slot of 'A': texels 6500-6599. Its left half opaque, the rest clear; the last four texels
    // opaque too but never sampled.
    for (int row = 0; row < kFontAtlasHeight; ++row)
        for (int t = 6500; t < 6600; ++t)
            solid.pixels[static_cast<size_t>(row) * kFontAtlasWidth + t] = t < 6550 || t >= 6596 ? 0xFF000000u : 0;
    releaseFontAtlas(solid);
    uploadFontAtlas(solid);
    // Drawn 10x larger: quad from 0 to 549.3 units, texels 6500 to 6596 across it.
    clearWhite();
    drawGlyph(solid, 0.0f, 600.0f, 300, 'A');
    std::vector<uint8_t> red = frame();
    const int row = 450;
    auto at = [&](int x) { return static_cast<int>(red[static_cast<size_t>(row) * 800 + x]); };
    EXPECT_LT(at(100), 8);   // texel ~6518
    EXPECT_GT(at(400), 247);  // texel ~6570
    EXPECT_GT(at(545), 200);  // texel ~6595.3: the opaque tail is cut off
    // The boundary at texel 6550 lies at 50 / 96 of the quad: 286.1 units.
    EXPECT_LT(at(280), 64);
    EXPECT_GT(at(292), 192);
}

TEST_F(TextGlTest, ScrollerCentresOnHalfTheRectanglesWidthWhateverItsLeft) {
    open(800, 600);
    text.defaultFont = solid;
    text.creditsText = "AA\n";
    std::vector<uint8_t> first;
    for (int left : {0, -300, 250}) {
        EventFrame f{};
        f.left = left;
        f.right = left + 799;
        f.top = 300;
        clearWhite();
        handleCreditsScroller(&f, nullptr, context());
        std::vector<uint8_t> red = frame();
        // Line centred on 399.5: from 349.068 to 454.432.
        EXPECT_EQ(ink(red), (Box{349, 270, 453, 299})) << left;
        if (first.empty()) first = red;
        EXPECT_EQ(red, first) << left;
    }
    text.defaultFont = FontAtlas{};
}

TEST_F(TextGlTest, ScrollerWorksInUnitsOfAnEightHundredBySixHundredScreen) {
    open(640, 480);
    text.defaultFont = solid;
    text.creditsText = "A\n";
    EventFrame f{};
    f.left = 100;
    f.right = 420;  // 320 pixels: centred on 200 units
    f.top = 240;    // 300 units
    clearWhite();
    handleCreditsScroller(&f, nullptr, context());
    // Units 174.784 to 229.716 across and 270 to 300 down, times 0.8: size 30 is 24 pixels.
    Box box = ink(frame());
    EXPECT_EQ(box, (Box{140, 216, 183, 239}));
    EXPECT_EQ(box.bottom - box.top + 1, 24);

    // Without a text there is nothing to scroll.
    text.creditsText = nullptr;
    clearWhite();
    handleCreditsScroller(&f, nullptr, context());
    EXPECT_EQ(ink(frame()), kNothing);
    text.defaultFont = FontAtlas{};
}

TEST_F(TextGlTest, DefaultFontDrawsBlackGlyphsInsideTheirQuads) {
    open(800, 600);
    prepareDefaultFont(text);
    const FontAtlas& font = text.defaultFont;
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, font.texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(width, std::min(8192, static_cast<int>(maxSize)));

    clearWhite();
    drawText(font, 400.0f, 300.0f, 30, "Hi\n");
    std::vector<uint8_t> red = frame();
    Box box = ink(red);
    // Inside the line's quads: from the centred start to past the last quad, 30 units tall, and in
    // its upper part, where the strip's cells are.
    double line = glyphAdvance(font, 30, 'H') + glyphAdvance(font, 30, 'i');
    double start = 400.0 - line * 0.5;
    double end = start + glyphAdvance(font, 30, 'H') + 30 * 150 * (font.glyphPositions['j'] - font.glyphPositions['i']);
    ASSERT_NE(box, kNothing);
    EXPECT_GE(box.left, static_cast<int>(start));
    EXPECT_LE(box.right, static_cast<int>(end) + 1);
    EXPECT_GE(box.top, 270);
    EXPECT_LE(box.bottom, 270 + 20);
    int black = 0;
    for (uint8_t v : red) black += v < 16;
    EXPECT_GT(black, 20);
}

}  // namespace
