// The font rasteriser on the fonts the setup script installs (fonts-dejavu, fonts-liberation2,
// fonts-symbola).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"

namespace {

struct Canvas {
    std::vector<uint8_t> pixels;
    CoverageBitmap bitmap;
    Canvas(int w, int h) : pixels(static_cast<size_t>(w) * h), bitmap{pixels.data(), w, h} {}
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * bitmap.width + x]; }

    // Bounds of the covered pixels; empty when nothing is covered.
    struct Box {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        bool empty() const { return right < 0; }
    };
    Box ink() const {
        Box b;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                if (at(x, y)) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    long total() const {
        long t = 0;
        for (uint8_t p : pixels) t += p;
        return t;
    }
};

struct FontTest : ::testing::Test {
    std::vector<Font*> fonts;
    Font* open(const char* face, int height, int weight = 400, bool italic = false) {
        Font* f = openFont(face, height, weight, italic);
        EXPECT_NE(f, nullptr) << face;
        fonts.push_back(f);
        return f;
    }
    void TearDown() override {
        for (Font* f : fonts) closeFont(f);
        releaseFontRasteriser();
    }
};

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

TEST_F(FontTest, FaceNamesResolveToMetricTwinsOrSubstitutes) {
    struct Case {
        const char* face;
        const char* file;  // nullptr: any installed substitute
    };
    const Case cases[] = {
        {"Arial", "LiberationSans-Regular.ttf"},
        {"Courier New", "LiberationMono-Regular.ttf"},
        {"Times New Roman", "LiberationSerif-Regular.ttf"},
        {"Verdana", nullptr},
        {"Webdings", nullptr},
        {"Lucida Console", nullptr},
        {"Tahoma", nullptr},
        {"Impact", nullptr},
        {"Wingdings", nullptr},
        {"Microsoft Sans Serif", nullptr},
        {"Trebuchet MS", nullptr},
        {"Symbol", nullptr},
        {"Fixedsys", nullptr},
    };
    for (const Case& c : cases) {
        Font* f = open(c.face, 32);
        if (!f) continue;
        if (c.file) {
            EXPECT_EQ(baseName(fontFile(f)), c.file) << c.face;
        }
        // Whatever the substitute, the bytes draw something (letters, or a symbol face's signs).
        Canvas canvas(128, 48);
        drawFontText(f, "Hx", 2, 4, 4, canvas.bitmap);
        EXPECT_GT(canvas.total(), 0) << c.face;
    }
}

// A display face that is not installed stands in as the sans face at its style, not as the
// decorative generic fontconfig falls back to for it (a dingbat font where URW's fonts are
// installed: kestrel's title drew as stars).
TEST_F(FontTest, AMissingDisplayFaceDrawsWithTheSansFace) {
    Font* impact = openFont("Impact", 46, 700, false);
    Font* sans = openFont("sans-serif", 46, 700, false);
    ASSERT_TRUE(impact && sans);
    if (baseName(fontFile(impact)).find("mpact") == std::string::npos) {
        EXPECT_EQ(std::string(fontFile(impact)), fontFile(sans));
    }
    closeFont(impact);
    closeFont(sans);
}

TEST_F(FontTest, SymbolFacesReadBytesAsTheirCharacters) {
    // Expected characters from the published byte-to-Unicode tables of each face.
    struct Case {
        const char* face;
        uint8_t byte;
        uint32_t character;
    };
    const Case cases[] = {
        {"Symbol", 'a', 0x03B1},    {"Symbol", 'S', 0x03A3},    {"Symbol", 'D', 0x0394},
        {"Symbol", 'j', 0x03D5},    {"Symbol", '"', 0x2200},    {"Symbol", '-', 0x2212},
        {"Symbol", '7', '7'},       {"Symbol", 0xA5, 0x221E},   {"Symbol", 0xD6, 0x221A},
        {"Symbol", 0xE5, 0x2211},   {"Symbol", 0xF2, 0x222B},   {"Symbol", 0xBE, 0x23AF},
        {"Symbol", 0x80, 0},        {"Symbol", 0xFF, 0},        {"symbol", 'p', 0x03C0},
        {"Wingdings", '"', 0x2702}, {"Wingdings", 'J', 0x263A}, {"Wingdings", 0x81, 0x2460},
        {"Wingdings", 0xB7, 0x1F550}, {"Wingdings", 0xE8, 0x1F87A}, {"Wingdings", 0xFC, 0x2714},
        {"Webdings", '!', 0x1F577}, {"Webdings", 'a', 0x2714},  {"Webdings", 0xFF, 0x1F54A},
        // Other faces: code page 1252.
        {"Arial", 'a', 'a'},        {"Arial", 0x80, 0x20AC},    {"Arial", 0xA5, 0xA5},
    };
    for (const Case& c : cases) {
        Font* f = open(c.face, 24);
        EXPECT_EQ(fontByteCharacter(f, c.byte), c.character) << c.face << " " << int(c.byte);
    }
}

