// The font atlas: all 256 characters of one face rendered once into a strip texture, and lines of
// text drawn from it as textured quads.
//
// The strip is 8192 x 64 texels. Character c is drawn with the top-left of its cell at
// (glyphPositions[c] x 8192, 0) of the strip's top row, and its slot is its measured width plus 10
// texels wide. Texels hold black with the glyph coverage as alpha, rows from the strip's bottom row
// upwards (texture coordinate t = 0 is the bottom row). Drawn with colour white, the default
// GL_MODULATE environment and alpha blending, text therefore comes out black.
//
// Drawing coordinates are those of the current matrices, y down: a glyph quad spans y - size (top)
// to y (bottom); a cell of the strip's height 64 maps onto it, so the glyphs, drawn into the
// strip's top rows, sit in the upper part of their quads.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kFontAtlasWidth = 8192;
constexpr int kFontAtlasHeight = 64;

struct FontAtlas {
    std::vector<uint32_t> pixels;  // kFontAtlasWidth x kFontAtlasHeight, 0xAA000000 per texel
    // Entry c is the left edge of character c in the strip, in texels / 8192; entry 256 the end of
    // the last slot. Slots past the strip's end are cut off and their positions exceed 1.
    float glyphPositions[257] = {};
    uint32_t texture = 0;  // GL name once uploaded
};

// Style bit 0 selects weight 700 (else 400), bit 1 italic. `height` is the cell height in texels.
// A face that cannot be loaded at all is fatal.
void buildFontAtlas(const char* faceName, int height, int style, FontAtlas& atlas);

// Creates the mipmapped, linearly filtered texture from the pixels; leaves GL_TEXTURE_2D enabled
// and the texture bound.
void uploadFontAtlas(FontAtlas& atlas);

// Deletes the texture (the pixels stay). Tests use it; the show keeps its atlas to the end.
void releaseFontAtlas(FontAtlas& atlas);

// One glyph quad with its bottom-left corner at (x, y), size units tall. Sets the texture, blend and
// depth state it needs and leaves them so.
void drawGlyph(const FontAtlas& atlas, float x, float y, int size, int character);

// Newline-terminated lines, each centred on x, the first with its bottom at y, the next 0.6 x size
// further down. Text after the last newline is ignored; a line holds at most 499 characters.
void drawText(const FontAtlas& atlas, float x, float y, int size, const char* text);

// How far drawText moves along a line for one character: its slot less 0.001 of the strip, so
// neighbouring quads overlap a little.
double glyphAdvance(const FontAtlas& atlas, int size, int character);
