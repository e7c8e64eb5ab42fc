#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <strings.h>

namespace {

// The FreeType library and fontconfig's configuration, made when a font is opened and released
// when the last open font closes (fontconfig keeps memory that only releasing its configuration
// frees).
struct FontRasteriserState {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    int openFonts = 0;
};

FontRasteriserState fontRasteriser;

}  // namespace

struct Font {
    FT_Face face = nullptr;
    std::string file;
    int cellHeight = 0;
    int ascent = 0;
    bool symbolEncoding = false;  // the face maps bytes at U+F000 + byte (symbol fonts)
    const uint32_t* byteCharacters = nullptr;  // a symbol face's table from 0x20; null: code page 1252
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

// The symbol faces' byte codes 0x20-0xFF as Unicode characters; 0 where the code has no character.

// The Symbol face: the Adobe Symbol encoding. Its private-use codes (the radical, arrow, bracket,
// brace and integral extenders, the serif and sans register, copyright and trademark signs) map to
// the standard characters encoded for them since (U+203E, U+239B-U+23AF, U+23D0, U+00AE, U+00A9,
// U+2122); Delta, Omega and mu are the Greek letters, not the increment, ohm and micro signs.
constexpr uint32_t kSymbolCharacters[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// The Wingdings face, after the character mappings published with the pictographs Unicode added
// for it (hands, office objects, ornaments, clock faces, arrows). 0xFF (a vendor logo) has none.
constexpr uint32_t kWingdingsCharacters[224] = {
    // 0x20
    0x0020,  0x1F589, 0x2702,  0x2701,  0x1F453, 0x1F56D, 0x1F56E, 0x1F56F,
    0x1F57F, 0x2706,  0x1F582, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,
    0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B,  0x1F5AE,
    0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707,  0x270D,
    // 0x40
    0x1F58E, 0x270C,  0x1F44C, 0x1F44D, 0x1F44E, 0x261C,  0x261E,  0x261D,
    0x261F,  0x1F590, 0x263A,  0x1F610, 0x2639,  0x1F4A3, 0x2620,  0x1F3F3,
    0x1F3F1, 0x2708,  0x263C,  0x1F4A7, 0x2744,  0x1F546, 0x271E,  0x1F548,
    0x2720,  0x2721,  0x262A,  0x262F,  0x0950,  0x2638,  0x2648,  0x2649,
    // 0x60
    0x264A,  0x264B,  0x264C,  0x264D,  0x264E,  0x264F,  0x2650,  0x2651,
    0x2652,  0x2653,  0x1F670, 0x1F675, 0x25CF,  0x1F53E, 0x25A0,  0x25A1,
    0x1F790, 0x2751,  0x2752,  0x2B27,  0x29EB,  0x25C6,  0x2756,  0x2B25,
    0x2327,  0x2BB9,  0x2318,  0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677, 0,
    // 0x80
    0x24EA,  0x2460,  0x2461,  0x2462,  0x2463,  0x2464,  0x2465,  0x2466,
    0x2467,  0x2468,  0x2469,  0x24FF,  0x2776,  0x2777,  0x2778,  0x2779,
    0x277A,  0x277B,  0x277C,  0x277D,  0x277E,  0x277F,  0x1F662, 0x1F660,
    0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7,  0x2022,
    // 0xA0
    0x25AA,  0x26AA,  0x1F786, 0x1F788, 0x25C9,  0x25CE,  0x1F53F, 0x25AA,
    0x25FB,  0x1F7C2, 0x2726,  0x2605,  0x2736,  0x2734,  0x2739,  0x2735,
    0x2BD0,  0x2316,  0x27E1,  0x2311,  0x2BD1,  0x272A,  0x2730,  0x1F550,
    0x1F551, 0x1F552, 0x1F553, 0x1F554, 0x1F555, 0x1F556, 0x1F557, 0x1F558,
    // 0xC0
    0x1F559, 0x1F55A, 0x1F55B, 0x2BB0,  0x2BB1,  0x2BB2,  0x2BB3,  0x2BB4,
    0x2BB5,  0x2BB6,  0x2BB7,  0x1F66A, 0x1F66B, 0x1F655, 0x1F654, 0x1F657,
    0x1F656, 0x1F650, 0x1F651, 0x1F652, 0x1F653, 0x232B,  0x2326,  0x2B98,
    0x2B9A,  0x2B99,  0x2B9B,  0x2B88,  0x2B8A,  0x2B89,  0x2B8B,  0x1F868,
    // 0xE0
    0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878,
    0x1F87A, 0x1F879, 0x1F87B, 0x1F87C, 0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,
    0x21E8,  0x21E7,  0x21E9,  0x2B04,  0x21F3,  0x2B00,  0x2B01,  0x2B03,
    0x2B02,  0x1F8AC, 0x1F8AD, 0x1F5F6, 0x2714,  0x1F5F7, 0x1F5F9, 0,
};

// The Webdings face, after the same published mappings (web and media pictograms, buildings,
// transport, weather, animals).
constexpr uint32_t kWebdingsCharacters[224] = {
    // 0x20
    0x0020,  0x1F577, 0x1F578, 0x1F572, 0x1F576, 0x1F3C6, 0x1F396, 0x1F587,
    0x1F5E8, 0x1F5E9, 0x1F5F0, 0x1F5F1, 0x1F336, 0x1F397, 0x1F67E, 0x1F67C,
    0x1F5D5, 0x1F5D6, 0x1F5D7, 0x23F4,  0x23F5,  0x23F6,  0x23F7,  0x23EA,
    0x23E9,  0x23EE,  0x23ED,  0x23F8,  0x23F9,  0x23FA,  0x1F5DA, 0x1F5F3,
    // 0x40
    0x1F6E0, 0x1F3D7, 0x1F3D8, 0x1F3D9, 0x1F3DA, 0x1F3DC, 0x1F3ED, 0x1F3DB,
    0x1F3E0, 0x1F3D6, 0x1F3DD, 0x1F6E3, 0x1F50D, 0x1F3D4, 0x1F441, 0x1F442,
    0x1F3DE, 0x1F3D5, 0x1F6E4, 0x1F3DF, 0x1F6F3, 0x1F56C, 0x1F56B, 0x1F568,
    0x1F508, 0x1F394, 0x1F395, 0x1F5EC, 0x1F67D, 0x1F5ED, 0x1F5EA, 0x1F5EB,
    // 0x60
    0x2B94,  0x2714,  0x1F6B2, 0x2B1C,  0x1F6E1, 0x1F4E6, 0x1F6F1, 0x2B1B,
    0x1F691, 0x1F6C8, 0x1F6E9, 0x1F6F0, 0x1F7C8, 0x1F574, 0x26AB,  0x1F6E5,
    0x1F694, 0x1F5D8, 0x1F5D9, 0x2753,  0x1F6F2, 0x1F687, 0x1F68D, 0x26F3,
    0x1F6C7, 0x2296,  0x1F6AD, 0x1F5EE, 0x007C,  0x1F5EF, 0x1F5F2, 0,
    // 0x80
    0x1F6B9, 0x1F6BA, 0x1F6C9, 0x1F6CA, 0x1F6BC, 0x1F47D, 0x1F3CB, 0x26F7,
    0x1F3C2, 0x1F3CC, 0x1F3CA, 0x1F3C4, 0x1F3CD, 0x1F3CE, 0x1F698, 0x1F5E0,
    0x1F6E2, 0x1F4B0, 0x1F3F7, 0x1F4B3, 0x1F46A, 0x1F5E1, 0x1F5E2, 0x1F5E3,
    0x272F,  0x1F584, 0x1F585, 0x1F583, 0x1F586, 0x1F5B9, 0x1F5BA, 0x1F5BB,
    // 0xA0
    0x1F575, 0x1F570, 0x1F5BD, 0x1F5BE, 0x1F4CB, 0x1F5D2, 0x1F5D3, 0x1F4D6,
    0x1F4DA, 0x1F5DE, 0x1F5DF, 0x1F5C3, 0x1F5C2, 0x1F5BC, 0x1F3AD, 0x1F39C,
    0x1F398, 0x1F399, 0x1F3A7, 0x1F4BF, 0x1F39E, 0x1F4F7, 0x1F39F, 0x1F3AC,
    0x1F4FD, 0x1F4F9, 0x1F4FE, 0x1F4FB, 0x1F39A, 0x1F39B, 0x1F4FA, 0x1F4BB,
    // 0xC0
    0x1F5A5, 0x1F5A6, 0x1F5A7, 0x1F579, 0x1F3AE, 0x1F57B, 0x1F57C, 0x1F4DF,
    0x1F581, 0x1F580, 0x1F5A8, 0x1F5A9, 0x1F5BF, 0x1F5AA, 0x1F5DC, 0x1F512,
    0x1F513, 0x1F5DD, 0x1F4E5, 0x1F4E4, 0x1F573, 0x1F323, 0x1F324, 0x1F325,
    0x1F326, 0x2601,  0x1F328, 0x1F327, 0x1F329, 0x1F32A, 0x1F32C, 0x1F32B,
    // 0xE0
    0x1F31C, 0x1F321, 0x1F6CB, 0x1F6CF, 0x1F37D, 0x1F378, 0x1F6CE, 0x1F6CD,
    0x24C5,  0x267F,  0x1F6C6, 0x1F588, 0x1F393, 0x1F5E4, 0x1F5E5, 0x1F5E6,
    0x1F5E7, 0x1F6EA, 0x1F43F, 0x1F426, 0x1F41F, 0x1F415, 0x1F408, 0x1F66C,
    0x1F66E, 0x1F66D, 0x1F66F, 0x1F5FA, 0x1F30D, 0x1F30F, 0x1F30E, 0x1F54A,
};

// The faces whose byte codes stand for symbols rather than letters. Without a font of that name
// installed, they are drawn from one that has the characters of their tables (all but Wingdings'
// 0x5C, Om).
struct SymbolFace {
    const char* name;
    const uint32_t* characters;
};
constexpr SymbolFace kSymbolFaces[] = {
    {"Symbol", kSymbolCharacters},
    {"Wingdings", kWingdingsCharacters},
    {"Webdings", kWebdingsCharacters},
};
constexpr const char* kSymbolSubstitute = "Symbola";

const SymbolFace* findSymbolFace(const char* faceName) {
    for (const SymbolFace& face : kSymbolFaces)
        if (strcasecmp(face.name, faceName) == 0) return &face;
    return nullptr;
}

bool startRasteriser() {
    if (!fontRasteriser.library && FT_Init_FreeType(&fontRasteriser.library) != 0) {
        fontRasteriser.library = nullptr;
        return false;
    }
    if (!fontRasteriser.config) fontRasteriser.config = FcInitLoadConfigAndFonts();
    return fontRasteriser.config != nullptr;
}

struct FontChoice {
    std::string file;
    int index = 0;
};

// Whether fontconfig's substitutes for a face (the family list after its configuration ran) fall
// back to a decorative generic, fantasy or cursive, before a plain one. It does so for display faces
// such as Impact; on a plain system those generics are a dingbat font (stars where the letters
// should be) or a chancery italic.
bool fallsBackToDecorative(FcPattern* substituted) {
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(substituted, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        const std::string name = reinterpret_cast<const char*>(family);
        if (name == "sans-serif" || name == "serif" || name == "monospace") return false;
        if (name == "fantasy" || name == "cursive") return true;
    }
    return false;
}

FcPattern* fontPattern(const char* faceName, const char* substitute, bool bold, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    if (substitute) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(substitute));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fontRasteriser.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The installed font for the face, or else for `substitute` (when not null), or else fontconfig's
// default substitute; the sans face where that would be a decorative one (an installed font of the
// face's own name still comes first).
bool chooseFont(const char* faceName, const char* substitute, bool bold, bool italic, FontChoice& choice) {
    FcPattern* pattern = fontPattern(faceName, substitute, bold, italic);
    if (!substitute && fallsBackToDecorative(pattern)) {
        FcPatternDestroy(pattern);
        pattern = fontPattern(faceName, "sans-serif", bold, italic);
    }
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontRasteriser.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    // A symbol face's bytes mean its own table's characters: a font of another name that the
    // configuration stands in for it (URW's Standard Symbols PS for Symbol) is not drawn from, the
    // substitute is.
    FcChar8* family = nullptr;
    if (substitute && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(faceName)) != 0) {
        FcPatternDestroy(match);
        return chooseFont(substitute, nullptr, bold, italic, choice);
    }
    FcChar8* file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        choice.file = reinterpret_cast<const char*>(file);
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
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
    double pixelsPerUnit = cellHeight / (ascent + descent);
    if (FT_IS_SCALABLE(face)) {
        FT_F26Dot6 em = static_cast<FT_F26Dot6>(std::lround(face->units_per_EM * pixelsPerUnit * 64.0));
        FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(em, 1), 72, 72);
    } else {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cellHeight));
    }
    font.cellHeight = cellHeight;
    font.ascent = static_cast<int>(std::lround(ascent * pixelsPerUnit));
}

