// The seeded generators: lattice value noise, its fractal sum, and cells (distance to the nearest
// of up to 255 random points). Each reseeds the C runtime generator, so its output depends only
// on its parameters and the size.
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include "math/crt_random.h"
#include "texgen/operators.h"

// The cubic's value B + Q f^2 + R f + P f^3 with f = t / b is evaluated exactly in integers over
// the common denominator b^3 (b is a power of two up to 512, so it fits 64 bits); truncating the
// exact value and then clamping to 0-255 is the same as flooring it and clamping. The total is
// not negative where it is divided, so the division by the power of two b^3 is a shift.
int cubicInterpolate(int A, int B, int C, int D, int t, int spacing) {
    assert(spacing > 0 && (spacing & (spacing - 1)) == 0 && "the lattice spacing is a power of two");
    int64_t P = (D - C) - (A - B);
    int64_t Q = (A - B) - P;
    int64_t R = C - A;
    int64_t b = spacing;
    int64_t tt = t;
    int64_t total = B * b * b * b + Q * tt * tt * b + R * tt * b * b + P * tt * tt * tt;
    if (total < 0) return 0;
    int64_t v = total >> (3 * __builtin_ctz(static_cast<unsigned>(spacing)));
    return v > 255 ? 255 : static_cast<int>(v);
}

void valueNoise(uint8_t* bytes, int n, uint32_t seed, int W, int H, int mask) {
    if (W < n) {
        std::memset(bytes, 0, static_cast<size_t>(W) * H);
        return;
    }
    int b = W / n;
    crtSrand(seed);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) bytes[i * b * W + k * b] = static_cast<uint8_t>(crtRand() & mask);
    if (b == 1) return;

    // Along the lattice rows. In place: only lattice columns are read, and they are rewritten with
    // their own values (t = 0).
    for (int i = 0; i < n; ++i) {
        uint8_t* row = bytes + static_cast<size_t>(i) * b * W;
        for (int x = 0; x < W; ++x) {
            int d = x & ~(b - 1);
            int t = x & (b - 1);
            if (t == 0) continue;
            row[x] = static_cast<uint8_t>(cubicInterpolate(row[(d - b) & (W - 1)], row[d], row[(d + b) & (W - 1)],
                                                           row[(d + 2 * b) & (W - 1)], t, b));
        }
    }
    // Down the columns, reading only the lattice rows finished above. Here t is the same along a
    // row, so cubicInterpolate's total is regrouped by sample, A kA + B kB + C kC + D kD, with the
    // four weights worked out once per row. Every product and partial sum is an integer below
    // 2^40, exact in double, and dividing by the power of two b^3 is exact too, so truncating the
    // clamped quotient gives cubicInterpolate's byte; in this form the loop runs on packed lanes.
    const double b3 = static_cast<double>(b) * b * b;
    for (int y = 0; y < H; ++y) {
        int d = y & ~(b - 1);
        int t = y & (b - 1);
        if (t == 0) continue;
        const double w1 = static_cast<double>(t) * b * b, w2 = static_cast<double>(t) * t * b,
                     w3 = static_cast<double>(t) * t * t;
        const double kA = 2 * w2 - w1 - w3, kB = b3 - 2 * w2 + w3, kC = w2 + w1 - w3, kD = w3 - w2;
        const double perB3 = 1.0 / b3;
        const uint8_t* r0 = bytes + static_cast<size_t>((d - b) & (H - 1)) * W;
        const uint8_t* r1 = bytes + static_cast<size_t>(d) * W;
        const uint8_t* r2 = bytes + static_cast<size_t>((d + b) & (H - 1)) * W;
        const uint8_t* r3 = bytes + static_cast<size_t>((d + 2 * b) & (H - 1)) * W;
        uint8_t* out = bytes + static_cast<size_t>(y) * W;
        for (int x = 0; x < W; ++x) {
            double v = (((r0[x] * kA + r1[x] * kB) + r2[x] * kC) + r3[x] * kD) * perB3;
            v = v < 0.0 ? 0.0 : v;
            v = v > 255.0 ? 255.0 : v;
            out[x] = static_cast<uint8_t>(static_cast<int>(v));
        }
    }
}

namespace {

void bytesToGray(uint32_t* pixels, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) pixels[i] = grayPixel(bytes[i]);
}

}  // namespace

void opNoise(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int count = ws.width * ws.height;
    // A lattice finer than the image is black; exponents of 31 and more are finer than any image.
    int n = op.params[0] < 31 ? 1 << op.params[0] : INT_MAX;
    valueNoise(ws.noiseBytes, n, op.params[1], ws.width, ws.height, 255);
    bytesToGray(scratch, ws.noiseBytes, count);
}

void opFractalNoise(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int count = ws.width * ws.height;
    std::memset(ws.noiseSum, 0, static_cast<size_t>(count));
    // Masks 127, 63, ..., 3: the sum never exceeds 246, so the byte additions cannot wrap.
    for (int a = 1; a <= 6; ++a) {
        valueNoise(ws.noiseBytes, 1 << a, op.params[0], ws.width, ws.height, (1 << (8 - a)) - 1);
        for (int i = 0; i < count; ++i) ws.noiseSum[i] = static_cast<uint8_t>(ws.noiseSum[i] + ws.noiseBytes[i]);
    }
    bytesToGray(scratch, ws.noiseSum, count);
}

void opCells(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int points = op.params[0];
    int px[255], py[255];
    // Seeds the generator even without points: the generator's state afterwards is part of the result.
    scatterPoints(ws, op.params[2], points, px, py);
    if (points == 0) {
        for (int i = 0; i < w * h; ++i) scratch[i] = 0xFFFFFFFFu;
        return;
    }
    int r = w / 2, q = h / 2;
    float scale = static_cast<float>(op.params[1] * 10.0 / w);

    // The rounded, scaled distance only grows with the squared distance, so the smallest of them
    // comes from the smallest squared distance: one integer minimum per point and pixel, one square
    // root per pixel. Squared column distances are laid out twice so that point k's row of
    // (r - ((px + x) & (w - 1)))^2 is the contiguous run starting at px.
    int columnSquares[2 * kTextureCapacity];
    for (int j = 0; j < 2 * w; ++j) {
        int dx = r - (j & (w - 1));
        columnSquares[j] = dx * dx;
    }
    forRowBands(h, w, [&](int y0, int y1) {
        int nearest[kTextureCapacity];
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < w; ++x) nearest[x] = INT_MAX;
            for (int k = 0; k < points; ++k) {
                int dy = q - ((py[k] + y) & (h - 1));
                int dy2 = dy * dy;
                const int* dx2 = columnSquares + px[k];
                for (int x = 0; x < w; ++x) {
                    int d2 = dx2[x] + dy2;
                    nearest[x] = d2 < nearest[x] ? d2 : nearest[x];
                }
            }
            uint32_t* out = scratch + y * w;
            for (int x = 0; x < w; ++x) {
                long dist = std::lrint(squareRootOf(nearest[x]) * scale);  // nearest, ties to even
                out[x] = grayPixel(dist < 255 ? static_cast<int>(dist) : 255);
            }
        }
    });
}
