// OP_TEXT: one line of text from the system's font rasteriser, white anti-aliased glyphs on black.
// p0 height in 1/256 of the size (a height of 0 is the face's default size, a 16-pixel cell), p1
// and p2 the top-left of the text's cell in 1/256 of the size, p3 bold, p4 italic, p5 the face
// (kTextFaces; the symbol faces' bytes draw their Greek letters, signs and pictograms). The
// coverage goes into all four bytes, so alpha follows the glyphs; the scratch image's previous
// content is discarded. Unlike every other operator, the text does not wrap: what falls past an
// edge is cut off.
#include <cstring>

#include "format/variant.h"
#include "platform/font.h"
#include "platform/log.h"
#include "texgen/operators.h"

namespace {

// Face names by font index. In marlin, index 3 names a fixed-pitch face instead of a symbol font.
constexpr const char* kTextFaces[kTextFontCount] = {
    "Arial", "Verdana", "Courier New", "Webdings", "Lucida Console", "Tahoma",
    "Impact", "Wingdings", "Times New Roman", "Microsoft Sans Serif", "Trebuchet MS", "Symbol",
};
constexpr const char* kMarlinTextFace3 = "Fixedsys";

const char* textFaceName(int index) {
    if (index == 3 && isMarlin()) return kMarlinTextFace3;
    return kTextFaces[index];
}

}  // namespace

void opText(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    const int size = ws.width;
    const int count = size * size;
    const uint8_t* p = op.params;
    // The coverage is drawn into the result image's bytes, then spread to the scratch pixels.
    uint8_t* coverage = reinterpret_cast<uint8_t*>(ws.resultImage);
    std::memset(coverage, 0, static_cast<size_t>(count));
    const char* text = op.text ? op.text : "";
    size_t length = std::strlen(text);
    if (length > 0) {
        const char* face = textFaceName(p[5] % kTextFontCount);
        Font* font = openFont(face, (p[0] * size) >> 8, p[3] ? 700 : 400, p[4] != 0);
        if (!font) fatalError("no font could be loaded for \"%s\"; install fonts-dejavu (scripts/setup.sh)", face);
        CoverageBitmap bitmap{coverage, size, size};
        drawFontText(font, text, length, (p[1] * size) >> 8, (p[2] * size) >> 8, bitmap);
        closeFont(font);
    }
    for (int i = 0; i < count; ++i) scratch[i] = grayPixel(coverage[i]);
}
