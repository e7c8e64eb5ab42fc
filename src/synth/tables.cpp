/*
 * Builds the wave and envelope tables once, before main, and gives the filter coefficient for a
 * cutoff. makeSynthTables saves the thread's generator state, seeds NOISE_TABLE_SEED, builds, then
 * restores the state, so the noise never depends on earlier draws and the caller's sequence
 * continues unchanged.
 */
#include "synth/tables.h"

#include <cmath>

#include "math/crt_random.h"

void buildWaveTables(SynthTables& tables) {
    for (int i = 0; i < WAVE_TABLE_SIZE; ++i) {
        float h = static_cast<float>(i) * 0.00048828125f;  // i / 2048
        // 6.28, not 2 pi: the sine table stops just short of a full period on purpose.
        tables.waveTables[WAVE_SINE][i] = static_cast<float>(std::sin(static_cast<double>(6.28f * h)));
        tables.waveTables[WAVE_SQUARE][i] = i < 1024 ? 1.0f : -1.0f;
        tables.waveTables[WAVE_SAW][i] = h - 0.5f;
        tables.waveTables[WAVE_NOISE][i] = static_cast<float>(crtRand()) * 0.000061037019f - 1.0f;  // 2/32767
        // The triangle rises from 0 at i = 0 to 1 at i = 1024, then falls to 2 - 2047/1024 =
        // 0.0009765625 at the last entry, before the 0.5 offset.
        float t = i <= 1024 ? static_cast<float>(i) * 0.0009765625f : 2.0f - static_cast<float>(i) * 0.0009765625f;
        tables.waveTables[WAVE_TRIANGLE][i] = t - 0.5f;
    }
    // A separate loop, because the constant copies the triangle's last entry, which the first loop
    // writes only on its final pass.
    for (int i = 0; i < WAVE_TABLE_SIZE; ++i)
        tables.waveTables[WAVE_CONSTANT][i] = tables.waveTables[WAVE_TRIANGLE][WAVE_TABLE_SIZE - 1];
}

void buildCurveTables(SynthTables& tables) {
    for (int i = 0; i < WAVE_TABLE_SIZE; ++i) {
        double x = i / 2048.0;
        tables.curveTables[0][i] = static_cast<uint16_t>((1.0 - std::sqrt(std::sqrt(x))) * 65535.0);
        tables.curveTables[1][i] = static_cast<uint16_t>((1.0 - x * x * x) * 65535.0);
    }
}

namespace {

SynthTables makeSynthTables() {
    SynthTables tables;
    const uint32_t callerState = crtRandState();
    crtSrand(NOISE_TABLE_SEED);
    buildWaveTables(tables);
    buildCurveTables(tables);
    crtSrand(callerState);
    return tables;
}

}  // namespace

const SynthTables synthTables = makeSynthTables();

float filterFrequency(float cutoff) {
    // 0.000035618967 is pi / 88200 in single precision.
    return static_cast<float>(std::sin(static_cast<double>(cutoff * 0.000035618967f)) + 1e-24);
}
