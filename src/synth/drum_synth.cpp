/*
 * Turns the drum unit's parameter rows into sound. nextRow copies a row's bytes into params, and
 * render first fires any pending triggers, then mixes the three parts frame by frame into
 * interleaved stereo with equal left and right. Only render reads and clears the trigger bytes, so
 * a trigger set by a row takes effect at the start of the next render call. clone and
 * copyStateFrom copy the parameters and all three parts, so a restored unit goes on exactly where
 * the copied one stood.
 */
#include "synth/drum_synth.h"

#include <algorithm>
#include <iterator>

#include "math/crt_random.h"
#include "synth/tables.h"

namespace {

constexpr int DRUM_ROW_SIZE = 17;

// Envelope step per frame for a time byte: the envelope runs from 0 to 1 in P / 256 seconds.
// A byte of 0 gives an infinite step: the envelope is over after its first frame.
float envelopeStep(uint8_t p) { return static_cast<float>((256.0 / p) * 0.0000226757369614512); }

// Example: 255 gives level 1.0 and 128 gives about 0.502.
float triggerLevel(uint8_t p) { return static_cast<float>(p * 0.00392156862745098); }

}  // namespace

DrumSynth::DrumSynth(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, DRUM_ROW_SIZE) {}

void DrumSynth::nextRow() {
    if (const uint8_t* row = takeRow()) applyRowBytes(row, params, DRUM_ROW_SIZE);
}

std::unique_ptr<SynthUnit> DrumSynth::clone() const { return std::unique_ptr<SynthUnit>(new DrumSynth(*this)); }

// other must be a DrumSynth, because the static_cast does not check. Trigger bytes still pending
// in params are copied too, so a trigger that has not fired yet fires in the copy.
void DrumSynth::copyStateFrom(const SynthUnit& other) {
    const DrumSynth& o = static_cast<const DrumSynth&>(other);
    copyBaseState(o);
    std::copy(std::begin(o.params), std::end(o.params), params);
    part1 = o.part1;
    part2 = o.part2;
    mix2 = o.mix2;
    part3 = o.part3;
}

int32_t DrumSynth::render(float* buffer, int32_t frames, float gain) {
    uint8_t* P = params;
    // Each trigger sets its part's envelope positions back to 0 and takes its steps from the
    // current time bytes. It then clears itself, so it fires only once.
    if (P[14] != 0) {
        part1.level = triggerLevel(P[14]);
        part1.pitchPos = part1.ampPos = part1.phase = 0.0f;
        part1.pitchStep = envelopeStep(P[2]);
        part1.ampStep = envelopeStep(P[4]);
        P[14] = 0;
    }
    if (P[15] != 0) {
        part2.level = triggerLevel(P[15]);
        mix2 = P[7] * 0.00390625f;
        part2.phase = part2.pitchPos = part2.ampPos = 0.0f;
        part2.pitchStep = envelopeStep(P[8]);
        part2.ampStep = envelopeStep(P[10]);
        P[15] = 0;
    }
    if (P[16] != 0) {
        part3.level = triggerLevel(P[16]);
        part3.ampPos = 0.0f;
        part3.ampStep = envelopeStep(P[12]);
        P[16] = 0;
    }

    // Example: P0 = 40 and P1 = 100 give a = 2150 and d = 1290. f1 is a plus d scaled by the pitch
    // envelope curve.
    const float a = 21.5f * P[1];
    const float d = 21.5f * P[1] - 21.5f * P[0];
    const float b = 21.5f * P[6];
    const int32_t pitchShape1 = P[3] * 256, ampShape1 = P[5] * 256;
    const int32_t pitchShape2 = P[9] * 256, ampShape2 = P[11] * 256;
    const int32_t shape3 = P[13] * 256;
    float f1 = 0.0f, f2 = 0.0f;
    for (int32_t k = 0; k < frames; ++k) {
        // At k = 0 this always runs, so the zero initial values of f1 and f2 are never used.
        if ((k & 7) == 0) {
            f1 = envelopeCurve(part1.pitchPos, pitchShape1) * d + a;
            f2 = envelopeCurve(part2.pitchPos, pitchShape2) * b;
        }
        float p1 = 0.0f;
        if (part1.ampPos <= 1.0f)
            p1 = waveLookup(part1.phase, WAVE_SINE) * envelopeCurve(part1.ampPos, ampShape1) * part1.level;
        // Both values are drawn before either part is checked. r1 feeds part 3 and r2 feeds part
        // 2, so swapping the two draws would change the noise of both parts.
        int32_t r1 = crtRand();
        int32_t r2 = crtRand();
        float p3 = 0.0f;
        if (part3.ampPos <= 1.0f) {
            float z1 = (static_cast<float>(r1) * 0.000030518509f - 0.5f) * 2.0f;  // 1/32767
            p3 = z1 * envelopeCurve(part3.ampPos, shape3) * part3.level;
        }
        float p2 = 0.0f;
        if (part2.ampPos <= 1.0f) {
            float z2 = (static_cast<float>(r2) * 0.000030518509f - 0.5f) * 2.0f;
            float v = z2 * (1.0f - mix2) + mix2 * waveLookup(part2.phase, WAVE_SINE);
            p2 = v * envelopeCurve(part2.ampPos, ampShape2) * part2.level;
        }
        // The parts are summed as part 2 plus part 3, then part 1. Float addition is not
        // associative, so another order could change the low bits.
        float s = ((p2 + p3) + p1) * gain;
        buffer[2 * k] = s;
        buffer[2 * k + 1] = s;

        // Positions keep advancing after a part falls silent; only a trigger sets them back to 0.
        part1.pitchPos += part1.pitchStep;
        part1.ampPos += part1.ampStep;
        part1.phase = static_cast<float>(part1.phase + f1 * 0.0000113378684807);  // 1/88200, double
        part2.pitchPos += part2.pitchStep;
        part2.ampPos += part2.ampStep;
        part2.phase = static_cast<float>(part2.phase + f2 * 0.0000113378684807);
        part3.ampPos += part3.ampStep;
    }
    return 1;
}
