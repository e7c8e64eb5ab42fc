// The texture generator's workspace and the pieces every operator shares.
//
// Pixels are 32 bits holding the bytes R, G, B, A in memory order; read as a little-endian
// uint32_t, byte k of a pixel is (p >> 8k) & 255. Images are square, row-major, with a stride equal
// to the current size (a power of two, 32 to 512), and every coordinate wraps: an index is reduced
// with & (size - 1). Layers are 512 x 512 buffers of which a smaller texture uses the first
// size x size pixels.
//
// One operator run is a cycle: the target layer is copied into the scratch image, the operator
// writes its result into the scratch image (reading any layer, writing none), and the result is
// merged back into the target layer through the channel mask and the combine mode.
//
// Numeric convention of the operators: a value the formats call single precision is a float
// variable or an f-suffixed constant, every other real is a double, and the maths functions are
// the double ones; expressions follow the ordinary C rules (float op float stays float, anything
// with a double becomes double). Float-to-integer conversions truncate toward zero unless a
// comment says "nearest".
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/texture_ops.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

constexpr int kTextureCapacity = 512;  // largest texture size the workspace holds
constexpr int kTextureCapacityPixels = kTextureCapacity * kTextureCapacity;

struct TextureWorkspace {
    int32_t capacity = 0;  // 0 until constructed with a capacity
    int32_t width = 0;   // size of the texture being built; width == height
    int32_t height = 0;
    uint32_t* layers[kTextureLayerCount] = {};

    // Buffers of the operators themselves, so that no operator allocates: a result image for the
    // operators that read neighbours while they write, and two byte planes for the noise.
    uint32_t* resultImage = nullptr;
    uint8_t* noiseBytes = nullptr;
    uint8_t* noiseSum = nullptr;

    std::vector<uint32_t> storage;  // 8 layers + the result image
    std::vector<uint8_t> byteStorage;

    TextureWorkspace() = default;
    // Allocates eight capacity x capacity layers; capacity is a power of two, at most 512.
    explicit TextureWorkspace(int capacity);
    TextureWorkspace(const TextureWorkspace&) = delete;
    TextureWorkspace& operator=(const TextureWorkspace&) = delete;
    TextureWorkspace(TextureWorkspace&&) = default;
    TextureWorkspace& operator=(TextureWorkspace&&) = default;

    bool ready() const { return capacity > 0; }
};

// The decoded header of one operator; lives while the operator runs.
struct TextureOperation {
    uint8_t opcode = 0;
    uint8_t combineMode = 0;  // CombineMode
    bool channelMask[4] = {};  // merge byte k (0 R, 1 G, 2 B, 3 A)
    uint8_t target = 0;        // layer 0-7
    // Private copy of the parameter bytes, with room to spare: operators may read a few bytes past
    // their count and see zeros.
    uint8_t params[kTextureMaxParams + 8] = {};
    const char* text = nullptr;  // OP_TEXT: the zero-terminated text that followed its parameters
};

