// DrumSynth (unit type 1): three percussion parts, each restarted by its own trigger column.
//   part 1: a sine whose pitch sweeps from 21.5 * (2 * P1 - P0) to 21.5 * P1 Hz (a kick or a tom)
//   part 2: a sine at 21.5 * P6 Hz, scaled by its pitch envelope, mixed with noise (a snare)
//   part 3: noise (a hi-hat)
//
// Row columns (P0..P16):
//   0, 1  part 1 sweep and end frequency / 21.5      2, 3  part 1 pitch envelope time, shape
//   4, 5  part 1 amplitude envelope time, shape      6     part 2 frequency / 21.5
//   7     part 2 tone share (P7 / 256; the rest is noise)
//   8, 9  part 2 pitch envelope time, shape          10, 11 part 2 amplitude envelope time, shape
//   12, 13 part 3 envelope time, shape
//   14, 15, 16  triggers: non-zero starts the part at level byte / 255; cleared once fired
// An envelope time byte P runs its envelope over P / 256 seconds; a shape byte P is the
// envelopeCurve shape P * 256.
//
// Frequencies are refreshed every 8 frames counted from the start of each render call, and the
// noise takes two values of the calling thread's C runtime generator per frame, sounding or not:
// the same sequence of render calls on a generator seeded 1 reproduces the output exactly.
#pragma once

#include "synth/synth_unit.h"

struct DrumPart {
    float level = 0.0f;
    float phase = 0.0f;
    float pitchPos = 0.0f, pitchStep = 0.0f;
    float ampPos = 0.0f, ampStep = 0.0f;
};

class DrumSynth : public SynthUnit {
public:
    DrumSynth(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    uint8_t params[17] = {};
    DrumPart part1;
    DrumPart part2;
    float mix2 = 0.0f;
    DrumPart part3;  // uses level, ampPos and ampStep only
};
