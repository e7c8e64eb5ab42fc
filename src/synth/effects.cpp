#include "synth/effects.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr double INV_255 = 0.00392156862745098;

}  // namespace

// --- Distortion ---

Distortion::Distortion(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, 2) {}

std::unique_ptr<SynthUnit> Distortion::clone() const { return std::unique_ptr<SynthUnit>(new Distortion(*this)); }

void Distortion::copyStateFrom(const SynthUnit& other) {
    const Distortion& o = static_cast<const Distortion&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
}

void Distortion::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, 2);
}

int32_t Distortion::render(float* buffer, int32_t frames, float gain) {
    const float ceiling = params[1] * 0.0039215688f;
    const float drive = static_cast<float>(params[0] * 0.0392156862745098 + 1.0);
    const int32_t n = 2 * frames;
    if (gain == 1.0f) {
        // The mixer always passes 1: dividing and multiplying by it change nothing. min(c, y)
        // and max(-c, y) pick exactly what the two comparisons pick, a NaN included.
        int32_t i = 0;
#if defined(__SSE__)
        const __m128 d4 = _mm_set1_ps(drive), c4 = _mm_set1_ps(ceiling), m4 = _mm_set1_ps(-ceiling);
        for (; i + 4 <= n; i += 4) {
            __m128 y = _mm_mul_ps(_mm_loadu_ps(buffer + i), d4);
            y = _mm_min_ps(c4, y);
            _mm_storeu_ps(buffer + i, _mm_max_ps(m4, y));
        }
#endif
        for (; i < n; ++i) {
            float y = buffer[i] * drive;
            y = y > ceiling ? ceiling : y;
            buffer[i] = y < -ceiling ? -ceiling : y;
        }
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        float y = (buffer[i] / gain) * drive;
        if (y > ceiling) y = ceiling;
        if (y < -ceiling) y = -ceiling;
        buffer[i] = y * gain;
    }
    return 1;
}

// --- FilterUnit ---

FilterUnit::FilterUnit(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, 3) {}

std::unique_ptr<SynthUnit> FilterUnit::clone() const { return std::unique_ptr<SynthUnit>(new FilterUnit(*this)); }

void FilterUnit::copyStateFrom(const SynthUnit& other) {
    const FilterUnit& o = static_cast<const FilterUnit&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
    left = o.left;
    right = o.right;
}

void FilterUnit::nextRow() {
    const uint8_t* row = takeRow();
    if (!row) return;
    uint32_t set = applyRowBytes(row, params, 3);
    // marlin sets both filters once per changed column, kestrel sets the left one and copies it:
    // the coefficients in force afterwards are the same, so one path serves both.
    if (set & 0b110) {
        left.setCoefficients(static_cast<float>(params[1] * 172.94117647058823),
                             static_cast<float>(params[2] * INV_255));
        right.f = left.f;
        right.q = left.q;
    }
}

namespace {

// One loop per mode, so that the mode is a constant inside it. The filters run on local copies:
// the buffer could alias the members as far as the compiler knows, and state kept in memory would
// put a store and a reload into every step of the recurrence.
template <int32_t Mode>
void filterStereo(StateVariableFilter& left, StateVariableFilter& right, float* buffer, int32_t frames) {
    StateVariableFilter l = left, r = right;
    for (int32_t k = 0; k < frames; ++k) {
        buffer[2 * k] = l.process(buffer[2 * k], Mode);
        buffer[2 * k + 1] = r.process(buffer[2 * k + 1], Mode);
    }
    left = l;
    right = r;
}

}  // namespace

int32_t FilterUnit::render(float* buffer, int32_t frames, float) {
    switch (params[0]) {
    case FILTER_NONE: break;
    case FILTER_LOW: filterStereo<FILTER_LOW>(left, right, buffer, frames); break;
    case FILTER_HIGH: filterStereo<FILTER_HIGH>(left, right, buffer, frames); break;
    case FILTER_BAND: filterStereo<FILTER_BAND>(left, right, buffer, frames); break;
    default: filterStereo<FILTER_NOTCH>(left, right, buffer, frames); break;  // the validator refuses modes above 4
    }
    return 1;
}

// --- EchoUnit ---

