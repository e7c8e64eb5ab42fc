// Plain implementations of the synthesizer's formulas, written apart from the engine so that the
// synth tests have an oracle of their own: the tables, the envelope, the filter, both instruments
// and the effects that carry state. Nothing here includes or calls engine code; rows are given
// row by row (not column-major) and every formula is written out as its text states it, one
// operation after the other, in single precision unless a step names double or extended.
//
// The engine's fast paths (cached filter coefficients, packed loops, the skipped bias additions,
// local copies of voices) must give exactly these values, so the tests compare to the bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace ref {

// The C runtime generator: s = s * 214013 + 2531011, result (s >> 16) & 0x7FFF.
struct Generator {
    uint32_t s = 1;
    int32_t next() {
        s = s * 214013u + 2531011u;
        return static_cast<int32_t>((s >> 16) & 0x7FFF);
    }
};

// Wave and curve tables. The noise table takes 2048 values of a generator seeded 1, as the engine's
// does when its builder runs right after srand(1).
struct Tables {
    float wave[6][2048];
    uint16_t t1[2048], t2[2048];

    Tables() {
        Generator g;
        for (int i = 0; i < 2048; ++i) {
            const float h = static_cast<float>(i) * 0.00048828125f;
            wave[0][i] = static_cast<float>(std::sin(static_cast<double>(6.28f * h)));
            wave[1][i] = i < 1024 ? 1.0f : -1.0f;
            wave[2][i] = h - 0.5f;
            wave[3][i] = static_cast<float>(g.next()) * 0.000061037019f - 1.0f;
            const float t = i <= 1024 ? static_cast<float>(i) * 0.0009765625f : 2.0f - static_cast<float>(i) / 1024.0f;
            wave[4][i] = t - 0.5f;
            const double x = i / 2048.0;
            t1[i] = static_cast<uint16_t>((1.0 - std::sqrt(std::sqrt(x))) * 65535.0);
            t2[i] = static_cast<uint16_t>((1.0 - x * x * x) * 65535.0);
        }
        for (int i = 0; i < 2048; ++i) wave[5][i] = -0.4990234375f;
    }

    float lookup(float phase, int w) const {
        const float x = phase * 2048.0f;
        const int i = static_cast<int>(x);
        const int j = i & 2047;
        const float v = wave[w][j] + (wave[w][(j + 1) & 2047] - wave[w][j]) * (x - static_cast<float>(i));
        return v + 1e-24f;
    }

    float envelope(float x, int32_t shape) const {
        if (!(x < 1.0f)) return 0.0f;
        const int i = static_cast<int>(x * 2048.0f);
        const uint32_t k16 = static_cast<uint32_t>(shape) & 0xFFFF;
        const uint32_t v = ((t2[i] * (65535u - k16)) >> 16) + ((t1[i] * k16) >> 16);
        return static_cast<float>(v * 0.000015259021896696422);
    }
};

inline const Tables tables;

struct Filter {
    float f = 0, q = 0, low = 0, high = 0, band = 0, notch = 0;

    void set(float cutoff, float resonance) {
        f = static_cast<float>(std::sin(static_cast<double>(cutoff * 0.000035618967f)) + 1e-24);
        q = (1.0f - resonance) + 1e-24f;
    }
    float step(float in, int mode) {
        if (mode == 0) return in;
        low = low + f * band + 1e-24f;
        high = q * (in + 1e-24f) - low - q * band + 1e-24f;
        band = band + f * high + 1e-24f;
        notch = low + high + 1e-24f;
        return mode == 1 ? low : mode == 2 ? high : mode == 3 ? band : notch;
    }
};

// Applies the bytes of `row` that are not 0xFF; returns which columns it set.
inline uint32_t applyRow(const std::vector<uint8_t>& row, uint8_t* params, size_t count) {
    uint32_t set = 0;
    for (size_t c = 0; c < count; ++c)
        if (row[c] != 0xFF) params[c] = row[c], set |= 1u << c;
    return set;
}

struct ToneVoice {
    uint8_t bytes[11] = {};
    float inc1 = 0, inc2 = 0;
    double phase1 = 0, phase2 = 0;
    float envPos = 0, envInc = 0, level1 = 0, level2 = 0, cutoffBase = 0, envDepth = 0, resonance = 0;
    uint32_t attack = 0, release = 0;
    int active = 0;
    Filter filter;

