// Operators that mix another layer into the image: copy, blend, masked blend and lighten. They
// work in place on the scratch image, byte by byte, in loops the compiler runs on packed lanes.
#include "texgen/operators.h"

void opCopyLayer(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    copyPixels(scratch, ws.layers[op.params[0]], ws.width * ws.height);
}

void opBlend(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    int n = ws.width * ws.height * 4;
    int t = op.params[1];
    // lerpPixel byte by byte.
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + (((source[i] - bytes[i]) * t) >> 8));
}

void opBlendMask(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    const auto* mask = reinterpret_cast<const uint8_t*>(ws.layers[op.params[1]]) + op.params[2];
    int n = ws.width * ws.height * 4;
    for (int i = 0; i < n; ++i) {
        int t = mask[i & ~3];
        bytes[i] = static_cast<uint8_t>(bytes[i] + (((source[i] - bytes[i]) * t) >> 8));
    }
}

void opLighten(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    const auto* source = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]);
    int n = ws.width * ws.height * 4;
    for (int i = 0; i < n; ++i) bytes[i] = bytes[i] > source[i] ? bytes[i] : source[i];
}
