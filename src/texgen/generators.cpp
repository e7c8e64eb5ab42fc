// Generators that need no random numbers: glow, sine plasma, corner gradient, and the two shapes
// drawn over the current image, rectangle and ring.
#include <cmath>

#include "texgen/operators.h"

void opGlow(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width;
    int r = w / 2;
    float c = 255.0f / static_cast<float>(op.params[0]);
    forRowBands(ws.height, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < w; ++x) {
                double d = std::sqrt(static_cast<double>((x - r) * (x - r) + (y - r) * (y - r)));
                double v = 255.0 - d * c * 255.0 / r;
                int g = v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
                scratch[y * w + x] = grayPixel(g);
            }
        }
    });
}

void opSinePlasma(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    constexpr float kTurn = 6.283f;  // deliberately not 2 pi
    int w = ws.width, h = ws.height;
    // The sum separates into a sine per column and one per row; the arguments are single
    // precision, the sines double.
    double columnSine[kTextureCapacity];
    double rowSine[kTextureCapacity];
    for (int x = 0; x < w; ++x)
        columnSine[x] = std::sin(kTurn * static_cast<float>(op.params[0]) * static_cast<float>(x) / static_cast<float>(w));
    for (int y = 0; y < h; ++y)
        rowSine[y] = std::sin(kTurn * static_cast<float>(op.params[1]) * static_cast<float>(y) / static_cast<float>(h));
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
    for (int x = 0; x < w; ++x) {
        int tx = (x * 256) / w;
        uint32_t top = lerpPixel(topLeft, topRight, tx);
        uint32_t bottom = lerpPixel(bottomLeft, bottomRight, tx);
        for (int y = 0; y < h; ++y) scratch[y * w + x] = lerpPixel(top, bottom, (y * 256) / h);
    }
}

void opRectangle(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    int x0 = (op.params[0] * w) >> 8, y0 = (op.params[1] * h) >> 8;
    int rw = (op.params[2] * w) >> 8, rh = (op.params[3] * h) >> 8;
    for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) scratch[((y0 + j) & (h - 1)) * w + ((x0 + i) & (w - 1))] = 0xFFFFFFFFu;
}

void opRing(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    int w = ws.width, h = ws.height;
    const uint8_t* p = op.params;
    float inner = static_cast<float>((w * p[0]) >> 8);
    float outer = static_cast<float>((w * (p[0] + p[1])) >> 8);
    float edge = static_cast<float>(w) / 256.0f;
    int shiftX = ((p[2] - 128) * w) >> 8;
    int shiftY = ((p[3] - 128) * h) >> 8;
    for (int x = 0; x < w; ++x) {
        double dx = x - w * 0.5;
        int column = (x + shiftX) & (w - 1);
        for (int y = 0; y < h; ++y) {
            // The vertical centre is w / 2 too: the ring is centred for square images only.
            double dy = y - w * 0.5;
            double d = std::sqrt(dx * dx + dy * dy);
            uint32_t pixel;
            if (inner < d && d < outer)
                pixel = 0xFFFFFFFFu;
            else if (std::fabs(d - inner) < edge)
                pixel = grayPixel(static_cast<int>(255 - std::fabs(d - inner) * 255 / edge));
            else if (std::fabs(d - outer) < edge)
                pixel = grayPixel(static_cast<int>(255 - std::fabs(d - outer) * 255 / edge));
            else
                pixel = 0;
            scratch[((y + shiftY) & (h - 1)) * w + column] = pixel;
        }
    }
}
