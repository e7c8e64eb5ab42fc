// ToneSynth (unit type 3): a note instrument with two table oscillators, a state-variable filter
// swept by an envelope, one playing voice and one releasing voice (the tail of the previous note).
//
// Row columns (the playing voice's bytes 0-9, then the note event):
//   0 waveform 1, 1 waveform 2    waveTables index 0..5
//   2 level 1, 3 level 2          byte / 255
//   4 detune                      oscillator 2 = oscillator 1 * 2^((byte - 128) / 128 / 12): +-1 semitone
//   5 filter mode                 FilterMode 0..4
//   6 cutoff                      byte * 22050 / 255 Hz
//   7 resonance                   byte / 256
//   8 envelope time               the cutoff envelope lasts byte / 256 seconds
//   9 envelope depth              byte * 100 Hz added to the cutoff at the envelope's start
//   10 note                       0 nothing, 255 note off, else note on (octave * 16 + semitone, C = 1)
//
// Oscillators advance f / 88200 table periods per frame, so a note sounds an octave below its
// pitchTable frequency. A note starts silent and reaches full level over 60 frames; a released
// note fades over 600 frames; there is no decay in between.
#pragma once

#include "synth/synth_unit.h"
#include "synth/tables.h"

struct ToneVoice {
    uint8_t params[11];  // bytes 0-9 as the row columns; byte 10 is cleared at note events
    float inc1, inc2;    // table periods per frame
    double phase1, phase2;
    float envPos, envInc;
    float level1, level2;
    float cutoffBase, envDepth;  // Hz
    float resonance;
    uint32_t attack;   // 0..60
    uint32_t release;  // frames left of the fade-out; 0 = not fading
    int32_t active;
    StateVariableFilter filter;
    // Coefficients last given to the filter: a frame whose cutoff and resonance are unchanged
    // skips the sine (the result would be identical).
    float lastCutoff, lastResonance;
};

class ToneSynth : public SynthUnit {
public:
    ToneSynth(int32_t rows, const uint8_t* columnMajor);
    void nextRow() override;
    int32_t render(float* buffer, int32_t frames, float gain) override;
    std::unique_ptr<SynthUnit> clone() const override;
    void copyStateFrom(const SynthUnit& other) override;

    ToneVoice playing;
    ToneVoice releasing;
    int32_t pendingNote = 255;  // 0 none, 255 note off, else the note to start at the next render
    float pitchTable[255];      // Hz; entry 0x21 = 65.4064
};
