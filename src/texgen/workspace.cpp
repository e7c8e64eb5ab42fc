/*
 * Owns the texture workspace's memory and runs one operator at a time. runTextureOperation looks
 * the opcode up in the operator table and copies the target layer into the scratch image. The
 * operator then writes its result there, and mergeScratch writes the enabled bytes back with one
 * of four combine modes. The merge works on 16-byte blocks: packed with SSE2 when the compiler
 * targets it, byte by byte otherwise, with the same per-byte rules either way. Two helpers the
 * operators share live here too: a seeded point scatter and a splitter that runs independent row
 * bands on two threads.
 */
#include "texgen/workspace.h"

#include <cassert>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/variant.h"
#include "math/crt_random.h"
#include "texgen/operators.h"

// Width and height start at the full capacity. One vector holds the layers followed by the result
// image, and another holds the two noise planes. The raw pointers index into those buffers, so
// they stay valid only while the vectors are not reallocated.
TextureWorkspace::TextureWorkspace(int cap) : capacity(cap), width(cap), height(cap) {
    assert(cap >= 32 && cap <= kTextureCapacity && (cap & (cap - 1)) == 0 &&
           "the workspace capacity is a power of two from 32 to 512");
    size_t pixels = static_cast<size_t>(cap) * cap;
    storage.assign(pixels * (kTextureLayerCount + 1), 0);
    byteStorage.assign(pixels * 2, 0);
    for (int i = 0; i < kTextureLayerCount; ++i) layers[i] = storage.data() + pixels * i;
    resultImage = storage.data() + pixels * kTextureLayerCount;
    noiseBytes = byteStorage.data();
    noiseSum = byteStorage.data() + pixels;
}

void copyPixels(uint32_t* destination, const uint32_t* source, int count) {
    std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

// Reseeding first makes the points depend on the seed alone, so the same seed always gives the
// same points. Each coordinate is a random byte scaled by size/256: with width 512, a byte of 100
// gives x = 200, and x always stays below the width.
void scatterPoints(const TextureWorkspace& ws, uint32_t seed, int count, int* px, int* py) {
    crtSrand(seed);
    for (int k = 0; k < count; ++k) {
        px[k] = ((crtRand() & 255) * ws.width) >> 8;
        py[k] = ((crtRand() & 255) * ws.height) >> 8;
    }
}

void forRowBands(int height, int width, void (*rows)(void* context, int y0, int y1), void* context) {
    // Below 256 x 256 a thread costs more than it saves.
    if (width * height < 256 * 256) {
        rows(context, 0, height);
        return;
    }
    // The new thread takes rows [half, height) while the caller does [0, half) and then waits for
    // it. A 256 x 256 image, which is exactly at the threshold, already splits into rows 128-255
    // and 0-127.
    int half = height / 2;
    std::thread upper([=] { rows(context, half, height); });
    rows(context, 0, half);
    upper.join();
}

namespace {

// The merge runs over bytes in blocks of 16 (four pixels) with the channel mask spread over the
// block; every image is a multiple of 16 bytes. Each combine mode has a packed 8-bit form (SSE2,
// which every x86-64 processor has) and the same per-byte rule for other processors: the two give
// the same bytes.
struct CombineCopy {
    static uint8_t byte(uint8_t, uint8_t b) { return b; }
#if defined(__SSE2__)
    static __m128i block(__m128i, __m128i b) { return b; }
#endif
};
struct CombineAdd {  // saturating at 255
    static uint8_t byte(uint8_t a, uint8_t b) {
        // A wrapped sum is smaller than a: 200 + 100 wraps to 44, which then becomes 255.
        uint8_t sum = static_cast<uint8_t>(a + b);
        return static_cast<uint8_t>(sum < a ? 255 : sum);
    }
#if defined(__SSE2__)
    static __m128i block(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
#endif
};
struct CombineSubtract {  // saturating at 0
    static uint8_t byte(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : 0); }
#if defined(__SSE2__)
    static __m128i block(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
#endif
};
struct CombineMultiply {  // a * b / 256, rounded down
    static uint8_t byte(uint8_t a, uint8_t b) { return static_cast<uint8_t>((static_cast<uint16_t>(a) * b) >> 8); }
#if defined(__SSE2__)
    static __m128i block(__m128i a, __m128i b) {
        const __m128i zero = _mm_setzero_si128();
        // Bytes are widened to 16-bit lanes so the product (at most 255 * 255 = 65025) fits, then
        // shifted down by 8 and packed back. The largest result is 254, so the packing's
        // saturation never applies.
        __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), 8);
        __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), 8);
        return _mm_packus_epi16(low, high);
    }
#endif
};

