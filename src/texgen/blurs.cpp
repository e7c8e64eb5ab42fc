// Neighbourhood filters: cross blur, directional blur, emboss and pixelate.
#include <cmath>

#include "texgen/operators.h"

namespace {

// floor((a + b + c + d) / 4) per byte of four pixels, without unpacking: the top six bits of each
// byte add up to at most 252, the low two bits to at most 12, whose quarter is carried in.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t kHigh = 0x3F3F3F3Fu, kLow = 0x03030303u;
    uint32_t high = ((a >> 2) & kHigh) + ((b >> 2) & kHigh) + ((c >> 2) & kHigh) + ((d >> 2) & kHigh);
    uint32_t low = (a & kLow) + (b & kLow) + (c & kLow) + (d & kLow);
    return high + ((low >> 2) & kLow);
}

}  // namespace

void opCrossBlur(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int f = (op.params[1] * w) >> 8;  // the same distance on both axes
    uint32_t* out = ws.resultImage;
    // The row three times over, so that the wrapped neighbours x + f and x - f are plain offsets.
    uint32_t ring[3 * kTextureCapacity];
    for (int pass = 0; pass < op.params[0]; ++pass) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = scratch + y * w;
            const uint32_t* up = scratch + ((y - f) & (h - 1)) * w;
            const uint32_t* down = scratch + ((y + f) & (h - 1)) * w;
            for (int i = 0; i < 3; ++i) copyPixels(ring + i * w, row, w);
            const uint32_t* right = ring + w + f;
            const uint32_t* left = ring + w - f;
            uint32_t* o = out + y * w;
            for (int x = 0; x < w; ++x) o[x] = average4(down[x], up[x], right[x], left[x]);
        }
        copyPixels(scratch, out, w * h);
    }
}

void opDirectionalBlur(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int n = op.params[2];
    if (n == 0) return;  // does not occur in show data; the input stays
    const uint8_t* map = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]) + op.params[1];
    // The step between samples in 1/256 pixel for each map value.
    int stepX[256], stepY[256];
    for (int m = 0; m < 256; ++m) {
        float angle = static_cast<float>(m) * 0.02453125f;  // deliberate constant, radians per step
        stepX[m] = static_cast<int>(cosineOf(angle) * w);  // double cosine and product
        stepY[m] = static_cast<int>(sineOf(angle) * h);
    }
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                int m = map[4 * (y * w + x)];
                int sx = stepX[m], sy = stepY[m];
                uint32_t sum[4] = {};
                for (int k = 0; k < n; ++k) {
                    uint32_t p = scratch[((y + ((k * sy) >> 8)) & (h - 1)) * w + ((x + ((k * sx) >> 8)) & (w - 1))];
                    sum[0] += p & 255;
                    sum[1] += (p >> 8) & 255;
                    sum[2] += (p >> 16) & 255;
                    sum[3] += p >> 24;
                }
                out[y * w + x] = (sum[0] / n) | ((sum[1] / n) << 8) | ((sum[2] / n) << 16) | ((sum[3] / n) << 24);
            }
    });
    copyPixels(scratch, out, w * h);
}

namespace {

// One byte of an embossed pixel. Each tap is (w * byte) >> 8, so the slope grows with the texture
// size: the right neighbours' taps minus the left neighbours' in the rows above, level and below,
// clamped to -127..127 and raised by 128.
inline uint8_t embossByte(const uint8_t* up, const uint8_t* level, const uint8_t* down, int right, int left, int w) {
    int g = ((up[right] * w) >> 8) - ((up[left] * w) >> 8) + ((level[right] * w) >> 8) - ((level[left] * w) >> 8) +
            ((down[right] * w) >> 8) - ((down[left] * w) >> 8);
    g = g < -127 ? -127 : g > 127 ? 127 : g;
    return static_cast<uint8_t>(g + 128);
}

// Rows y0 to y1 of the embossed image. Inside a row the neighbours' bytes lie four bytes either
// side: a plain loop over bytes that runs on packed lanes. The first and last pixels wrap around.
void embossRows(const uint32_t* scratch, uint32_t* out, int w, int h, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const auto* up = reinterpret_cast<const uint8_t*>(scratch + ((y - 1) & (h - 1)) * w);
        const auto* level = reinterpret_cast<const uint8_t*>(scratch + y * w);
        const auto* down = reinterpret_cast<const uint8_t*>(scratch + ((y + 1) & (h - 1)) * w);
        auto* row = reinterpret_cast<uint8_t*>(out + y * w);
        const int end = 4 * (w - 1);
        for (int i = 4; i < end; ++i) row[i] = embossByte(up, level, down, i + 4, i - 4, w);
        for (int k = 0; k < 4; ++k) {
            row[k] = embossByte(up, level, down, 4 + k, end + k, w);
            row[end + k] = embossByte(up, level, down, k, end - 4 + k, w);
        }
    }
}

}  // namespace

void opEmboss(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    (void)op;
    const int w = ws.width, h = ws.height;
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [=](int y0, int y1) { embossRows(scratch, out, w, h, y0, y1); });
    copyPixels(scratch, out, w * h);
}

void opPixelate(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int columns = op.params[0], rows = op.params[1];
    if (columns == 0 || rows == 0) return;  // outside the format's limits
    int bw = w / columns, bh = h / rows;
    uint32_t area = static_cast<uint32_t>(bw * bh);
    // One block more in each direction than the parameters say; a cut-off block is still divided by
    // the full block area, and blocks wholly outside do nothing.
    for (int by = 0; by <= rows; ++by)
        for (int bx = 0; bx <= columns; ++bx) {
            int x0 = bx * bw, y0 = by * bh;
            if (x0 >= w || y0 >= h) continue;
            int x1 = x0 + bw < w ? x0 + bw : w;
            int y1 = y0 + bh < h ? y0 + bh : h;
            uint32_t sum[4] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    uint32_t p = scratch[y * w + x];
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 255;
                }
            uint32_t average = 0;
            for (int k = 0; k < 4; ++k) average |= (sum[k] / area) << (8 * k);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) scratch[y * w + x] = average;
        }
}