uint32_t byteCharacter(const Font& font, uint8_t byte) {
    if (font.symbolEncoding) return 0xF000u + byte;
    if (font.byteCharacters && byte >= 0x20) return font.byteCharacters[byte - 0x20];
    return byte >= 0x80 && byte < 0xA0 ? kCodePage1252High[byte - 0x80] : byte;
}

// The glyph for a byte; 0 (the face's missing-character glyph) when it has none.
FT_UInt glyphIndex(const Font& font, uint8_t byte) {
    if (font.symbolEncoding) {
        FT_UInt g = FT_Get_Char_Index(font.face, 0xF000u + byte);
        return g ? g : FT_Get_Char_Index(font.face, byte);
    }
    uint32_t character = byteCharacter(font, byte);
    return character ? FT_Get_Char_Index(font.face, character) : 0;
}

// Loads one glyph with the synthesised styles applied; returns its advance in whole pixels, or -1
// if the face cannot load it.
int loadGlyph(const Font& font, FT_UInt glyph) {
    if (FT_Load_Glyph(font.face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return -1;
    FT_GlyphSlot slot = font.face->glyph;
    if (font.embolden) FT_GlyphSlot_Embolden(slot);
    if (font.oblique) FT_GlyphSlot_Oblique(slot);
    return static_cast<int>((slot->advance.x + 32) >> 6);
}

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
            dst[x] = static_cast<uint8_t>(d + ((255 - d) * a + 127) / 255);
        }
    }
}

