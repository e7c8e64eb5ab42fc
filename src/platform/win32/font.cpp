// The system font rasteriser over GDI: a face is asked for by name with CreateFont (the cell
// height as a positive height, so ascent plus descent fill it), drawn anti-aliased in white on
// black into a 32-bit DIB section of the caller's bitmap size, and the drawn coverage is laid over
// the caller's bitmap as font.h says. GDI maps the text's bytes through the font's own character
// set, so the symbol faces draw their pictograms as they were made to.
#include "platform/font.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One memory device context for every font: fonts are opened, drawn and closed one at a time
// while the show prepares.
struct FontRasteriserState {
    HDC dc = nullptr;
    int openFonts = 0;
};

FontRasteriserState fontRasteriser;

HDC rasteriserDc() {
    if (!fontRasteriser.dc) fontRasteriser.dc = CreateCompatibleDC(nullptr);
    return fontRasteriser.dc;
}

}  // namespace

struct Font {
    HFONT handle = nullptr;
    std::string faceName;  // the face GDI chose
    int ascent = 0;
    bool symbolCharset = false;
    bool emboldened = false;  // asked for bold and the face has no bold of its own
    bool slanted = false;
};

void releaseFontRasteriser() {
    if (fontRasteriser.dc) DeleteDC(fontRasteriser.dc);
    fontRasteriser = FontRasteriserState{};
}

Font* openFont(const char* faceName, int cellHeight, int weight, bool italic) {
    const int height = cellHeight == 0 ? kFontDefaultCellHeight : std::max(cellHeight, 1);
    HFONT handle = CreateFontA(height, 0, 0, 0, weight, italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               faceName ? faceName : "");
    if (!handle) return nullptr;
    HDC dc = rasteriserDc();
    auto* font = new Font;
    font->handle = handle;
    HGDIOBJ previous = SelectObject(dc, handle);
    char chosen[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, chosen);
    font->faceName = chosen;
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    font->ascent = metrics.tmAscent;
    font->symbolCharset = metrics.tmCharSet == SYMBOL_CHARSET;
    // GDI makes bold and italic from the regular face when the family lacks them; the outline
    // metrics say whether the face drawn is a real bold or italic one.
    std::vector<char> outline(GetOutlineTextMetricsA(dc, 0, nullptr));
    if (!outline.empty()) {
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(outline.data());
        if (GetOutlineTextMetricsA(dc, static_cast<UINT>(outline.size()), otm) != 0) {
            font->emboldened = weight >= FW_BOLD && (otm->otmfsSelection & (1u << 5)) == 0;
            font->slanted = italic && (otm->otmfsSelection & 1u) == 0;
        }
    }
    SelectObject(dc, previous);
    ++fontRasteriser.openFonts;
    return font;
}

void closeFont(Font* font) {
    if (!font) return;
    DeleteObject(font->handle);
    delete font;
    if (--fontRasteriser.openFonts == 0) releaseFontRasteriser();
}

const char* fontFile(const Font* font) { return font->faceName.c_str(); }
bool fontBoldSynthesised(const Font* font) { return font->emboldened; }
bool fontItalicSynthesised(const Font* font) { return font->slanted; }
int fontAscent(const Font* font) { return font->ascent; }

uint32_t fontByteCharacter(const Font* font, uint8_t byte) {
    if (font->symbolCharset) return 0xF000u + byte;
    const char text = static_cast<char>(byte);
    wchar_t character = 0;
    if (MultiByteToWideChar(1252, 0, &text, 1, &character, 1) != 1) return byte;
    return character;
}

bool fontHasGlyph(const Font* font, uint8_t byte) {
    HDC dc = rasteriserDc();
    HGDIOBJ previous = SelectObject(dc, font->handle);
    const char text = static_cast<char>(byte);
    WORD glyph = 0xFFFF;
    const DWORD found = GetGlyphIndicesA(dc, &text, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, previous);
    return found != GDI_ERROR && glyph != 0xFFFF;
}

namespace {

// Draws with `draw` (TextOutA or TextOutW on the memory DC, the font selected, white on black)
// into a DIB section of the bitmap's size, then lays its coverage over the bitmap.
template <typename Draw>
void drawCoverage(const Font* font, CoverageBitmap& bitmap, Draw draw) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return;
    HDC dc = rasteriserDc();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bitmap.width;
    info.bmiHeader.biHeight = -bitmap.height;  // top-down: row 0 at the top, as the bitmap's
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) return;
    HGDIOBJ previousBitmap = SelectObject(dc, section);
    HGDIOBJ previousFont = SelectObject(dc, font->handle);
    const size_t pixels = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
    std::fill_n(static_cast<uint32_t*>(bits), pixels, 0u);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    draw(dc);
    GdiFlush();
    const auto* drawn = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixels; ++i) {
        // White text: every channel carries the coverage (ClearType would differ per channel;
        // the green one is the middle of the three).
        const uint32_t a = (drawn[i] >> 8) & 0xFF;
        if (a == 0) continue;
        const uint32_t d = bitmap.pixels[i];
        bitmap.pixels[i] = static_cast<uint8_t>(d + (255 - d) * a / 255);
    }
    SelectObject(dc, previousFont);
    SelectObject(dc, previousBitmap);
    DeleteObject(section);
}

}  // namespace

void drawFontText(const Font* font, const char* text, size_t count, int x, int y, CoverageBitmap& bitmap) {
    drawCoverage(font, bitmap, [&](HDC dc) { TextOutA(dc, x, y, text, static_cast<int>(count)); });
}

void drawFontCharacters(const Font* font, const uint32_t* characters, size_t count, int x, int y,
                        CoverageBitmap& bitmap) {
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = characters[i];
        if (c >= 0x10000) {
            text += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += static_cast<wchar_t>(c);
        }
    }
    drawCoverage(font, bitmap, [&](HDC dc) { TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size())); });
}

int fontTextWidth(const Font* font, const char* text, size_t count) {
    HDC dc = rasteriserDc();
    HGDIOBJ previous = SelectObject(dc, font->handle);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(count), &size);
    SelectObject(dc, previous);
    return size.cx;
}
