// Operators that mix another layer into the image: copy, blend, masked blend and lighten. They
// work in place on the scratch image, byte by byte, in loops the compiler runs on packed lanes.
#include "texgen/operators.h"

namespace {

// lerpPixel's a + floor((b - a) * t / 256) for one byte, written as (a * (256 - t) + b * t) >> 8,
// which is the same value and stays within 16 bits.
inline uint8_t blendByte(uint16_t a, uint16_t b, uint16_t t) {
    return static_cast<uint8_t>((a * static_cast<uint16_t>(256 - t) + b * t) >> 8);
}

}  // namespace

void opCopyLayer(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    copyPixels(scratch, ws.layers[op.params[0]], ws.width * ws.height);
}

void opBlend(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    int n = ws.width * ws.height * 4;
    uint16_t t = op.params[1];
    for (int i = 0; i < n; ++i) bytes[i] = blendByte(bytes[i], source[i], t);
}

void opBlendMask(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    const auto* mask = reinterpret_cast<const uint8_t*>(ws.layers[op.params[1]]) + op.params[2];
    int count = ws.width * ws.height;
    // The weight of each pixel spread over its four bytes first, so that the blend is one plain
    // byte loop.
    uint32_t* weights = ws.resultImage;
    for (int i = 0; i < count; ++i) weights[i] = grayPixel(mask[4 * i]);
    const auto* weightBytes = reinterpret_cast<const uint8_t*>(weights);
    for (int i = 0; i < count * 4; ++i) bytes[i] = blendByte(bytes[i], source[i], weightBytes[i]);
}

void opLighten(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    int n = ws.width * ws.height * 4;
    for (int i = 0; i < n; ++i) bytes[i] = bytes[i] > source[i] ? bytes[i] : source[i];
}