// Draws the glyphs `glyphAt(i)` for i in [0, count) from the reference point (x, y).
template <typename GlyphAt>
void drawGlyphs(const Font& font, size_t count, GlyphAt glyphAt, int x, int y, CoverageBitmap& bitmap) {
    int penX = x;
    int baseline = y + font.ascent;
    for (size_t i = 0; i < count; ++i) {
        int advance = loadGlyph(font, glyphAt(i));
        if (advance < 0) continue;
        FT_GlyphSlot slot = font.face->glyph;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
            blitCoverage(slot->bitmap, penX + slot->bitmap_left, baseline - slot->bitmap_top, bitmap);
        penX += advance;
    }
}

}  // namespace

void releaseFontRasteriser() {
    if (fontRasteriser.library) FT_Done_FreeType(fontRasteriser.library);
    if (fontRasteriser.config) FcConfigDestroy(fontRasteriser.config);
    fontRasteriser = FontRasteriserState{};
}

Font* openFont(const char* faceName, int cellHeight, int weight, bool italic) {
    bool bold = weight >= 600;
    const SymbolFace* symbolFace = findSymbolFace(faceName);
    FontChoice choice;
    Font* font = nullptr;
    if (startRasteriser() &&
        chooseFont(faceName, symbolFace ? kSymbolSubstitute : nullptr, bold, italic, choice)) {
        font = new Font;
        if (FT_New_Face(fontRasteriser.library, choice.file.c_str(), choice.index, &font->face) != 0) {
            delete font;
            font = nullptr;
        }
    }
    if (!font) {
        if (fontRasteriser.openFonts == 0) releaseFontRasteriser();
        return nullptr;
    }
    ++fontRasteriser.openFonts;
    font->file = choice.file;
    if (FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) != 0 &&
        FT_Select_Charmap(font->face, FT_ENCODING_MS_SYMBOL) == 0)
        font->symbolEncoding = true;
    if (symbolFace) font->byteCharacters = symbolFace->characters;
    // The face's own style, not the match's: fontconfig reports a synthesised style as the one asked for.
    font->embolden = bold && !(font->face->style_flags & FT_STYLE_FLAG_BOLD);
    font->oblique = italic && !(font->face->style_flags & FT_STYLE_FLAG_ITALIC);
    setCellHeight(*font, cellHeight == 0 ? kFontDefaultCellHeight : std::max(cellHeight, 1));
    return font;
}