TEST_F(FontTest, SymbolFacesHaveAGlyphForEveryCharacter) {
    // Symbola has all but one character of the three tables: Wingdings' 0x5C (U+0950, Om).
    for (const char* face : {"Symbol", "Wingdings", "Webdings"}) {
        Font* f = open(face, 24);
        EXPECT_EQ(baseName(fontFile(f)), "Symbola_hint.ttf") << face;
        for (int byte = 0x20; byte < 0x100; ++byte) {
            bool expected = fontByteCharacter(f, static_cast<uint8_t>(byte)) != 0 &&
                            !(std::string(face) == "Wingdings" && byte == 0x5C);
            EXPECT_EQ(fontHasGlyph(f, static_cast<uint8_t>(byte)), expected) << face << " " << byte;
        }
    }
    // And a symbol-face glyph is the character's, drawn at the same place.
    Font* f = open("Symbol", 40);
    Canvas byByte(64, 48), byCharacter(64, 48);
    const uint32_t pi = 0x03C0;
    drawFontText(f, "p", 1, 8, 4, byByte.bitmap);
    drawFontCharacters(f, &pi, 1, 8, 4, byCharacter.bitmap);
    EXPECT_GT(byByte.total(), 0);
    EXPECT_EQ(byByte.pixels, byCharacter.pixels);
}

TEST_F(FontTest, HeightZeroIsTheDefaultCellHeight) {
    struct Case {
        int asked, cell;
    };
    for (Case c : {Case{0, kFontDefaultCellHeight}, Case{-7, 1}}) {
        Font* asked = open("Times New Roman", c.asked);
        Font* cell = open("Times New Roman", c.cell);
        EXPECT_EQ(fontAscent(asked), fontAscent(cell)) << c.asked;
        Canvas a(80, 40), b(80, 40);
        drawFontText(asked, "Hg", 2, 4, 4, a.bitmap);
        drawFontText(cell, "Hg", 2, 4, 4, b.bitmap);
        EXPECT_EQ(a.pixels, b.pixels) << c.asked;
    }
}

TEST_F(FontTest, StylesComeFromTheFamilyOrAreSynthesised) {
    Font* bold = open("Arial", 32, 700, true);
    EXPECT_EQ(baseName(fontFile(bold)), "LiberationSans-BoldItalic.ttf");
    EXPECT_FALSE(fontBoldSynthesised(bold));
    EXPECT_FALSE(fontItalicSynthesised(bold));

    // This family has only one upright light style.
    Font* plain = open("DejaVu Sans Light", 40);
    Font* styled = open("DejaVu Sans Light", 40, 700, true);
    EXPECT_EQ(fontFile(plain), std::string(fontFile(styled)));
    EXPECT_TRUE(fontBoldSynthesised(styled));
    EXPECT_TRUE(fontItalicSynthesised(styled));

    Canvas a(64, 48), b(64, 48);
    drawFontText(plain, "l", 1, 20, 4, a.bitmap);
    drawFontText(styled, "l", 1, 20, 4, b.bitmap);
    EXPECT_GT(b.total(), a.total() * 5 / 4);  // thicker stroke
    // Slanted: the stem's top leans right of its foot.
    Canvas::Box pb = a.ink(), sb = b.ink();
    EXPECT_GT(sb.right - sb.left, pb.right - pb.left + 3);
}

TEST_F(FontTest, GlyphsSitInTheirCellBelowTheReferencePoint) {
    for (int height : {12, 40, 64}) {
        Font* f = open("Arial", height);
        EXPECT_GT(fontAscent(f), height / 2);
        EXPECT_LT(fontAscent(f), height);
        Canvas canvas(200, 200);
        drawFontText(f, "Hg", 2, 50, 60, canvas.bitmap);
        Canvas::Box box = canvas.ink();
        ASSERT_FALSE(box.empty());
        EXPECT_GE(box.top, 60) << height;
        EXPECT_LT(box.bottom, 60 + height) << height;
        EXPECT_GE(box.left, 50) << height;
        // The capital reaches the upper third of the cell, the descender its lower fifth.
        EXPECT_LT(box.top, 60 + height / 3) << height;
        EXPECT_GE(box.bottom, 60 + height * 4 / 5 - 1) << height;
    }
}

TEST_F(FontTest, WidthIsTheSumOfAdvances) {
    Font* f = open("Courier New", 30);
    int one = fontTextWidth(f, "W", 1);
    EXPECT_GT(one, 10);
    EXPECT_EQ(fontTextWidth(f, "Wi.", 3), 3 * one);  // a monospaced face
    EXPECT_EQ(fontTextWidth(f, "", 0), 0);

    // The next character drawn at the measured width lands where the string would have put it.
    Font* g = open("Arial", 30);
    Canvas whole(300, 40), pieces(300, 40);
    drawFontText(g, "AVi", 3, 10, 2, whole.bitmap);
    drawFontText(g, "AV", 2, 10, 2, pieces.bitmap);
    drawFontText(g, "i", 1, 10 + fontTextWidth(g, "AV", 2), 2, pieces.bitmap);
    EXPECT_EQ(whole.pixels, pieces.pixels);
}

TEST_F(FontTest, TextIsClippedAtEveryEdgeWithoutWrapping) {
    Font* f = open("Arial", 40);
    Canvas full(400, 120);
    drawFontText(f, "MMMM", 4, 100, 40, full.bitmap);
    struct Case {
        int x, y;
    };
    for (Case c : {Case{-30, -20}, Case{70, 100}, Case{-1000, 0}, Case{50, 1000}}) {
        Canvas small(100, 120);
        drawFontText(f, "MMMM", 4, c.x, c.y, small.bitmap);
        // Every pixel equals the unclipped rendering shifted, or 0 where that lies outside.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 100; ++x) {
                int fx = x - c.x + 100, fy = y - c.y + 40;
                int expected = fx >= 0 && fx < 400 && fy >= 0 && fy < 120 ? full.at(fx, fy) : 0;
                ASSERT_EQ(small.at(x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

}  // namespace
