// Filters that fetch every pixel from a moved position: displace, twirl, sine warp, refract, shift
// and crystallize. Each builds its result in the workspace's result image and copies it into the
// scratch image at the end, so every output pixel is computed from the untouched input.
#include <climits>
#include <cmath>
#include <vector>

#include "texgen/operators.h"

namespace {

void finish(TextureWorkspace& ws, uint32_t* scratch) { copyPixels(scratch, ws.resultImage, ws.width * ws.height); }

// Truncated 24.8 fixed point of a pixel coordinate.
int32_t fixed(double v) { return static_cast<int32_t>(v * 256); }

}  // namespace

void opDisplace(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    const uint8_t* map = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]) + op.params[1];
    int ax = op.params[2], ay = op.params[5];
    uint32_t* out = ws.resultImage;
    // Offsets are (amount * m * size) / 65536, never negative; whole pixels, so no blending.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int m = map[4 * (y * w + x)];
            int sx = x + ((ax * m * w) >> 16);
            int sy = y + ((ay * m * h) >> 16);
            out[y * w + x] = scratch[(sy & (h - 1)) * w + (sx & (w - 1))];
        }
    finish(ws, scratch);
}

void opTwirl(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    float strength = static_cast<float>((op.params[0] - 127) * 16) * 0.017444445f;  // deliberate constant
    // The turn depends on the squared distance from the centre only, so its sine and cosine are
    // worked out once for each squared distance that occurs (about one pixel in twelve)
    // and looked up; every pixel gets exactly the values it would compute itself.
    const int rx = w / 2, ry = h / 2;
    const int largest = rx * rx + ry * ry;
    std::vector<double> sines(static_cast<size_t>(largest) + 1), cosines(sines.size());
    std::vector<uint8_t> occurs(sines.size(), 0);
    for (int dy = 0; dy <= ry; ++dy)
        for (int dx = 0; dx <= rx; ++dx) occurs[dx * dx + dy * dy] = 1;
    for (int d2 = 0; d2 <= largest; ++d2) {
        if (!occurs[d2]) continue;
        double r = squareRootOf(d2);
        double t = r / (w / 2);
        if (t > 1) t = 1;
        double fade = cosineOf(1.57075f * t);  // deliberate quarter turn
        double a = strength * fade * fade;
        sines[d2] = sineOf(a);
        cosines[d2] = cosineOf(a);
    }
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                int dx = x - w / 2, dy = y - h / 2;
                double s = sines[dx * dx + dy * dy], c = cosines[dx * dx + dy * dy];
                double u = w / 2 + dy * s + dx * c;
                double v = dy * c - dx * s + h / 2;
                out[y * w + x] = sampleBilinear(ws, scratch, fixed(u), fixed(v));
            }
    });
    finish(ws, scratch);
}

void opSineWarp(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    constexpr float kTurn = 6.28f;  // deliberately not 2 pi
    int w = ws.width, h = ws.height;
    const uint8_t* p = op.params;
    int ampX = (p[2] * w) >> 8, ampY = (p[3] * h) >> 8;
    // The horizontal offset depends on the row only and the vertical one on the column only. The
    // angles are float expressions; the cosines and their products with the amplitudes are double.
    double rowOffset[kTextureCapacity], columnOffset[kTextureCapacity];
    for (int y = 0; y < h; ++y)
        rowOffset[y] = cosineOf(static_cast<float>(y) / static_cast<float>(w) * static_cast<float>(p[0]) * kTurn) * ampX;
    for (int x = 0; x < w; ++x)
        columnOffset[x] = cosineOf(static_cast<float>(x) / static_cast<float>(h) * static_cast<float>(p[1]) * kTurn) * ampY;
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                out[y * w + x] = sampleBilinear(ws, scratch, fixed(x + rowOffset[y]), fixed(y + columnOffset[x]));
    });
    finish(ws, scratch);
}

void opRefract(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    const uint8_t* map = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]) + op.params[1];
    float k = static_cast<float>(op.params[2] - 127) * static_cast<float>(w) / 256.0f * static_cast<float>(w) / 256.0f;
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                int m = map[4 * (y * w + x)];
                int gx = m - map[4 * (y * w + ((x + 1) & (w - 1)))];
                int gy = m - map[4 * (((y + 1) & (h - 1)) * w + x)];
                double u = x + gx * k * 0.03125;
                double v = y + gy * k * 0.03125;
                out[y * w + x] = sampleBilinear(ws, scratch, fixed(u), fixed(v));
            }
    });
    finish(ws, scratch);
}

void opShift(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int sx = (w * op.params[0]) >> 8, sy = (h * op.params[1]) >> 8;
    uint32_t* out = ws.resultImage;
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = scratch + ((y + sy) & (h - 1)) * w;
        // Two runs per row: from column sx to the end, then from column 0.
        copyPixels(out + y * w, in + sx, w - sx);
        copyPixels(out + y * w + (w - sx), in, sx);
    }
    finish(ws, scratch);
}

void opCrystallize(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int points = 2 * op.params[0];
    int px[510], py[510];
    scatterPoints(ws, op.params[1], points, px, py);
    int r = w / 2, q = h / 2;

    // The nearest point is the lowest-numbered one whose distance, rounded to the nearest integer,
    // is the smallest. That smallest rounded distance d comes from the smallest squared distance,
    // and a squared distance s (an integer) rounds to at most d exactly when s <= d^2 + d, since
    // sqrt(s) then stays clear of d + 0.5 by far more than a double's rounding. So: a pass for the
    // smallest squared distance of each pixel of the row, one square root per pixel, and a pass
    // from the last point to the first that keeps the last point within that bound.
    int columnSquares[2 * kTextureCapacity];
    for (int j = 0; j < 2 * w; ++j) {
        int dx = r - (j & (w - 1));
        columnSquares[j] = dx * dx;
    }
    uint32_t* out = ws.resultImage;
    forRowBands(h, w, [&](int y0, int y1) {
        int nearest[kTextureCapacity], bound[kTextureCapacity], winner[kTextureCapacity];
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < w; ++x) {
                nearest[x] = INT_MAX;
                winner[x] = 0;
            }
            for (int k = 0; k < points; ++k) {
                int dy = q - ((py[k] + y) & (h - 1));
                int dy2 = dy * dy;
                const int* dx2 = columnSquares + px[k];
                for (int x = 0; x < w; ++x) {
                    int d2 = dx2[x] + dy2;
                    nearest[x] = d2 < nearest[x] ? d2 : nearest[x];
                }
            }
            for (int x = 0; x < w; ++x) {
                int d = static_cast<int>(std::lrint(squareRootOf(nearest[x])));  // ties to even
                bound[x] = d * d + d;
            }
            for (int k = points - 1; k >= 0; --k) {
                int dy = q - ((py[k] + y) & (h - 1));
                int dy2 = dy * dy;
                const int* dx2 = columnSquares + px[k];
                for (int x = 0; x < w; ++x) winner[x] = dx2[x] + dy2 <= bound[x] ? k : winner[x];
            }
            // Each pixel takes the colour at its point's own position.
            for (int x = 0; x < w; ++x) {
                int k = winner[x];
                out[y * w + x] = scratch[((q - py[k]) & (h - 1)) * w + ((r - px[k]) & (w - 1))];
            }
        }
    });
    finish(ws, scratch);
}