void closeFont(Font* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
    if (--fontRasteriser.openFonts == 0) releaseFontRasteriser();
}

const char* fontFile(const Font* font) { return font->file.c_str(); }
bool fontBoldSynthesised(const Font* font) { return font->embolden; }
bool fontItalicSynthesised(const Font* font) { return font->oblique; }
int fontAscent(const Font* font) { return font->ascent; }
uint32_t fontByteCharacter(const Font* font, uint8_t byte) { return byteCharacter(*font, byte); }
bool fontHasGlyph(const Font* font, uint8_t byte) { return glyphIndex(*font, byte) != 0; }

void drawFontText(const Font* font, const char* text, size_t count, int x, int y, CoverageBitmap& bitmap) {
    auto glyphAt = [&](size_t i) { return glyphIndex(*font, static_cast<uint8_t>(text[i])); };
    drawGlyphs(*font, count, glyphAt, x, y, bitmap);
}

void drawFontCharacters(const Font* font, const uint32_t* characters, size_t count, int x, int y,
                        CoverageBitmap& bitmap) {
    auto glyphAt = [&](size_t i) { return FT_Get_Char_Index(font->face, characters[i]); };
    drawGlyphs(*font, count, glyphAt, x, y, bitmap);
}

int fontTextWidth(const Font* font, const char* text, size_t count) {
    int width = 0;
    for (size_t i = 0; i < count; ++i)
        width += std::max(loadGlyph(*font, glyphIndex(*font, static_cast<uint8_t>(text[i]))), 0);
    return width;
}
