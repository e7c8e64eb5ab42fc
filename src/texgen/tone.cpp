// Per-pixel tone operators: light (by value or by layer), contrast, invert, channel clamp, channel
// sine, hue and saturation, colour ramp. They work in place on the scratch image.
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "texgen/operators.h"

namespace {

inline uint8_t lightByte(int c, int light) {
    if (light <= 128) return static_cast<uint8_t>((c * light) >> 7);
    int v = c + (((255 - c) * (light - 128)) >> 7);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

void applyLightMap(uint32_t* pixels, const uint8_t* light, int lightStride, int count) {
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (int i = 0; i < count; ++i) {
        int l = light[i * lightStride];
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = lightByte(bytes[4 * i + k], l);
    }
}

void opLight(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    // One light for every byte: a plain byte loop over the image, kept branch-free inside so that
    // it runs on packed 16-bit lanes.
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    int n = ws.width * ws.height * 4;
    int light = op.params[0];
    if (light <= 128) {
        for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((static_cast<uint16_t>(bytes[i]) * light) >> 7);
    } else {
        int up = light - 128;
        for (int i = 0; i < n; ++i) {
            uint16_t c = bytes[i];
            uint16_t v = static_cast<uint16_t>(c + (((255 - c) * up) >> 7));
            bytes[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void opLightByLayer(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    const uint8_t* light = reinterpret_cast<const uint8_t*>(ws.layers[op.params[0]]) + op.params[1];
    int count = ws.width * ws.height;
    // applyLightMap, with the light of each pixel first spread over its four bytes so that the
    // rest is a plain byte loop that computes both cases and keeps one.
    uint32_t* spread = ws.resultImage;
    for (int i = 0; i < count; ++i) spread[i] = grayPixel(light[4 * i]);
    const auto* lights = reinterpret_cast<const uint8_t*>(spread);
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    for (int i = 0; i < count * 4; ++i) {
        uint16_t c = bytes[i], l = lights[i];
        uint16_t darker = static_cast<uint16_t>((c * l) >> 7);
        // Never above 254: (255 - c) * 127 / 128 < 255 - c.
        uint16_t brighter = static_cast<uint16_t>(c + (((255 - c) * static_cast<uint16_t>(l - 128)) >> 7));
        bytes[i] = static_cast<uint8_t>(l <= 128 ? darker : brighter);
    }
}

void opContrast(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    auto* bytes = reinterpret_cast<uint8_t*>(scratch);
    int n = ws.width * ws.height * 4;
    int16_t contrast = op.params[0];
    // (c - 128) * contrast stays within 16 bits; the division truncates toward zero.
    for (int i = 0; i < n; ++i) {
        int16_t v = static_cast<int16_t>(static_cast<int16_t>((bytes[i] - 128) * contrast) / 128 + 128);
        bytes[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void opInvert(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    (void)op;
    int n = ws.width * ws.height;
    for (int i = 0; i < n; ++i) scratch[i] = ~scratch[i];  // alpha too
}

void opClampChannel(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    uint8_t low = op.params[1], high = op.params[2];
    if (low >= high) return;  // not a flat fill
    int n = ws.width * ws.height;
#if defined(__SSE2__)
    // Every byte clamped on packed lanes, then only the channel's bytes kept (with low < high the
    // clamp is max(min(c, high), low)); every image is a multiple of four pixels.
    uint8_t channel[16] = {};
    for (int j = op.params[0]; j < 16; j += 4) channel[j] = 0xFF;
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channel));
    const __m128i lows = _mm_set1_epi8(static_cast<char>(low)), highs = _mm_set1_epi8(static_cast<char>(high));
    for (int i = 0; i < n; i += 4) {
        auto* block = reinterpret_cast<__m128i*>(scratch + i);
        const __m128i c = _mm_loadu_si128(block);
        const __m128i clamped = _mm_max_epu8(_mm_min_epu8(c, highs), lows);
        _mm_storeu_si128(block, selectBits(mask, clamped, c));
    }
#else
    auto* bytes = reinterpret_cast<uint8_t*>(scratch) + op.params[0];
    for (int i = 0; i < n; ++i) {
        uint8_t c = bytes[4 * i];
        bytes[4 * i] = c < low ? low : c > high ? high : c;
    }
#endif
}

void opSineChannel(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    uint8_t table[256];
    for (int c = 0; c < 256; ++c) {
        float angle = static_cast<float>(c * op.params[1]) * 0.0123564815f;  // deliberate constant
        table[c] = static_cast<uint8_t>(std::abs(static_cast<int>(sineOf(angle) * 255)));  // double sine
    }
    auto* bytes = reinterpret_cast<uint8_t*>(scratch) + op.params[0];
    int n = ws.width * ws.height;
    for (int i = 0; i < n; ++i) bytes[4 * i] = table[bytes[4 * i]];
}

void rgbToHsv(int r, int g, int b, float& hue, float& sat, float& val) {
    int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    val = static_cast<float>(max);
    sat = max == 0 ? 0.0f : static_cast<float>(max - min) / static_cast<float>(max);
    if (sat == 0.0f) {
        hue = -1.0f;
        return;
    }
    float delta = static_cast<float>(max - min);
    if (r == max)
        hue = static_cast<float>(g - b) / delta;
    else if (g == max)
        hue = 2.0f + static_cast<float>(b - r) / delta;
    else
        hue = 4.0f + static_cast<float>(r - g) / delta;
    hue *= 60.0f;
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
}

uint32_t hsvToRgb(float hue, float sat, float val) {
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
    float r, g, b;
    if (sat == 0.0f) {
        r = g = b = val;
    } else {
        float s6 = hue * (1.0f / 60.0f);
        int i = static_cast<int>(s6);
        float f = s6 - static_cast<float>(i);
        float p = val * (1.0f - sat);
        float q = val * (1.0f - f * sat);
        float t = val * (1.0f - (1.0f - f) * sat);
        switch (i) {
        case 0: r = val, g = t, b = p; break;
        case 1: r = q, g = val, b = p; break;
        case 2: r = p, g = val, b = t; break;
        case 3: r = p, g = q, b = val; break;
        case 4: r = t, g = p, b = val; break;
        default: r = val, g = p, b = q; break;  // 5, and 6 when hue * (1/60) rounds up to 6
        }
    }
    auto component = [](float v) {
        int c = static_cast<int>(v);
        return static_cast<uint32_t>(c > 255 ? 255 : c);
    };
    return component(r) | (component(g) << 8) | (component(b) << 16);
}

namespace {

#if defined(__SSE2__)
inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// float(double(x) + d) on four lanes.
inline __m128 addInDouble(__m128 x, __m128d d) {
    const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(x), d));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), d));
    return _mm_movelh_ps(low, high);
}

// float(double(x) * d) on four lanes.
inline __m128 mulInDouble(__m128 x, __m128d d) {
    const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), d));
    const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), d));
    return _mm_movelh_ps(low, high);
}

