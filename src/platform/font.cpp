/*
 * Rasterises single-byte text with FreeType from faces that fontconfig picks by family name, onto
 * caller-owned 8-bit coverage bitmaps. openFont starts the shared library and configuration on
 * demand, chooses a file, selects a character map, decides which styles to synthesise and sizes
 * the face so that its ascent plus descent fills the cell. closeFont counts fonts down and
 * releases the shared state at zero. Drawing and measuring both go byte by byte through glyphIndex
 * and loadGlyph, so measured widths match drawn text.
 */
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string>

// Shared by every open font: the FreeType library, the fontconfig configuration, and the count of
// open fonts that decides when releaseFontRasteriser runs.
FontRasteriserState fontRasteriser;

// Per-face state filled in by openFont. cellHeight and ascent are in pixels, and embolden and
// oblique are set only when a style was asked for that the face itself lacks.
struct Font {
    FT_Face face = nullptr;
    std::string file;
    int cellHeight = 0;
    int ascent = 0;
    bool symbolEncoding = false;  // the face maps bytes at U+F000 + byte (symbol fonts)
    bool embolden = false;
    bool oblique = false;
};

namespace {

// Code page 1252 at 0x80-0x9F; the unassigned codes keep their own value.
constexpr uint16_t kCodePage1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool startRasteriser() {
    // Each part is made only if it is absent. A failed FreeType start leaves library null, so the
    // next call tries again.
    if (!fontRasteriser.library && FT_Init_FreeType(&fontRasteriser.library) != 0) {
        fontRasteriser.library = nullptr;
        return false;
    }
    // If the configuration fails to load, the library stays made; openFont then releases it when
    // no font is open.
    if (!fontRasteriser.config) fontRasteriser.config = FcInitLoadConfigAndFonts();
    return fontRasteriser.config != nullptr;
}

struct FontChoice {
    std::string file;
    int index = 0;
};

// Builds a query for the family at bold or regular weight and italic or roman slant, scalable
// only. It applies the configuration's substitutions and then the defaults before matching, and
// copies the best match's file and face index. Returns false when nothing matches or the match has
// no file.
bool chooseFont(const char* faceName, bool bold, bool italic, FontChoice& choice) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fontRasteriser.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontRasteriser.config, pattern, &result);
    // The query is not needed once matched. The match owns the file string, so that string is
    // copied before the match is destroyed.
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        choice.file = reinterpret_cast<const char*>(file);
        // FC_INDEX picks a face within a font collection; when it is absent, the index stays 0.
        FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
    }
    FcPatternDestroy(match);
    return found;
}

// Sizes the face so that its ascent plus descent is the cell height. TrueType fonts give the
// Windows ascent and descent (which a line's cell spans on the platform the shows were made for);
// others their hhea values.
void setCellHeight(Font& font, int cellHeight) {
    FT_Face face = font.face;
    double ascent = face->ascender;
    double descent = -face->descender;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    // Faces that give no usable metrics split the em 80/20 between ascent and descent.
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
    // Converts font units to pixels. With 1000 units per em, ascent 800, descent 200 and a
    // 16-pixel cell, this gives 0.016 pixels per unit, an em of 16 pixels (1024 in 26.6) and an
    // ascent of 12.8, which rounds to 13.
    double pixelsPerUnit = cellHeight / (ascent + descent);
    if (FT_IS_SCALABLE(face)) {
        FT_F26Dot6 em = static_cast<FT_F26Dot6>(std::lround(face->units_per_EM * pixelsPerUnit * 64.0));
        // At 72 dpi a 26.6 point size equals the pixel size. The minimum of 1 keeps very small
        // cells from asking for size zero.
        FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(em, 1), 72, 72);
    } else {
        // Bitmap-only faces are asked for the cell height as their pixel size; the ascent below
        // still comes from the metrics.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cellHeight));
    }
    font.cellHeight = cellHeight;
    font.ascent = static_cast<int>(std::lround(ascent * pixelsPerUnit));
}

FT_UInt glyphIndex(const Font& font, uint8_t byte) {
    if (font.symbolEncoding) {
        // Symbol-encoded faces put byte b at U+F000 + b. The plain byte is tried when that lookup
        // finds no glyph.
        FT_UInt g = FT_Get_Char_Index(font.face, 0xF000u + byte);
        return g ? g : FT_Get_Char_Index(font.face, byte);
    }
    // Only 0x80-0x9F go through the table; every other byte is looked up as its own value.
    FT_ULong code = byte >= 0x80 && byte < 0xA0 ? kCodePage1252High[byte - 0x80] : byte;
    return FT_Get_Char_Index(font.face, code);
}

