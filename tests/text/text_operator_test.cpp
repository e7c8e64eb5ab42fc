// OP_TEXT through the texture cycle, on the installed fonts.
#include <gtest/gtest.h>

#include "format/variant.h"
#include "platform/font.h"
#include "texgen/texgen_fixture.h"

namespace {

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

struct TextOperatorTest : ::testing::Test {
    OperatorBench bench{256};

    void SetUp() override { bench.fillRandom(0, 7); }
    void TearDown() override { releaseFontRasteriser(); }

    // Runs OP_TEXT (height, x, y in 1/256 of the size) on layer 0 without the merge.
    void text(const char* s, int height, int x, int y, int bold = 0, int italic = 0, int font = 0) {
        TextureOperation op;
        op.opcode = OP_TEXT;
        const int params[] = {height, x, y, bold, italic, font};
        for (int i = 0; i < 6; ++i) op.params[i] = static_cast<uint8_t>(params[i]);
        op.text = s;
        copyPixels(bench.scratch.data(), bench.layer(0), bench.count());
        textureOperator(OP_TEXT)(bench.ws, bench.scratch.data(), op);
    }

    Ink ink() const {
        Ink b;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (bench.at(x, y)) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
};

TEST_F(TextOperatorTest, EmptyTextGivesTransparentBlack) {
    text("", 64, 10, 10);
    for (uint32_t p : bench.scratch) ASSERT_EQ(p, 0u);
}

TEST_F(TextOperatorTest, GlyphFillsItsCellFromTheReferencePoint) {
    // Height 64 px, cell's top-left at (64, 128).
    text("H", 64, 64, 128);
    Ink box = ink();
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.left, 64);
    EXPECT_LT(box.right, 64 + 64);
    EXPECT_GE(box.top, 128);
    EXPECT_LT(box.bottom, 128 + 64);
    EXPECT_LT(box.top, 128 + 64 / 3);  // a capital reaches the top part of the cell
    // White with matching alpha, and anti-aliased edges in between.
    bool partial = false;
    for (uint32_t p : bench.scratch) {
        ASSERT_EQ(p, grayPixel(static_cast<int>(p & 255)));
        partial = partial || ((p & 255) > 0 && (p & 255) < 255);
    }
    EXPECT_TRUE(partial);
    EXPECT_EQ(bench.at(box.left + 1, (box.top + box.bottom) / 2), 0xFFFFFFFFu);  // inside the left stem
}

TEST_F(TextOperatorTest, TextNearTheRightOrBottomEdgeIsCutOff) {
    struct Case {
        int x, y;  // in 1/256 of the size
    };
    for (Case c : {Case{224, 64}, Case{64, 232}, Case{240, 240}}) {
        text("MMMMMMMM", 48, c.x, c.y);
        Ink box = ink();
        ASSERT_FALSE(box.empty());
        EXPECT_GE(box.left, c.x) << c.x << "," << c.y;
        EXPECT_GE(box.top, c.y) << c.x << "," << c.y;
    }
}

TEST_F(TextOperatorTest, BoldItalicAndFaceChangeTheGlyphs) {
    text("lll", 96, 16, 16);
    std::vector<uint32_t> plain = bench.scratch;
    long plainSum = 0;
    for (uint32_t p : plain) plainSum += p & 255;
    text("lll", 96, 16, 16, 1);
    long boldSum = 0;
    for (uint32_t p : bench.scratch) boldSum += p & 255;
    EXPECT_GT(boldSum, plainSum * 5 / 4);
    text("lll", 96, 16, 16, 0, 1);
    EXPECT_NE(bench.scratch, plain);
    text("lll", 96, 16, 16, 0, 0, 2);  // Courier New: a monospaced face has wide l's
    EXPECT_GT(ink().right - ink().left, 60);
}

TEST_F(TextOperatorTest, MarlinsFourthFaceIsFixedPitch) {
    // In marlin, face 3 is a fixed-pitch face: six i's take as much room as six W's. In kestrel it
    // is a pictogram face, so the same bytes draw something else.
    auto width = [&](const char* s) {
        text(s, 64, 0, 0, 0, 0, 3);
        Ink box = ink();
        EXPECT_FALSE(box.empty()) << s;
        return box.right - box.left;
    };
    std::vector<uint32_t> marlin;
    {
        ScopedVariant scoped(Variant::Marlin);
        int narrow = width("iiiiii");
        marlin = bench.scratch;
        EXPECT_NEAR(narrow, width("WWWWWW"), 64 / 2);
    }
    ScopedVariant scoped(Variant::Kestrel);
    text("iiiiii", 64, 0, 0, 0, 0, 3);
    EXPECT_NE(bench.scratch, marlin);
}

TEST_F(TextOperatorTest, HeightZeroIsTheDefaultSize) {
    // p0 = 0 gives height (0 × 256) >> 8 = 0, the face's default: a 16-pixel cell, the same line as
    // p0 = 16 ((16 × 256) >> 8 = 16).
    text("Hg", 16, 40, 100);
    std::vector<uint32_t> sixteen = bench.scratch;
    text("Hg", 0, 40, 100);
    EXPECT_EQ(bench.scratch, sixteen);
    Ink box = ink();
    ASSERT_FALSE(box.empty());
    // Within the cell from y = 100 to 115. The face's cell is 1854 units above the baseline and
    // 434 below, H's cap height 1409: the baseline lies 16 × 1854 / 2288 = 13 pixels down, and H's
    // left stem spans 16 × 1409 / 2288 = 9.9 pixels above it, rows 103 to 112; g descends below.
    EXPECT_GE(box.top, 100);
    EXPECT_LE(box.bottom, 115);
    EXPECT_GT(box.bottom, 113);
    int stemTop = -1, stemBottom = -1;
    for (int y = 100; y < 116; ++y)
        if ((bench.at(box.left, y) & 255) > 128) {
            if (stemTop < 0) stemTop = y;
            stemBottom = y;
        }
    EXPECT_NEAR(stemTop, 103, 1);
    EXPECT_EQ(stemBottom, 112);
}

TEST_F(TextOperatorTest, SymbolFacesDrawTheirCharacters) {
    // A byte in a symbol face draws its table's character from the face's font, not the letter.
    struct Case {
        int font;
        char byte;
        uint32_t character;
    };
    const Case cases[] = {
        {11, 'a', 0x03B1},                    // Symbol: alpha
        {11, 'p', 0x03C0},                    // pi
        {11, 'S', 0x03A3},                    // capital sigma
        {11, static_cast<char>(0xA5), 0x221E},  // infinity
        {7, 'J', 0x263A},                     // Wingdings: smiling face
        {3, 'a', 0x2714},                     // Webdings: check mark
    };
    ScopedVariant kestrel(Variant::Kestrel);  // where face 3 is Webdings
    for (const Case& c : cases) {
        const char text1[] = {c.byte, 0};
        text(text1, 128, 32, 32, 0, 0, c.font);
        Font* font = openFont(c.font == 11 ? "Symbol" : c.font == 7 ? "Wingdings" : "Webdings", 128, 400, false);
        ASSERT_NE(font, nullptr);
        std::vector<uint8_t> expected(256 * 256), latin(256 * 256);
        CoverageBitmap expectedBitmap{expected.data(), 256, 256}, latinBitmap{latin.data(), 256, 256};
        const uint32_t character = c.character, letter = static_cast<uint8_t>(c.byte);
        drawFontCharacters(font, &character, 1, 32, 32, expectedBitmap);
        drawFontCharacters(font, &letter, 1, 32, 32, latinBitmap);
        closeFont(font);
        std::vector<uint8_t> drawn(256 * 256);
        for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = static_cast<uint8_t>(bench.scratch[i] & 255);
        EXPECT_EQ(drawn, expected) << c.font << " " << c.byte;
        EXPECT_NE(drawn, latin) << c.font << " " << c.byte;
        EXPECT_FALSE(ink().empty());
    }
}

TEST_F(TextOperatorTest, AddWithColourMaskKeepsTheTargetsAlpha) {
    const uint32_t background = rgba(10, 200, 30, 77);
    bench.fill(2, background);
    TextureOperation op;
    op.opcode = OP_TEXT;
    op.target = 2;
    op.combineMode = COMBINE_ADD;
    op.channelMask[0] = op.channelMask[1] = op.channelMask[2] = true;
    const uint8_t params[] = {128, 8, 40, 1, 0, 0};
    std::copy(std::begin(params), std::end(params), op.params);
    op.text = "Ag";
    runTextureOperation(bench.ws, bench.scratch.data(), op);

    // The scratch image still holds the coverage the merge added.
    int covered = 0;
    for (int i = 0; i < bench.count(); ++i) {
        int c = static_cast<int>(bench.scratch[i] & 255);
        uint32_t expected = rgba(std::min(255, 10 + c), std::min(255, 200 + c), std::min(255, 30 + c), 77);
        ASSERT_EQ(bench.layer(2)[i], expected) << i;
        covered += c > 0;
    }
    EXPECT_GT(covered, 100);
}

}  // namespace
