// Lookup tables and the state-variable filter shared by every instrument and effect.
//
// Sample rate is 44100 frames per second throughout the synthesizer. The tables are built once,
// before main, and never written again: any thread reads them, and no song's preparation depends
// on what a generator drew before it.
//
// Floating-point convention: arithmetic is single precision unless a comment says double or
// extended (long double). The single-precision constants (6.28, 0.000035618967, ...) are the
// values the sound was designed with and are kept as written, not replaced by exact fractions.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr int WAVE_TABLE_SIZE = 2048;
inline constexpr int WAVE_TABLE_COUNT = 6;

enum Waveform : int32_t {
    WAVE_SINE = 0,      // sin(6.28 * i / 2048): slightly short of one period
    WAVE_SQUARE = 1,    // +1 for i < 1024, -1 above
    WAVE_SAW = 2,       // i / 2048 - 0.5
    WAVE_NOISE = 3,     // C runtime rand() seeded NOISE_TABLE_SEED, scaled to -1..1
    WAVE_TRIANGLE = 4,  // -0.5 .. +0.5 .. -0.499
    WAVE_CONSTANT = 5,  // the last triangle entry everywhere (-0.4990234375)
};

enum FilterMode : int32_t {
    FILTER_NONE = 0,  // input passes, state untouched
    FILTER_LOW = 1,
    FILTER_HIGH = 2,
    FILTER_BAND = 3,
    FILTER_NOTCH = 4,
};

struct SynthTables {
    float waveTables[WAVE_TABLE_COUNT][WAVE_TABLE_SIZE];
    // Envelope shapes, 16-bit levels 65535 .. 0 over positions 0..1:
    // [0] T1 = 1 - x^(1/4) (falls fast, then slowly), [1] T2 = 1 - x^3 (slowly, then fast).
    uint16_t curveTables[2][WAVE_TABLE_SIZE];
};

// The noise table draws from a generator seeded this, as a main thread that has drawn nothing
// does.
inline constexpr uint32_t NOISE_TABLE_SEED = 1;

// The tables every unit reads, built from NOISE_TABLE_SEED before main.
extern const SynthTables synthTables;

// Fills the six wave tables of `tables`. The noise table draws 2048 values from the calling
// thread's C runtime generator, so its content depends on that generator's state.
void buildWaveTables(SynthTables& tables);
void buildCurveTables(SynthTables& tables);

// Linearly interpolated table value at `phase` (table periods; the table wraps every 1.0), plus
// 1e-24 so that silence never becomes denormal.
inline float waveLookup(float phase, int32_t waveform);

// Envelope level 0..1 at position x (0 = start; 0 for every x >= 1). `shape` 0 gives the T2
// curve, 65535 the T1 curve, values between blend them (only the low 16 bits count).
inline float envelopeCurve(float x, int32_t shape);

// Truncation toward zero of a float to int32. Out-of-range values and NaN give INT32_MIN, as the
// processor's truncating conversion does, instead of undefined behaviour.
inline int32_t truncToInt32(float x) {
    if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The frequency coefficient `f` of the filter below for a cutoff in Hz.
float filterFrequency(float cutoff);

// A two-pole state-variable filter. `f` = sin(pi * cutoff / 88200): the filter was designed for
// 88200 steps per second, so a cutoff c in Hz acts at c / 2 at our 44100 frames per second.
struct StateVariableFilter {
    float f = 0.0f;  // frequency coefficient
    float q = 0.0f;  // damping: 1 - resonance
    float low = 0.0f;
    float high = 0.0f;
    float band = 0.0f;
    float notch = 0.0f;

    void reset() { low = high = band = 0.0f; }
    // cutoff in Hz, resonance 0..1 (1 = no damping). Inline, so that a voice that sets its
    // filter now and then can still keep the filter's state in registers.
    void setCoefficients(float cutoff, float resonance) {
        f = filterFrequency(cutoff);
        q = (1.0f - resonance) + 1e-24f;
    }
    // One step; mode is a FilterMode. Mode 0 returns the input and leaves the state alone.
    inline float process(float in, int32_t mode);
};

// --- inline definitions: these run per sample ---

inline float waveLookup(float phase, int32_t waveform) {
    const float* t = synthTables.waveTables[waveform];
    float x = phase * 2048.0f;
    int32_t i = truncToInt32(x);
    int32_t j = i & (WAVE_TABLE_SIZE - 1);
    float a = t[j];
    float b = t[(j + 1) & (WAVE_TABLE_SIZE - 1)];
    float v = a + (b - a) * (x - static_cast<float>(i));
    return v + 1e-24f;
}

inline float envelopeCurve(float x, int32_t shape) {
    if (!(x < 1.0f)) return 0.0f;
    int32_t i = truncToInt32(x * 2048.0f);
    if (i < 0) i = 0;  // positions are never negative; keeps a bad value inside the table
    uint32_t k16 = static_cast<uint32_t>(shape) & 0xFFFFu;
    uint32_t t1 = synthTables.curveTables[0][i];
    uint32_t t2 = synthTables.curveTables[1][i];
    uint32_t v = ((t2 * (65535u - k16)) >> 16) + ((t1 * k16) >> 16);
    return static_cast<float>(v * 0.000015259021896696422);  // 1/65535, in double
}

// x + 1e-24f, the bias that keeps a decaying signal from turning denormal. It cannot change a
// float of magnitude 2^-54 or more (1e-24 is below half a unit in the last place there, on either
// side of a power of two), so the addition is only made below that. The result is the same to the
// bit, and a filter's recurrence no longer waits for an addition that almost never does anything:
// the branch is predicted, the addition's latency is not.
inline float addBias(float x) {
    if (__builtin_expect(!(std::fabs(x) >= 0x1p-54f), 0)) return x + 1e-24f;  // NaN takes this path too
    return x;
}

inline float StateVariableFilter::process(float in, int32_t mode) {
    if (mode == FILTER_NONE) return in;
    low = addBias(low + f * band);
    high = addBias(q * (in + 1e-24f) - low - q * band);
    band = addBias(band + f * high);
    notch = low + high + 1e-24f;
    switch (mode) {
    case FILTER_LOW: return low;
    case FILTER_HIGH: return high;
    case FILTER_BAND: return band;
    default: return notch;  // modes above 4 are refused by the module validator
    }
}