// Four pixels through rgbToHsv, the shift and desaturation, and hsvToRgb. Each lane works out
// every case and keeps the one the plain code takes, whose value comes from the same operations in
// the same order, so the bytes are the same. The wrap-around loops run once at most here: a hue
// is below 360 degrees before the shift and below 720 after it.
__m128i hueSaturation4(__m128i pixels, __m128d hueShift, float keep) {
    const __m128i byteMask = _mm_set1_epi32(255);
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(pixels, byteMask));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), byteMask));
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), byteMask));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 val = _mm_max_ps(r, _mm_max_ps(g, b));
    const __m128 delta = _mm_sub_ps(val, _mm_min_ps(r, _mm_min_ps(g, b)));
    const __m128 sat = select(_mm_cmpeq_ps(val, zero), zero, _mm_div_ps(delta, val));
    const __m128 grey = _mm_cmpeq_ps(sat, zero);
    // Grey stays the grey of its value (alpha 0) whatever the shift: four at once, as in a grey
    // texture, need nothing more.
    if (_mm_movemask_ps(grey) == 15) {
        const __m128i v = _mm_cvttps_epi32(val);
        return _mm_or_si128(v, _mm_or_si128(_mm_slli_epi32(v, 8), _mm_slli_epi32(v, 16)));
    }

    // The sector's difference over delta: one division serves the three cases.
    const __m128 redMax = _mm_cmpeq_ps(r, val);
    const __m128 greenMax = _mm_andnot_ps(redMax, _mm_cmpeq_ps(g, val));
    const __m128 difference = select(redMax, _mm_sub_ps(g, b), select(greenMax, _mm_sub_ps(b, r), _mm_sub_ps(r, g)));
    const __m128 ratio = _mm_div_ps(difference, delta);
    __m128 hue = select(redMax, ratio, _mm_add_ps(select(greenMax, _mm_set1_ps(2.0f), _mm_set1_ps(4.0f)), ratio));
    hue = _mm_mul_ps(hue, _mm_set1_ps(60.0f));
    hue = select(_mm_cmplt_ps(hue, zero), _mm_add_ps(hue, _mm_set1_ps(360.0f)), hue);
    hue = select(grey, _mm_set1_ps(-1.0f), hue);

    hue = addInDouble(hue, hueShift);
    const __m128 sat2 = mulInDouble(_mm_mul_ps(_mm_set1_ps(keep), sat), _mm_set1_pd(1.0 / 255.0));

    hue = select(_mm_cmplt_ps(hue, zero), _mm_add_ps(hue, _mm_set1_ps(360.0f)), hue);
    hue = select(_mm_cmpge_ps(hue, _mm_set1_ps(360.0f)), _mm_sub_ps(hue, _mm_set1_ps(360.0f)), hue);
    const __m128 s6 = _mm_mul_ps(hue, _mm_set1_ps(1.0f / 60.0f));
    const __m128i i = _mm_cvttps_epi32(s6);
    const __m128 f = _mm_sub_ps(s6, _mm_cvtepi32_ps(i));
    const __m128 p = _mm_mul_ps(val, _mm_sub_ps(one, sat2));
    const __m128 q = _mm_mul_ps(val, _mm_sub_ps(one, _mm_mul_ps(f, sat2)));
    const __m128 t = _mm_mul_ps(val, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, f), sat2)));
    auto sector = [&](int k) { return _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(k))); };
    const __m128 s0 = sector(0), s1 = sector(1), s2 = sector(2), s3 = sector(3), s4 = sector(4);
    // case 0: (val, t, p), 1: (q, val, p), 2: (p, val, t), 3: (p, q, val), 4: (t, p, val), else (val, p, q)
    __m128 outR = select(s0, val, select(s1, q, select(_mm_or_ps(s2, s3), p, select(s4, t, val))));
    __m128 outG = select(s0, t, select(_mm_or_ps(s1, s2), val, select(s3, q, p)));
    __m128 outB = select(_mm_or_ps(s0, s1), p, select(s2, t, select(_mm_or_ps(s3, s4), val, q)));
    const __m128 flat = _mm_cmpeq_ps(sat2, zero);
    outR = select(flat, val, outR);
    outG = select(flat, val, outG);
    outB = select(flat, val, outB);
    // Components never pass the value, so the clamp at 255 of the plain code has nothing to do.
    return _mm_or_si128(_mm_cvttps_epi32(outR),
                        _mm_or_si128(_mm_slli_epi32(_mm_cvttps_epi32(outG), 8), _mm_slli_epi32(_mm_cvttps_epi32(outB), 16)));
}
#endif

}  // namespace

