// The font atlas's strip and glyph positions, built from an installed face.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "text/font_atlas.h"

namespace {

struct FontAtlasTest : ::testing::Test {
    void TearDown() override { releaseFontRasteriser(); }
};

TEST_F(FontAtlasTest, SlotsAreTheMeasuredWidthPlusTenTexels) {
    FontAtlas atlas;
    buildFontAtlas("Tahoma", 40, 3, atlas);
    // The same face and style measured independently.
    Font* font = openFont("Tahoma", 40, 700, true);
    ASSERT_NE(font, nullptr);
    int x = 0;
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(atlas.glyphPositions[c], static_cast<float>(x) / 8192.0f) << c;
        const char one = static_cast<char>(c);
        x += fontTextWidth(font, &one, 1) + 10;
        ASSERT_GT(atlas.glyphPositions[c + 1], atlas.glyphPositions[c]);
    }
    EXPECT_EQ(atlas.glyphPositions[256], static_cast<float>(x) / 8192.0f);

    // 'M' is wider than 'i' at any weight of a proportional face.
    auto slot = [&](int c) { return atlas.glyphPositions[c + 1] - atlas.glyphPositions[c]; };
    EXPECT_GT(slot('M'), slot('i') * 1.5f);
    closeFont(font);
}

TEST_F(FontAtlasTest, TexelsAreBlackWithCoverageAsAlphaBottomRowFirst) {
    FontAtlas atlas;
    buildFontAtlas("Arial", 40, 0, atlas);
    ASSERT_EQ(atlas.pixels.size(), static_cast<size_t>(8192 * 64));
    bool partial = false;
    for (uint32_t p : atlas.pixels) {
        ASSERT_EQ(p & 0x00FFFFFFu, 0u);
        uint32_t a = p >> 24;
        partial = partial || (a > 0 && a < 255);
    }
    EXPECT_TRUE(partial);

    // 'H' as the rasteriser draws it with its cell at the strip's top-left, found in its slot with
    // the rows turned over.
    Font* font = openFont("Arial", 40, 400, false);
    ASSERT_NE(font, nullptr);
    std::vector<uint8_t> cell(64 * 64);
    CoverageBitmap bitmap{cell.data(), 64, 64};
    drawFontText(font, "H", 1, 0, 0, bitmap);
    closeFont(font);
    const int left = static_cast<int>(atlas.glyphPositions['H'] * 8192.0f);
    int covered = 0;
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col) {
            uint32_t texel = atlas.pixels[static_cast<size_t>(row) * 8192 + left + col];
            uint8_t expected = cell[static_cast<size_t>(63 - row) * 64 + col];
            // Other glyphs may reach into the columns past this slot, never into it.
            if (left + col < static_cast<int>(atlas.glyphPositions['I'] * 8192.0f)) {
                ASSERT_EQ(texel >> 24, expected) << row << "," << col;
            }
            covered += expected > 0;
        }
    EXPECT_GT(covered, 100);
    // The cell is 40 texels tall: the strip's bottom 24 rows stay empty.
    for (size_t i = 0; i < static_cast<size_t>(24) * 8192; ++i) ASSERT_EQ(atlas.pixels[i], 0u) << i;
}

}  // namespace