// Loads one glyph with the synthesised styles applied; returns its advance in whole pixels, or -1
// if the face cannot load it.
int loadGlyph(const Font& font, uint8_t byte) {
    // Loads outlines only, never embedded bitmaps, so the emboldening and slant below have an
    // outline to act on.
    if (FT_Load_Glyph(font.face, glyphIndex(font, byte), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return -1;
    FT_GlyphSlot slot = font.face->glyph;
    if (font.embolden) FT_GlyphSlot_Embolden(slot);
    if (font.oblique) FT_GlyphSlot_Oblique(slot);
    // Rounds the 26.6 advance to the nearest pixel: an advance of 600 (9.375 pixels) gives (600 +
    // 32) >> 6 = 9.
    return static_cast<int>((slot->advance.x + 32) >> 6);
}

// Lays a glyph's coverage over the bitmap, clipped to the bitmap's bounds, with (left, top) as the
// glyph's top-left in bitmap pixels.
void blitCoverage(const FT_Bitmap& glyph, int left, int top, CoverageBitmap& bitmap) {
    int x0 = std::max(left, 0);
    int x1 = std::min(left + static_cast<int>(glyph.width), bitmap.width);
    int y0 = std::max(top, 0);
    int y1 = std::min(top + static_cast<int>(glyph.rows), bitmap.height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.buffer + static_cast<ptrdiff_t>(y - top) * glyph.pitch;
        uint8_t* dst = bitmap.pixels + static_cast<size_t>(y) * bitmap.width;
        for (int x = x0; x < x1; ++x) {
            int a = src[x - left];
            int d = dst[x];
            // Coverage only grows. For d = 128 under a = 128 the result is 128 + (127 * 128 + 127)
            // / 255 = 192, and a = 255 always gives 255.
            dst[x] = static_cast<uint8_t>(d + ((255 - d) * a + 127) / 255);
        }
    }
}

}  // namespace

void releaseFontRasteriser() {
    if (fontRasteriser.library) FT_Done_FreeType(fontRasteriser.library);
    if (fontRasteriser.config) FcConfigDestroy(fontRasteriser.config);
    // Resetting to the defaults lets the next startRasteriser build both parts afresh.
    fontRasteriser = FontRasteriserState{};
}

Font* openFont(const char* faceName, int cellHeight, int weight, bool italic) {
    // Weights of 600 and above ask for bold; anything lower asks for regular.
    bool bold = weight >= 600;
    FontChoice choice;
    Font* font = nullptr;
    if (startRasteriser() && chooseFont(faceName, bold, italic, choice)) {
        font = new Font;
        if (FT_New_Face(fontRasteriser.library, choice.file.c_str(), choice.index, &font->face) != 0) {
            delete font;
            font = nullptr;
        }
    }
    if (!font) {
        // A failed open releases the shared state only when no other font still uses it.
        if (fontRasteriser.openFonts == 0) releaseFontRasteriser();
        return nullptr;
    }
    ++fontRasteriser.openFonts;
    font->file = choice.file;
    // A Unicode map is preferred. A face with only a Microsoft symbol map is read by byte through
    // U+F000.
    if (FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) != 0 &&
        FT_Select_Charmap(font->face, FT_ENCODING_MS_SYMBOL) == 0)
        font->symbolEncoding = true;
    // The face's own style, not the match's: fontconfig reports a synthesised style as the one asked for.
    font->embolden = bold && !(font->face->style_flags & FT_STYLE_FLAG_BOLD);
    font->oblique = italic && !(font->face->style_flags & FT_STYLE_FLAG_ITALIC);
    // Cell heights below 1 are raised to 1 before sizing.
    setCellHeight(*font, std::max(cellHeight, 1));
    return font;
}

void closeFont(Font* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
    // The last font to close releases the library and configuration. Closing null changes nothing.
    if (--fontRasteriser.openFonts == 0) releaseFontRasteriser();
}

const char* fontFile(const Font* font) { return font->file.c_str(); }
bool fontBoldSynthesised(const Font* font) { return font->embolden; }
bool fontItalicSynthesised(const Font* font) { return font->oblique; }
int fontAscent(const Font* font) { return font->ascent; }

void drawFontText(const Font* font, const char* text, size_t count, int x, int y, CoverageBitmap& bitmap) {
    int penX = x;
    // The reference point is the cell's top-left, so the baseline sits one ascent below it.
    int baseline = y + font->ascent;
    for (size_t i = 0; i < count; ++i) {
        int advance = loadGlyph(*font, static_cast<uint8_t>(text[i]));
        // A glyph that fails to load is skipped without moving the pen; one that loads but fails
        // to render still advances it.
        if (advance < 0) continue;
        FT_GlyphSlot slot = font->face->glyph;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
            blitCoverage(slot->bitmap, penX + slot->bitmap_left, baseline - slot->bitmap_top, bitmap);
        penX += advance;
    }
}

int fontTextWidth(const Font* font, const char* text, size_t count) {
    int width = 0;
    // Uses the same advances as drawFontText, and counts a glyph that fails to load as 0.
    for (size_t i = 0; i < count; ++i) width += std::max(loadGlyph(*font, static_cast<uint8_t>(text[i])), 0);
    return width;
}