void opHueSaturation(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    double hueShift = op.params[0] * 1.41176470588;  // 360 / 255
    int keep = 255 - op.params[1];
    forRowBands(ws.height, ws.width, [&](int y0, int y1) {
        int i = y0 * ws.width;
#if defined(__SSE2__)
        const __m128d shift = _mm_set1_pd(hueShift);
        for (; i + 4 <= y1 * ws.width; i += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(scratch + i);
            _mm_storeu_si128(at, hueSaturation4(_mm_loadu_si128(at), shift, static_cast<float>(keep)));
        }
#endif
        for (; i < y1 * ws.width; ++i) {
            uint32_t p = scratch[i];
            float hue, sat, val;
            rgbToHsv(pixelByte(p, 0), pixelByte(p, 1), pixelByte(p, 2), hue, sat, val);
            hue = static_cast<float>(hue + hueShift);
            sat = static_cast<float>(keep * sat * (1.0 / 255.0));
            scratch[i] = hsvToRgb(hue, sat, val);  // alpha becomes 0
        }
    });
}

void opColourRamp(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    const uint8_t* p = op.params;
    uint32_t c0 = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    uint32_t c1 = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = lerpPixel(c0, c1, i);  // table[255] stops one step short of c1
    int shift = 8 * p[8];
    int n = ws.width * ws.height;
    for (int i = 0; i < n; ++i) scratch[i] = table[(scratch[i] >> shift) & 255];
}
