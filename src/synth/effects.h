// The effect units: each transforms, in place, the interleaved stereo audio that the song's routes
// have added into its buffer. Parameter bytes start at 0 (the songs set them all in row 0) and
// change only through rows; the running state (filters, delay lines, positions) is never cleared.
//
// Where a factor is written "/ 255" it is the double 0.00392156862745098 unless the comment says
// single precision (0.0039215688).
#pragma once

#include <vector>

#include "synth/synth_unit.h"
#include "synth/tables.h"

// Type 2. P0 drive: gain 1 + P0 / 25.5; P1 ceiling: clip at +-P1 / 255 (single precision).
class Distortion : public SynthUnit {
public:
    Distortion(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    uint8_t params[2] = {};
};

// Type 4. P0 FilterMode, P1 cutoff (P1 * 44100 / 255 Hz), P2 resonance (P2 / 255). The
// coefficients change only when a row sets P1 or P2.
class FilterUnit : public SynthUnit {
public:
    FilterUnit(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    uint8_t params[3] = {};
    StateVariableFilter left;
    StateVariableFilter right;
};

// Type 5. Two independent delay lines with feedback, one per channel:
//   P0, P1 dry level left, right (/ 255)      P2, P3 echo level left, right (/ 255)
//   P4, P5 delay left, right in units of 340 frames (1..255; 32 = 10880 frames)
//   P6, P7 unused                             P8, P9 feedback left, right (/ 255; 255 = no decay)
class EchoUnit : public SynthUnit {
public:
    static constexpr int32_t LINE_FRAMES = 88200;  // 340 * 255 = 86700 fits

    EchoUnit(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    // The delays start at 1 rather than 0 so that a unit without rows never divides by zero.
    uint8_t params[10] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    std::vector<float> lineLeft;
    std::vector<float> lineRight;
    int32_t posLeft = 0;
    int32_t posRight = 0;
};

// Type 8 (kestrel only). A delay of the left input swept by a sine:
//   P0 modulation rate (about P0 / 25.5 Hz), P1 depth (the delay swings 0 .. 2 * P1 frames),
//   P2 combine mode: 0 delayed only, 1 input + delayed, 2 input - delayed, 3 delayed - input,
//   4 input * delayed (ring modulation), above 4 input unchanged (the line is still written).
class ModDelay : public SynthUnit {
public:
    static constexpr int32_t LINE_FRAMES = 88200;

    ModDelay(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    uint8_t params[3] = {};
    std::vector<float> line;
    int32_t position = 0;
    int32_t counter = 0;  // frames since the unit began, drives the sweep
};

// Type 9 (kestrel only). Three bands added to the input, each gain (P - 128) * 20/127:
//   P0, P1, P2 low, middle, high gain; P3, P4 low-pass cutoff (P3 * 2 Hz) and resonance;
//   P5, P6 band-pass cutoff (P5 * 44100 / 255 Hz) and resonance; P7, P8 high-pass likewise.
// Left and right values run alternately through the same three filters, so the filters see
// 88200 values per second. All gains 128 return the input while the filters still run.
class Equalizer : public SynthUnit {
public:
    Equalizer(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    uint8_t params[9] = {};
    StateVariableFilter lowBand;
    StateVariableFilter middleBand;
    StateVariableFilter highBand;
};