EchoUnit::EchoUnit(int32_t rows_, const uint8_t* columnMajor)
    : SynthUnit(rows_, columnMajor, 10), lineLeft(LINE_FRAMES, 0.0f), lineRight(LINE_FRAMES, 0.0f) {}

std::unique_ptr<SynthUnit> EchoUnit::clone() const { return std::unique_ptr<SynthUnit>(new EchoUnit(*this)); }

void EchoUnit::copyStateFrom(const SynthUnit& other) {
    const EchoUnit& o = static_cast<const EchoUnit&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
    // Assignment between lines of one length reuses the storage.
    lineLeft = o.lineLeft;
    lineRight = o.lineRight;
    posLeft = o.posLeft;
    posRight = o.posRight;
}

void EchoUnit::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, 10);
}

namespace {

// One channel of one frame; `line` and `pos` are that channel's. Arithmetic in double, stored as
// float where the line and the output keep it.
inline float echoStep(float x, float* line, int32_t& pos, int32_t length, double dry, double wet, double feedback) {
    float d = line[pos];
    float out = static_cast<float>(x * dry + wet * d + 1e-24);
    line[pos] = static_cast<float>(x + feedback * d);
    line[pos] = static_cast<float>(line[pos] + 1e-24);
    // (pos + 1) mod length, without a division on the usual path: pos only exceeds the length
    // after a row shortened the delay.
    pos = pos + 1 < length ? pos + 1 : (pos + 1) % length;
    return out;
}

}  // namespace

int32_t EchoUnit::render(float* buffer, int32_t frames, float) {
    const double dryL = params[0] * INV_255, dryR = params[1] * INV_255;
    const double wetL = params[2] * INV_255, wetR = params[3] * INV_255;
    const double fbL = params[8] * INV_255, fbR = params[9] * INV_255;
    const int32_t lengthL = 340 * params[4], lengthR = 340 * params[5];
    float* lineL = lineLeft.data();
    float* lineR = lineRight.data();
    for (int32_t k = 0; k < frames; ++k) {
        buffer[2 * k] = echoStep(buffer[2 * k], lineL, posLeft, lengthL, dryL, wetL, fbL);
        buffer[2 * k + 1] = echoStep(buffer[2 * k + 1], lineR, posRight, lengthR, dryR, wetR, fbR);
    }
    return 1;
}

// --- ModDelay ---

ModDelay::ModDelay(int32_t rows_, const uint8_t* columnMajor)
    : SynthUnit(rows_, columnMajor, 3), line(LINE_FRAMES, 0.0f) {}

std::unique_ptr<SynthUnit> ModDelay::clone() const { return std::unique_ptr<SynthUnit>(new ModDelay(*this)); }

void ModDelay::copyStateFrom(const SynthUnit& other) {
    const ModDelay& o = static_cast<const ModDelay&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
    line = o.line;
    position = o.position;
    counter = o.counter;
}

void ModDelay::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, 3);
}

namespace {

// The read index at frame `counter` is defined in extended precision:
//   trunc(position - (sin(counter * w) + 1) * depth + 88200) mod 88200.
// Only the truncated value matters, so the sine comes from a double rotation recurrence, restarted
// from the library sine every SWEEP_RESTART frames; its error stays below 1e-12, far inside the
// 1e-9 margin. A frame whose value lies within the margin of an integer, or whose counter is too
// large for counter * w to be exact in double, is computed the extended way: the index is always
// the one the extended formula gives, at a fraction of the cost of an extended sine per frame.
constexpr int32_t SWEEP_RESTART = 256;
constexpr double SWEEP_MARGIN = 1e-9;

int32_t exactReadIndex(int32_t counter, float w, int32_t depth, int32_t position) {
    long double delay = (sinl(static_cast<long double>(counter) * w) + 1.0L) * depth;
    return static_cast<int32_t>(static_cast<long double>(position) - delay + 88200.0L) % ModDelay::LINE_FRAMES;
}

}  // namespace

