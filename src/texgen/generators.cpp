// Generators that need no random numbers: glow, sine plasma, corner gradient, and the two shapes
// drawn over the current image, rectangle and ring.
#include <cmath>

#include "texgen/operators.h"

namespace {

uint32_t glowPixel(int dx, int dy, float c, int r) {
    double d = squareRootOf(dx * dx + dy * dy);
    double v = 255.0 - d * c * 255.0 / r;
    int g = v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
    return grayPixel(g);
}

// One row of the glow, dy rows from the centre. A pixel depends on |x - r| only, so the left half
// mirrors the right one; the column left of every mirror (x = 0 when w is 2r) is worked out.
void glowRow(uint32_t* row, int w, int r, int dy, float c) {
    for (int x = r; x < w; ++x) row[x] = glowPixel(x - r, dy, c, r);
    for (int x = 0; x < r; ++x) row[x] = 2 * r - x < w ? row[2 * r - x] : glowPixel(x - r, dy, c, r);
}

}  // namespace

void opGlow(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int r = w / 2;
    float c = 255.0f / static_cast<float>(op.params[0]);
    // Rows r and below are worked out; a row above the centre is a copy of its mirror row 2r - y
    // where the image has one. About a quarter of the pixels are computed.
    if (r < h) {
        forRowBands(h - r, w, [&](int a0, int a1) {
            for (int a = a0; a < a1; ++a) glowRow(scratch + (r + a) * w, w, r, a, c);
        });
    }
    for (int y = 0; y < r && y < h; ++y) {
        const int mirror = 2 * r - y;
        if (mirror < h)
            copyPixels(scratch + y * w, scratch + mirror * w, w);
        else
            glowRow(scratch + y * w, w, r, y - r, c);
    }
}

void opSinePlasma(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    constexpr float kTurn = 6.283f;  // deliberately not 2 pi
    int w = ws.width, h = ws.height;
    // The sum separates into a sine per column and one per row; the arguments are single
    // precision, the sines double (sineOf widens the float angle).
    double columnSine[kTextureCapacity];
    double rowSine[kTextureCapacity];
    for (int x = 0; x < w; ++x)
        columnSine[x] = sineOf(kTurn * static_cast<float>(op.params[0]) * static_cast<float>(x) / static_cast<float>(w));
    for (int y = 0; y < h; ++y)
        rowSine[y] = sineOf(kTurn * static_cast<float>(op.params[1]) * static_cast<float>(y) / static_cast<float>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            scratch[y * w + x] = grayPixel(static_cast<int>((rowSine[y] + columnSine[x]) * 63.5 + 127));
}

void opCornerGradient(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    const uint8_t* p = op.params;
    auto colour = [p](int i) {
        return static_cast<uint32_t>(p[i]) | (static_cast<uint32_t>(p[i + 1]) << 8) |
               (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
    };
    uint32_t topLeft = colour(0), topRight = colour(4), bottomLeft = colour(8), bottomRight = colour(12);
    int w = ws.width, h = ws.height;
    // Each column's top and bottom colour once, then the rows in memory order.
    uint32_t top[kTextureCapacity], bottom[kTextureCapacity];
    for (int x = 0; x < w; ++x) {
        int tx = (x * 256) / w;
        top[x] = lerpPixel(topLeft, topRight, tx);
        bottom[x] = lerpPixel(bottomLeft, bottomRight, tx);
    }
    for (int y = 0; y < h; ++y) {
        const int ty = (y * 256) / h;
        uint32_t* row = scratch + y * w;
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time, as 16-bit lanes: the arithmetic of lerpPixel.
        const __m128i zero = _mm_setzero_si128(), t = _mm_set1_epi16(static_cast<int16_t>(ty));
        for (; x + 4 <= w; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x));
            const __m128i low = lerpLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), t);
            const __m128i high = lerpLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), t);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < w; ++x) row[x] = lerpPixel(top[x], bottom[x], ty);
    }
}

void opRectangle(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int x0 = (op.params[0] * w) >> 8, y0 = (op.params[1] * h) >> 8;
    int rw = (op.params[2] * w) >> 8, rh = (op.params[3] * h) >> 8;
    for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) scratch[((y0 + j) & (h - 1)) * w + ((x0 + i) & (w - 1))] = 0xFFFFFFFFu;
}

namespace {

uint32_t ringPixel(double d, float inner, float outer, float edge) {
    if (inner < d && d < outer) return 0xFFFFFFFFu;
    if (std::fabs(d - inner) < edge) return grayPixel(static_cast<int>(255 - std::fabs(d - inner) * 255 / edge));
    if (std::fabs(d - outer) < edge) return grayPixel(static_cast<int>(255 - std::fabs(d - outer) * 255 / edge));
    return 0;
}

}  // namespace

void opRing(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    const uint8_t* p = op.params;
    float inner = static_cast<float>((w * p[0]) >> 8);
    float outer = static_cast<float>((w * (p[0] + p[1])) >> 8);
    float edge = static_cast<float>(w) / 256.0f;
    int shiftX = ((p[2] - 128) * w) >> 8;
    int shiftY = ((p[3] - 128) * h) >> 8;
    const double centre = w * 0.5;  // vertically too: the ring is centred for square images only
    const int half = w / 2;
    // Row y of the ring before the shift. When w is even a pixel depends on |x - w / 2| only, so
    // the left half mirrors the right one.
    auto ringLine = [&](int y, uint32_t* line) {
        const double dy = y - centre;
        const bool mirrored = w % 2 == 0;
        for (int x = mirrored ? half : 0; x < w; ++x) {
            const double dx = x - centre;
            line[x] = ringPixel(squareRootOf(dx * dx + dy * dy), inner, outer, edge);
        }
        if (!mirrored) return;
        line[0] = ringPixel(squareRootOf(centre * centre + dy * dy), inner, outer, edge);
        for (int x = 1; x < half; ++x) line[x] = line[w - x];
    };
    // Stores row y's line where the shifts put it: pixel x goes to column (x + shiftX) mod w.
    const int turn = shiftX & (w - 1);
    auto storeLine = [&](int y, const uint32_t* line) {
        uint32_t* row = scratch + ((y + shiftY) & (h - 1)) * w;
        copyPixels(row + turn, line, w - turn);
        copyPixels(row, line + (w - turn), turn);
    };
    // Rows from the centre down are worked out; a row above it is the same line as its mirror
    // row w - y when the image has that row.
    if (half < h) {
        forRowBands(h - half, w, [&](int a0, int a1) {
            uint32_t line[kTextureCapacity];
            for (int y = half + a0; y < half + a1; ++y) {
                ringLine(y, line);
                storeLine(y, line);
            }
        });
    }
    for (int y = 0; y < half && y < h; ++y) {
        const int mirror = w - y;
        if (w % 2 == 0 && mirror < h) {
            copyPixels(scratch + ((y + shiftY) & (h - 1)) * w, scratch + ((mirror + shiftY) & (h - 1)) * w, w);
        } else {
            uint32_t line[kTextureCapacity];
            ringLine(y, line);
            storeLine(y, line);
        }
    }
}
