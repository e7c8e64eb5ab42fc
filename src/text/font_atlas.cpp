/*
 * Builds a one-row atlas of all 256 byte codes from a system font, uploads it as an OpenGL texture
 * and draws centred lines of text from it as textured quads. buildFontAtlas records each glyph's
 * left edge as a fraction of 8192 in glyphPositions, plus one closing entry. drawGlyph and
 * glyphAdvance derive widths from the difference of neighbouring entries, at 150 units per unit of
 * strip times the size. uploadFontAtlas must run after buildFontAtlas and before any drawing;
 * releaseFontAtlas deletes the texture.
 */
#include "text/font_atlas.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/log.h"

namespace {

constexpr int kSlotPadding = 10;            // texels between a glyph's measured width and the next slot
constexpr float kSlotTrim = 0.00048828125f;  // 4 / 8192: the last four texels of a slot are not drawn
constexpr double kAdvanceTrim = 0.001;      // of the strip: the advance is this much shorter than the quad
constexpr int kLineCapacity = 500;          // bytes of the line buffer, its terminator included

}  // namespace

void buildFontAtlas(const char* faceName, int height, int style, FontAtlas& atlas) {
    // Bit 0 of style selects weight 700 over 400 and bit 1 selects italic, so style 3 is bold
    // italic.
    Font* font = openFont(faceName, height, (style & 1) ? 700 : 400, (style & 2) != 0);
    if (!font) fatalError("no font could be loaded for \"%s\"; install fonts-dejavu (scripts/setup.sh)", faceName);

    std::vector<uint8_t> coverage(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasHeight);
    CoverageBitmap strip{coverage.data(), kFontAtlasWidth, kFontAtlasHeight};
    int x = 0;
    for (int c = 0; c < 256; ++c) {
        const char one = static_cast<char>(c);
        drawFontText(font, &one, 1, x, 0, strip);
        // Each slot is the measured width plus ten texels: a glyph 20 wide at x = 0 gets positions
        // 0 and 30/8192. Entry 256 closes the last slot, so character 255 has a right edge.
        atlas.glyphPositions[c] = static_cast<float>(x) / 8192.0f;
        x += fontTextWidth(font, &one, 1) + kSlotPadding;
    }
    atlas.glyphPositions[256] = static_cast<float>(x) / 8192.0f;
    closeFont(font);

    // Bottom row first; the coverage becomes alpha over black.
    atlas.pixels.assign(coverage.size(), 0);
    // Row 0 of the pixels is the coverage's bottom row, since GL textures start at the bottom. The
    // coverage goes into the high byte, which is alpha for GL_RGBA bytes, with red, green and blue
    // left at zero.
    for (int row = 0; row < kFontAtlasHeight; ++row) {
        const uint8_t* src = coverage.data() + static_cast<size_t>(kFontAtlasHeight - 1 - row) * kFontAtlasWidth;
        uint32_t* dst = atlas.pixels.data() + static_cast<size_t>(row) * kFontAtlasWidth;
        for (int i = 0; i < kFontAtlasWidth; ++i) dst[i] = static_cast<uint32_t>(src[i]) << 24;
    }
}

// Leaves the new texture bound and GL_TEXTURE_2D enabled.
void uploadFontAtlas(FontAtlas& atlas) {
    glEnable(GL_TEXTURE_2D);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kFontAtlasWidth, kFontAtlasHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                      atlas.pixels.data());
    atlas.texture = name;
}

// A texture name of 0 is skipped and the name is then cleared, so a second call does nothing.
void releaseFontAtlas(FontAtlas& atlas) {
    if (atlas.texture) {
        GLuint name = atlas.texture;
        glDeleteTextures(1, &name);
    }
    atlas.texture = 0;
}

void drawGlyph(const FontAtlas& atlas, float x, float y, int size, int character) {
    const float p0 = atlas.glyphPositions[character];
    const float p1 = atlas.glyphPositions[character + 1];
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // A 30-texel slot is 30/8192 of the strip, so w is about 0.549 and at size 30 the quad is
    // about 16.5 units wide. The quad spans y to y - size, with the glyph's top texture row at y -
    // size.
    const float w = (p1 - p0) * 150.0f;
    const float right = x + static_cast<float>(size) * w;
    const float top = y - static_cast<float>(size);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(p0, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(p0, 1.0f);
    glVertex2f(x, top);
    // The right edge stops kSlotTrim short, leaving out the slot's last four texels.
    glTexCoord2f(p1 - kSlotTrim, 0.0f);
    glVertex2f(right, y);
    glTexCoord2f(p1 - kSlotTrim, 1.0f);
    glVertex2f(right, top);
    glEnd();
}

double glyphAdvance(const FontAtlas& atlas, int size, int character) {
    // The advance is the slot width less 0.001 of the strip (about 8 texels), times size * 150.
    // The 30-texel slot at size 30 gives about 12.0 units against its 16.5-unit quad, so
    // neighbouring quads overlap.
    return (static_cast<double>(atlas.glyphPositions[character + 1] - atlas.glyphPositions[character]) -
            kAdvanceTrim) *
           size * 150;
}

void drawText(const FontAtlas& atlas, float x, float y, int size, const char* text) {
    char line[kLineCapacity];
    // Only text followed by a newline is drawn: anything after the last newline is ignored, and a
    // line over 499 bytes is cut to 499.
    for (const char* start = text; const char* end = std::strchr(start, '\n'); start = end + 1) {
        const size_t length = std::min(static_cast<size_t>(end - start), static_cast<size_t>(kLineCapacity - 1));
        std::memcpy(line, start, length);
        line[length] = 0;

        double width = 0.0;
        // Bytes are read unsigned, so codes 128-255 index the table instead of going negative.
        for (size_t i = 0; i < length; ++i) width += glyphAdvance(atlas, size, static_cast<uint8_t>(line[i]));
        // The summed advances centre the line on x.
        float cx = static_cast<float>(x - width * 0.5);
        for (size_t i = 0; i < length; ++i) {
            const int c = static_cast<uint8_t>(line[i]);
            drawGlyph(atlas, cx, y, size, c);
            cx = static_cast<float>(cx + glyphAdvance(atlas, size, c));
        }
        // Each line moves down by 0.6 of the size, which is 18 units at size 30.
        y = static_cast<float>(y + size * 0.6);
    }
}