int32_t ModDelay::render(float* buffer, int32_t frames, float gain) {
    // Radians per frame; 0.2463992156862745 = 62.8318 / 255 and the last factor is 1/44100.
    const float w = static_cast<float>(params[0] * 0.2463992156862745 * 0.000022675736961451248);
    const int32_t depth = params[1];
    const int32_t mode = params[2];
    const double stepSin = std::sin(static_cast<double>(w)), stepCos = std::cos(static_cast<double>(w));
    double sweepSin = 0.0, sweepCos = 1.0;
    int32_t sinceRestart = SWEEP_RESTART;
    float* ln = line.data();
    for (int32_t k = 0; k < frames; ++k) {
        int32_t r;
        if (counter >= 0 && counter < (1 << 29)) {  // 29 + 24 bits: counter * w is exact in double
            if (sinceRestart == SWEEP_RESTART) {
                const double angle = static_cast<double>(counter) * w;
                sweepSin = std::sin(angle);
                sweepCos = std::cos(angle);
                sinceRestart = 0;
            }
            const double v = static_cast<double>(position) - (sweepSin + 1.0) * depth + 88200.0;
            const double whole = std::floor(v);
            if (v - whole > SWEEP_MARGIN && whole + 1.0 - v > SWEEP_MARGIN)
                r = static_cast<int32_t>(whole) - (whole >= LINE_FRAMES ? LINE_FRAMES : 0);  // whole < 2 * 88200
            else
                r = exactReadIndex(counter, w, depth, position);
            const double nextSin = sweepSin * stepCos + sweepCos * stepSin;
            sweepCos = sweepCos * stepCos - sweepSin * stepSin;
            sweepSin = nextSin;
            ++sinceRestart;
        } else {
            r = exactReadIndex(counter, w, depth, position);
        }
        float d = static_cast<float>(ln[r] + 1e-24);
        float& left = buffer[2 * k];
        float& right = buffer[2 * k + 1];
        ln[position] = left;
        position = position + 1 < LINE_FRAMES ? position + 1 : 0;
        switch (mode) {
        case 0: left = right = d; break;
        case 1: left = left + d; right = right + d; break;
        case 2: left = left - d; right = right - d; break;
        case 3: left = d - left; right = d - right; break;
        case 4:
            left = (left / gain) * (d / gain) * gain;
            right = (right / gain) * (d / gain) * gain;
            break;
        default: break;
        }
        counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    }
    return 1;
}

// --- Equalizer ---

Equalizer::Equalizer(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, 9) {
    lowBand.reset();
    middleBand.reset();
    highBand.reset();
}

std::unique_ptr<SynthUnit> Equalizer::clone() const { return std::unique_ptr<SynthUnit>(new Equalizer(*this)); }

void Equalizer::copyStateFrom(const SynthUnit& other) {
    const Equalizer& o = static_cast<const Equalizer&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
    lowBand = o.lowBand;
    middleBand = o.middleBand;
    highBand = o.highBand;
}

void Equalizer::nextRow() {
    const uint8_t* row = takeRow();
    if (!row) return;
    uint32_t set = applyRowBytes(row, params, 9);
    // The products are exact in double, so rounding once to float matches extended precision.
    if (set & (3u << 3))
        lowBand.setCoefficients(static_cast<float>(params[3] * 2.0),
                                static_cast<float>(params[4] * static_cast<double>(0.0039215688f)));
    if (set & (3u << 5))
        middleBand.setCoefficients(static_cast<float>(params[5] * static_cast<double>(172.94117736816406f)),
                                   static_cast<float>(params[6] * static_cast<double>(0.0039215688f)));
    if (set & (3u << 7))
        highBand.setCoefficients(static_cast<float>(params[7] * static_cast<double>(172.94117736816406f)),
                                 static_cast<float>(params[8] * static_cast<double>(0.0039215688f)));
}

int32_t Equalizer::render(float* buffer, int32_t frames, float) {
    const float lowGain = (params[0] - 128) * 0.15748031f;  // 20/127
    const float middleGain = (params[1] - 128) * 0.15748031f;
    const float highGain = (params[2] - 128) * 0.15748031f;
    // Local copies keep the filter state in registers (see filterStereo).
    StateVariableFilter low = lowBand, middle = middleBand, high = highBand;
    for (int32_t i = 0; i < 2 * frames; ++i) {
        float x = buffer[i];
        float a = low.process(x, FILTER_LOW);
        float b = middle.process(x, FILTER_BAND);
        float c = high.process(x, FILTER_HIGH);
        buffer[i] = ((c * highGain + b * middleGain) + a * lowGain) + x;
    }
    lowBand = low;
    middleBand = middle;
    highBand = high;
    return 1;
}
