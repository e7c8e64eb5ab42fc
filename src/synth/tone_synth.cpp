#include "synth/tone_synth.h"

#include <cmath>

#include "format/song_format.h"

namespace {

constexpr int TONE_ROW_SIZE = 11;
constexpr int TONE_NOTE_COLUMN = 10;
constexpr uint32_t ATTACK_FRAMES = 60;
constexpr uint32_t RELEASE_FRAMES = 600;

void clearVoice(ToneVoice& v) {
    v = ToneVoice{};
    v.lastCutoff = -1.0f;  // never a real cutoff: the first filtered frame sets coefficients
}

// Adds one frame of `v` to out[0], out[1]. Always inlined, so that the voice's state stays in
// registers across the frames.
[[gnu::always_inline]] inline void renderVoiceFrame(ToneVoice& v, float* out, float gain) {
    float s = (waveLookup(static_cast<float>(v.phase1), v.params[0]) * v.level1 +
               waveLookup(static_cast<float>(v.phase2), v.params[1]) * v.level2) *
              0.5f * gain;
    if (v.release != 0) {
        s = s * static_cast<float>(v.release) * 0.0016666667f;  // 1/600
        --v.release;
    }
    if (v.attack < ATTACK_FRAMES) {
        s = s * static_cast<float>(v.attack) * 0.016666668f;  // 1/60
        ++v.attack;
    }
    int32_t mode = v.params[5];
    if (mode != FILTER_NONE) {
        float e = v.envPos <= 1.0f ? envelopeCurve(v.envPos, 65535) * v.envDepth : 0.0f;
        float cutoff = e + v.cutoffBase;
        if (cutoff > 22050.0f) cutoff = 22050.0f;
        if (cutoff != v.lastCutoff || v.resonance != v.lastResonance) {
            v.filter.setCoefficients(cutoff, v.resonance);
            v.lastCutoff = cutoff;
            v.lastResonance = v.resonance;
        }
        s = v.filter.process(s, mode);
    }
    out[0] += s;
    out[1] += s;
    v.envPos += v.envInc;
    v.phase1 += v.inc1;
    v.phase2 += v.inc2;
}

}  // namespace

ToneSynth::ToneSynth(int32_t rows_, const uint8_t* columnMajor) : SynthUnit(rows_, columnMajor, TONE_ROW_SIZE) {
    clearVoice(playing);
    clearVoice(releasing);
    playing.params[0] = WAVE_SAW;
    for (int i = 0; i < 255; ++i) {
        int n = (i & 15) + 12 * (i >> 4) - 1;
        pitchTable[i] = static_cast<float>(16.3516 * std::pow(2.0, n / 12.0));
    }
}

std::unique_ptr<SynthUnit> ToneSynth::clone() const { return std::unique_ptr<SynthUnit>(new ToneSynth(*this)); }

void ToneSynth::copyStateFrom(const SynthUnit& other) {
    const ToneSynth& o = static_cast<const ToneSynth&>(other);
    copyBaseState(o);
    playing = o.playing;
    releasing = o.releasing;
    pendingNote = o.pendingNote;
}

void ToneSynth::nextRow() {
    const uint8_t* row = takeRow();
    if (!row) return;
    applyRowBytes(row, playing.params, TONE_NOTE_COLUMN);
    // In the note column 0xFF is note off, not "keep".
    if (row[TONE_NOTE_COLUMN] != 0) pendingNote = row[TONE_NOTE_COLUMN];
}

int32_t ToneSynth::render(float* buffer, int32_t frames, float gain) {
    if (pendingNote != 0) {
        // Either way the current note moves to the releasing slot, cutting any older tail there;
        // the copy of an inactive voice stays silent.
        releasing = playing;
        releasing.release = RELEASE_FRAMES;
        playing.params[TONE_NOTE_COLUMN] = 0;
        if (pendingNote == 255) {
            playing.active = 0;
        } else {
            float f1 = pitchTable[pendingNote];
            float f2 = static_cast<float>(f1 * std::pow(1.0594630943592953, (playing.params[4] - 128) * 0.0078125));
            playing.release = 0;
            playing.phase1 = playing.phase2 = 0.0;
            playing.inc1 = f1 * 0.000011337868f;  // 1/88200
            playing.inc2 = f2 * 0.000011337868f;
            playing.envPos = 0.0f;
            playing.attack = 0;
            playing.active = 1;
            playing.filter.reset();
        }
        pendingNote = 0;
    }

    const uint8_t* p = playing.params;
    playing.level1 = p[2] * 0.0039215688f;
    playing.level2 = p[3] * 0.0039215688f;
    playing.envInc = (256.0f / static_cast<float>(p[8])) * 0.000022675737f;  // byte 0: infinite step
    playing.cutoffBase = p[6] * 86.47058868408203f;
    playing.resonance = p[7] * 0.00390625f;
    playing.envDepth = p[9] * 100.0f;

    // The voices run as local copies, so that their state stays in registers: the output buffer
    // could alias the members as far as the compiler knows.
    ToneVoice now = playing, tail = releasing;
    for (int32_t k = 0; k < frames; ++k) {
        float* out = buffer + 2 * k;
        out[0] = 0.0f;
        out[1] = 0.0f;
        if (tail.active != 0 && tail.release != 0) renderVoiceFrame(tail, out, gain);
        if (now.active) renderVoiceFrame(now, out, gain);
    }
    playing = now;
    releasing = tail;
    return 1;
}