    float frame() {
        float s = (tables.lookup(static_cast<float>(phase1), bytes[0]) * level1 +
                   tables.lookup(static_cast<float>(phase2), bytes[1]) * level2) * 0.5f * 1.0f;
        if (release != 0) s = s * static_cast<float>(release--) * 0.0016666667f;
        if (attack < 60) s = s * static_cast<float>(attack++) * 0.016666668f;
        if (bytes[5] != 0) {
            const float e = envPos <= 1.0f ? tables.envelope(envPos, 65535) * envDepth : 0.0f;
            float cutoff = e + cutoffBase;
            if (cutoff > 22050.0f) cutoff = 22050.0f;
            filter.set(cutoff, resonance);
        }
        s = filter.step(s, bytes[5]);
        envPos += envInc;
        phase1 += inc1;
        phase2 += inc2;
        return s;
    }
};

struct Tone {
    ToneVoice playing, releasing;
    int pendingNote = 255;

    Tone() { playing.bytes[0] = 2; }

    void row(const std::vector<uint8_t>& r) {
        applyRow(r, playing.bytes, 10);
        if (r[10] != 0) pendingNote = r[10];
    }
    // Mono output, one value per frame (the engine writes it to both channels).
    std::vector<float> render(int frames) {
        if (pendingNote != 0) {
            releasing = playing;
            releasing.release = 600;
            playing.bytes[10] = 0;
            if (pendingNote == 255) {
                playing.active = 0;
            } else {
                const int n = (pendingNote & 15) + 12 * (pendingNote >> 4) - 1;
                const float f1 = static_cast<float>(16.3516 * std::pow(2.0, n / 12.0));
                const float f2 = static_cast<float>(f1 * std::pow(1.0594630943592953, (playing.bytes[4] - 128) * 0.0078125));
                playing.release = 0;
                playing.phase1 = playing.phase2 = 0;
                playing.inc1 = f1 * 0.000011337868f;
                playing.inc2 = f2 * 0.000011337868f;
                playing.envPos = 0;
                playing.attack = 0;
                playing.active = 1;
                playing.filter.low = playing.filter.high = playing.filter.band = 0;
            }
            pendingNote = 0;
        }
        const uint8_t* p = playing.bytes;
        playing.level1 = p[2] * 0.0039215688f;
        playing.level2 = p[3] * 0.0039215688f;
        playing.envInc = (256.0f / static_cast<float>(p[8])) * 0.000022675737f;
        playing.cutoffBase = p[6] * 86.47058868408203f;
        playing.resonance = p[7] * 0.00390625f;
        playing.envDepth = p[9] * 100.0f;
        std::vector<float> out(static_cast<size_t>(frames));
        for (int k = 0; k < frames; ++k) {
            float s = 0.0f;
            if (releasing.active && releasing.release != 0) s += releasing.frame();
            if (playing.active) s += playing.frame();
            out[k] = s;
        }
        return out;
    }
};

struct DrumPart {
    float level = 0, phase = 0, pitchPos = 0, pitchStep = 0, ampPos = 0, ampStep = 0;
};

struct Drum {
    uint8_t P[17] = {};
    DrumPart one, two, three;
    float mix2 = 0;
    Generator random;  // the audio thread's generator: seed 1

    static float step(uint8_t time) { return static_cast<float>((256.0 / time) * 0.0000226757369614512); }

