// The system font rasteriser: what the texture generator's text operator and the font atlas expect
// of the platform's fonts. On Linux it is platform/freetype, over fontconfig and FreeType.
//
// A face is asked for by name; fontconfig resolves it to an installed font (a metric twin such as
// Liberation Sans for "Arial", else its substitute). Bold and italic are synthesised when the
// chosen font has no such style. The size is the cell height in pixels, ascent plus descent (the
// font's Windows ascent and descent where it has them), so a line of text fills exactly one cell.
//
// Text is single bytes read as code page 1252, except in the symbol faces "Symbol", "Wingdings" and
// "Webdings", whose bytes stand for Greek letters, mathematical signs and pictograms: each has a
// table from byte to Unicode character, and when no font of its name is installed it is drawn from
// Symbola, which has every character of the three tables (DejaVu Sans, fontconfig's usual
// substitute, has the Symbol face's but few pictograms). A font whose character map is by byte
// (a symbol-encoded TrueType font) is looked up by byte instead. It is drawn as anti-aliased white on a coverage
// bitmap, one byte per pixel, row 0 at the top: the top-left of the text's cell (its origin on the
// left, the ascent above the baseline) goes to the reference point, every glyph's coverage a is laid
// over what the pixel held (d + (255 - d) * a / 255), and whatever falls outside the bitmap is cut
// off; nothing wraps. Advances are whole pixels, without kerning.
#pragma once

#include <cstddef>
#include <cstdint>

// The rasteriser's own state (a font library and its configuration, on Linux) is made when a font
// is opened and released when the last open font closes: fonts are only used while the show
// prepares. This releases it now; close every font first. The next openFont starts afresh.
void releaseFontRasteriser();

// One face at one cell height and style; opaque.
struct Font;

// The cell height a face gets when asked for height 0: the size the shows' platform gives its
// common faces then (12 points at 96 dots per inch).
constexpr int kFontDefaultCellHeight = 16;

// The face fontconfig picks for `faceName` at `cellHeight` pixels (0: kFontDefaultCellHeight;
// below 0: 1), weight 400 or 700, upright or italic. nullptr only when no font can be loaded at
// all (none installed).
Font* openFont(const char* faceName, int cellHeight, int weight, bool italic);
void closeFont(Font* font);

// The file the face was loaded from, and whether bold and italic are synthesised.
const char* fontFile(const Font* font);
bool fontBoldSynthesised(const Font* font);
bool fontItalicSynthesised(const Font* font);

// Pixels above the baseline within the cell; the rest of the cell height lies below it.
int fontAscent(const Font* font);

// The character a byte of text is looked up with in the face's character map: its Unicode
// character in code page 1252 or in the symbol face's table, or U+F000 + byte in a symbol-encoded
// font. 0 for a symbol face's byte that stands for nothing.
uint32_t fontByteCharacter(const Font* font, uint8_t byte);

// Whether the face has a glyph for the byte; a byte without one draws the face's missing-character
// glyph.
bool fontHasGlyph(const Font* font, uint8_t byte);

// A caller-owned 8-bit coverage bitmap, `width` bytes per row, row 0 at the top.
struct CoverageBitmap {
    uint8_t* pixels;
    int width;
    int height;
};

// Draws `count` bytes of `text` with the top-left of its cell at (x, y); see the top of this file.
void drawFontText(const Font* font, const char* text, size_t count, int x, int y, CoverageBitmap& bitmap);

// Draws `count` characters looked up in the face's character map directly (Unicode, or U+F000 +
// byte in a symbol-encoded font), the same way as drawFontText.
void drawFontCharacters(const Font* font, const uint32_t* characters, size_t count, int x, int y,
                        CoverageBitmap& bitmap);

// The width of `count` bytes of `text`: the sum of their advances in pixels, the distance from the
// reference point to where the next character would start.
int fontTextWidth(const Font* font, const char* text, size_t count);