template <class Combine>
void mergeBytes(uint8_t* target, const uint8_t* scratch, int byteCount, const uint8_t (&mask)[16]) {
#if defined(__SSE2__)
    // Byte j of each block belongs to channel j & 3. byteCount must be a multiple of 16, which
    // count * 4 is for images of at least 32 x 32.
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    for (int i = 0; i < byteCount; i += 16) {
        auto* t = reinterpret_cast<__m128i*>(target + i);
        const __m128i a = _mm_loadu_si128(t);
        const __m128i r = Combine::block(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + i)));
        // Where the mask is clear, the target keeps its old byte a.
        _mm_storeu_si128(t, selectBits(m, r, a));
    }
#else
    for (int i = 0; i < byteCount; i += 16) {
        uint8_t* t = target + i;
        const uint8_t* s = scratch + i;
        for (int j = 0; j < 16; ++j) {
            uint8_t a = t[j];
            uint8_t r = Combine::byte(a, s[j]);
            t[j] = static_cast<uint8_t>((r & mask[j]) | (a & ~mask[j]));
        }
    }
#endif
}

// Indexed by opcode in the order of the comments; OP_FINISH has no operator.
constexpr TextureOperator kOperators[kTextureOpcodeCountKestrel] = {
    opGlow,           // OP_GLOW
    opSinePlasma,     // OP_SINE_PLASMA
    opDisplace,       // OP_DISPLACE
    opCrossBlur,      // OP_CROSS_BLUR
    opDirectionalBlur,// OP_DIRECTIONAL_BLUR
    opText,           // OP_TEXT
    opNoise,          // OP_NOISE
    opFractalNoise,   // OP_FRACTAL_NOISE
    opColourRamp,     // OP_COLOUR_RAMP
    opLightByLayer,   // OP_LIGHT_BY_LAYER
    opLight,          // OP_LIGHT
    opCopyLayer,      // OP_COPY_LAYER
    opCells,          // OP_CELLS
    opTwirl,          // OP_TWIRL
    opSineWarp,       // OP_SINE_WARP
    opBlend,          // OP_BLEND
    opBlendMask,      // OP_BLEND_MASK
    opClampChannel,   // OP_CLAMP_CHANNEL
    opSineChannel,    // OP_SINE_CHANNEL
    opLighten,        // OP_LIGHTEN
    opHueSaturation,  // OP_HUE_SATURATION
    opEmboss,         // OP_EMBOSS
    opInvert,         // OP_INVERT
    opRefract,        // OP_REFRACT
    opPixelate,       // OP_PIXELATE
    opShift,          // OP_SHIFT
    opCrystallize,    // OP_CRYSTALLIZE
    opRectangle,      // OP_RECTANGLE
    opRing,           // OP_RING
    opContrast,       // OP_CONTRAST
    nullptr,          // OP_FINISH: the loader's own step
    opCornerGradient, // OP_CORNER_GRADIENT
};

}  // namespace

TextureOperator textureOperator(int opcode) {
    // The current variant's own opcode count bounds the lookup, so a code past it gives nullptr
    // even when the table has an entry there.
    if (opcode < 0 || opcode >= textureOpcodeCount(currentVariant())) return nullptr;
    return kOperators[opcode];
}

void mergeScratch(uint32_t* target, const uint32_t* scratch, int count, const bool channelMask[4], int combineMode) {
    uint8_t mask[16];
    bool any = false, all = true;
    // Pixels hold R, G, B, A in memory order, so the four flags repeat four times across a block.
    for (int j = 0; j < 16; ++j) mask[j] = channelMask[j & 3] ? 0xFF : 0;
    for (int k = 0; k < 4; ++k) {
        any = any || channelMask[k];
        all = all && channelMask[k];
    }
    // With no channel enabled, the target is left untouched.
    if (!any) return;
    auto* t = reinterpret_cast<uint8_t*>(target);
    auto* s = reinterpret_cast<const uint8_t*>(scratch);
    int bytes = count * 4;
    switch (combineMode) {
    case COMBINE_COPY:
        // Copying every channel needs no mask, so it is a plain memory copy.
        if (all)
            copyPixels(target, scratch, count);
        else
            mergeBytes<CombineCopy>(t, s, bytes, mask);
        break;
    case COMBINE_ADD: mergeBytes<CombineAdd>(t, s, bytes, mask); break;
    case COMBINE_SUBTRACT: mergeBytes<CombineSubtract>(t, s, bytes, mask); break;
    case COMBINE_MULTIPLY: mergeBytes<CombineMultiply>(t, s, bytes, mask); break;
    default:
        assert(false && "combine modes are 0-3; validate the section before running it");
    }
}

void runTextureOperation(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    TextureOperator run = textureOperator(op.opcode);
    assert(run && "no operator for this opcode in the current variant; validate the section first");
    int count = ws.width * ws.height;
    // The scratch image must start as the target's current pixels because operators read the
    // target from it. The merge must follow the operator, since only then does scratch hold the
    // result.
    copyPixels(scratch, ws.layers[op.target], count);
    run(ws, scratch, op);
    mergeScratch(ws.layers[op.target], scratch, count, op.channelMask, op.combineMode);
}