// Every operator: reads the workspace (width, height, layers) and the scratch image, which holds
// a copy of the target layer, and writes its result into the scratch image.
using TextureOperator = void (*)(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// The operator of an opcode of the current variant; nullptr for OP_FINISH, which the loader
// handles, and for codes the variant lacks.
TextureOperator textureOperator(int opcode);

// Runs one operator through the whole cycle: copy the target layer into `scratch`, operate, merge.
void runTextureOperation(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// Merges `scratch` into `target` (count pixels) for the enabled bytes with the combine mode.
void mergeScratch(uint32_t* target, const uint32_t* scratch, int count, const bool channelMask[4],
                  int combineMode);

// Each byte becomes a + floor((b - a) * t / 256), t in 0-255: t = 0 gives a, and b is never
// quite reached (0 to 255 with t = 255 gives 254).
inline uint32_t lerpPixel(uint32_t a, uint32_t b, int t) {
    uint32_t r = 0;
    for (int k = 0; k < 32; k += 8) {
        int ak = static_cast<int>((a >> k) & 255);
        int bk = static_cast<int>((b >> k) & 255);
        r |= static_cast<uint32_t>(ak + (((bk - ak) * t) >> 8)) << k;
    }
    return r;
}

#if defined(__SSE2__)
// The bits of `yes` where `mask` is set, of `no` elsewhere.
inline __m128i selectBits(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// lerpPixel on 16-bit lanes holding bytes: a + floor((b - a) * t / 256). The product needs 17
// bits, so its low and high halves are taken apart and the quotient put together from them.
inline __m128i lerpLanes(__m128i a, __m128i b, __m128i t) {
    const __m128i d = _mm_sub_epi16(b, a);
    const __m128i low = _mm_mullo_epi16(d, t), high = _mm_mulhi_epi16(d, t);
    return _mm_add_epi16(a, _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(low, 8)));
}
#endif

// u, v: 24.8 fixed point in pixels, any sign; both neighbours wrap. Blends the two rows of each
// column by the v fraction first, then the two columns by the u fraction.
inline uint32_t sampleBilinear(const TextureWorkspace& ws, const uint32_t* pixels, int32_t u, int32_t v) {
    int32_t xm = ws.width - 1;
    int32_t ym = ws.height - 1;
    int32_t x0 = (u >> 8) & xm;
    int32_t x1 = ((u >> 8) + 1) & xm;
    int32_t y0 = (v >> 8) & ym;
    int32_t y1 = ((v >> 8) + 1) & ym;
    int fx = u & 255;
    int fy = v & 255;
#if defined(__SSE2__)
    // Both columns at once: each row's pair of pixels as eight 16-bit lanes, blended by fy, then
    // the left half with the right half by fx. The same arithmetic as the lerpPixel calls below.
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](int32_t y) {
        const __m128i left = _mm_cvtsi32_si128(static_cast<int>(pixels[y * ws.width + x0]));
        const __m128i right = _mm_cvtsi32_si128(static_cast<int>(pixels[y * ws.width + x1]));
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(left, right), zero);
    };
    const __m128i columns = lerpLanes(pair(y0), pair(y1), _mm_set1_epi16(static_cast<int16_t>(fy)));
    const __m128i blended = lerpLanes(columns, _mm_unpackhi_epi64(columns, columns), _mm_set1_epi16(static_cast<int16_t>(fx)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blended, blended)));
#else
    uint32_t left = lerpPixel(pixels[y0 * ws.width + x0], pixels[y1 * ws.width + x0], fy);
    uint32_t right = lerpPixel(pixels[y0 * ws.width + x1], pixels[y1 * ws.width + x1], fy);
    return lerpPixel(left, right, fx);
#endif
}

void copyPixels(uint32_t* destination, const uint32_t* source, int count);

// Reseeds the runtime generator with `seed` and places `count` points on the workspace, each x then
// y a random byte scaled to the width and the height (the cells and crystallize operators).
void scatterPoints(const TextureWorkspace& ws, uint32_t seed, int count, int* px, int* py);

// Runs rows(y0, y1) over [0, height) in two bands on two threads when the image is large enough,
// else in one call. Only for loops whose rows are computed independently of each other (read the
// input, write their own output rows): the result is then the same as one pass.
void forRowBands(int height, int width, void (*rows)(void* context, int y0, int y1), void* context);

template <class Rows>
void forRowBands(int height, int width, const Rows& rows) {
    forRowBands(height, width, [](void* c, int y0, int y1) { (*static_cast<const Rows*>(c))(y0, y1); },
                const_cast<Rows*>(&rows));
}

inline int pixelByte(uint32_t p, int k) { return static_cast<int>((p >> (8 * k)) & 255); }
inline uint32_t grayPixel(int v) { return static_cast<uint32_t>(v) * 0x01010101u; }
