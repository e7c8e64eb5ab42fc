#include "synth/effects.h"

#include <cmath>

namespace {

constexpr double INV_255 = 0.00392156862745098;

}  // namespace

// --- Distortion ---

Distortion::Distortion(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, 2) {}

void Distortion::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, 2);
}

int32_t Distortion::render(float* buffer, int32_t frames, float gain) {
    const float ceiling = params[1] * 0.0039215688f;
    const float drive = static_cast<float>(params[0] * 0.0392156862745098 + 1.0);
    for (int32_t i = 0; i < 2 * frames; ++i) {
        float y = (buffer[i] / gain) * drive;
        if (y > ceiling) y = ceiling;
        if (y < -ceiling) y = -ceiling;
        buffer[i] = y * gain;
    }
    return 1;
}

// --- FilterUnit ---

FilterUnit::FilterUnit(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, 3) {}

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

int32_t FilterUnit::render(float* buffer, int32_t frames, float) {
    const int32_t mode = params[0];
    if (mode == FILTER_NONE) return 1;
    for (int32_t k = 0; k < frames; ++k) {
        buffer[2 * k] = left.process(buffer[2 * k], mode);
        buffer[2 * k + 1] = right.process(buffer[2 * k + 1], mode);
    }
    return 1;
}

// --- EchoUnit ---

EchoUnit::EchoUnit(int32_t rows_, const uint8_t* columnMajor)
    : SynthUnit(rows_, columnMajor, 10), lineLeft(LINE_FRAMES, 0.0f), lineRight(LINE_FRAMES, 0.0f) {}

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
    pos = (pos + 1) % length;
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

void ModDelay::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, 3);
}

int32_t ModDelay::render(float* buffer, int32_t frames, float gain) {
    // Radians per frame; 0.2463992156862745 = 62.8318 / 255 and the last factor is 1/44100.
    const float w = static_cast<float>(params[0] * 0.2463992156862745 * 0.000022675736961451248);
    const long double depth = params[1];
    const int32_t mode = params[2];
    float* ln = line.data();
    for (int32_t k = 0; k < frames; ++k) {
        // Extended precision: counter * w is exact there, and so is the read index below.
        long double delay = (sinl(static_cast<long double>(counter) * w) + 1.0L) * depth;
        int32_t r = static_cast<int32_t>(static_cast<long double>(position) - delay + 88200.0L) % LINE_FRAMES;
        float d = static_cast<float>(ln[r] + 1e-24);
        float& left = buffer[2 * k];
        float& right = buffer[2 * k + 1];
        ln[position] = left;
        position = (position + 1) % LINE_FRAMES;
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
    for (int32_t i = 0; i < 2 * frames; ++i) {
        float x = buffer[i];
        float a = lowBand.process(x, FILTER_LOW);
        float b = middleBand.process(x, FILTER_BAND);
        float c = highBand.process(x, FILTER_HIGH);
        buffer[i] = ((c * highGain + b * middleGain) + a * lowGain) + x;
    }
    return 1;
}