    void row(const std::vector<uint8_t>& r) { applyRow(r, P, 17); }
    std::vector<float> render(int frames) {
        if (P[14] != 0) {
            one = DrumPart{};
            one.level = static_cast<float>(P[14] * 0.00392156862745098);
            one.pitchStep = step(P[2]);
            one.ampStep = step(P[4]);
            P[14] = 0;
        }
        if (P[15] != 0) {
            two = DrumPart{};
            two.level = static_cast<float>(P[15] * 0.00392156862745098);
            mix2 = P[7] * 0.00390625f;
            two.pitchStep = step(P[8]);
            two.ampStep = step(P[10]);
            P[15] = 0;
        }
        if (P[16] != 0) {
            three = DrumPart{};
            three.level = static_cast<float>(P[16] * 0.00392156862745098);
            three.ampStep = step(P[12]);
            P[16] = 0;
        }
        const float A = 21.5f * P[1], D = 21.5f * P[1] - 21.5f * P[0], B = 21.5f * P[6];
        float f1 = 0, f2 = 0;
        std::vector<float> out(static_cast<size_t>(frames));
        for (int k = 0; k < frames; ++k) {
            if (k % 8 == 0) {
                f1 = tables.envelope(one.pitchPos, P[3] * 256) * D + A;
                f2 = tables.envelope(two.pitchPos, P[9] * 256) * B;
            }
            const float p1 = one.ampPos <= 1.0f
                                 ? tables.lookup(one.phase, 0) * tables.envelope(one.ampPos, P[5] * 256) * one.level
                                 : 0.0f;
            const int32_t r1 = random.next(), r2 = random.next();
            float p3 = 0;
            if (three.ampPos <= 1.0f) {
                const float z1 = (r1 * 0.000030518509f - 0.5f) * 2.0f;
                p3 = z1 * tables.envelope(three.ampPos, P[13] * 256) * three.level;
            }
            float p2 = 0;
            if (two.ampPos <= 1.0f) {
                const float z2 = (r2 * 0.000030518509f - 0.5f) * 2.0f;
                const float v = z2 * (1.0f - mix2) + mix2 * tables.lookup(two.phase, 0);
                p2 = v * tables.envelope(two.ampPos, P[11] * 256) * two.level;
            }
            out[k] = ((p2 + p3) + p1) * 1.0f;
            one.pitchPos += one.pitchStep;
            one.ampPos += one.ampStep;
            one.phase = static_cast<float>(one.phase + f1 * 0.0000113378684807);
            two.pitchPos += two.pitchStep;
            two.ampPos += two.ampStep;
            two.phase = static_cast<float>(two.phase + f2 * 0.0000113378684807);
            three.ampPos += three.ampStep;
        }
        return out;
    }
};

// FilterUnit: one filter per channel; a row that sets the cutoff or the resonance gives the left
// filter new coefficients and copies them to the right one.
struct FilterPair {
    uint8_t P[3] = {};
    Filter left, right;

    void row(const std::vector<uint8_t>& r) {
        if (applyRow(r, P, 3) & 0b110) {
            left.set(static_cast<float>(P[1] * 172.94117647058823), static_cast<float>(P[2] * 0.00392156862745098));
            right.f = left.f;
            right.q = left.q;
        }
    }
    void render(std::vector<float>& b) {
        for (size_t k = 0; k + 1 < b.size(); k += 2) {
            b[k] = left.step(b[k], P[0]);
            b[k + 1] = right.step(b[k + 1], P[0]);
        }
    }
};

// EchoUnit: two independent lines; channel c uses dry P[c], echo P[2 + c], delay P[4 + c] and
// feedback P[8 + c].
struct Echo {
    uint8_t P[10] = {};
    std::vector<float> line[2] = {std::vector<float>(88200), std::vector<float>(88200)};
    int32_t position[2] = {};

    void row(const std::vector<uint8_t>& r) { applyRow(r, P, 10); }
    void render(std::vector<float>& b) {
        const double third = 0.00392156862745098;
        for (size_t k = 0; k + 1 < b.size(); k += 2)
            for (int c = 0; c < 2; ++c) {
                float* l = line[c].data();
                int32_t& pos = position[c];
                const float x = b[k + c];
                const float d = l[pos];
                const float out = static_cast<float>(x * (P[c] * third) + (P[2 + c] * third) * d + 1e-24);
                l[pos] = static_cast<float>(x + (P[8 + c] * third) * d);
                l[pos] = static_cast<float>(l[pos] + 1e-24);
                b[k + c] = out;
                pos = (pos + 1) % (340 * P[4 + c]);
            }
    }
};

// Equalizer: three filters run over left and right values alternately.
struct Equalizer {
    uint8_t P[9] = {};
    Filter a, b, c;

    void row(const std::vector<uint8_t>& r) {
        const uint32_t set = applyRow(r, P, 9);
        const long double resonance = 0.0039215688f, middle = 172.94117736816406f;
        if (set & (3u << 3)) a.set(static_cast<float>(P[3] * 2.0L), static_cast<float>(P[4] * resonance));
        if (set & (3u << 5)) b.set(static_cast<float>(P[5] * middle), static_cast<float>(P[6] * resonance));
        if (set & (3u << 7)) c.set(static_cast<float>(P[7] * middle), static_cast<float>(P[8] * resonance));
    }
    void render(std::vector<float>& buffer) {
        const float low = (P[0] - 128) * 0.15748031f, mid = (P[1] - 128) * 0.15748031f, high = (P[2] - 128) * 0.15748031f;
        for (float& x : buffer) {
            const float lo = a.step(x, 1), band = b.step(x, 3), hi = c.step(x, 2);
            x = ((hi * high + band * mid) + lo * low) + x;
        }
    }
};

}  // namespace ref
