// The song: a SongModule turned into live units (`loadSong`), the sequencer that applies one row
// of every track at a time (`stepRow`) and the mixer that renders a block of the whole song
// (`renderMix`).
//
// Audio is 44100 frames per second, stereo, interleaved left/right floats; a frame is one pair.
// A block is at most 44100 frames, and the audio thread never lets a block cross a row boundary:
// it calls `stepRow` before the first frame and whenever `songState.framesToRow` runs out.
//
// The player trusts its embedded module; a module read from a file goes through `validateSong`
// first, which refuses anything that would make the loader or the units misbehave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/variant.h"
#include "synth/synth_unit.h"

inline constexpr int32_t SAMPLE_RATE = 44100;
inline constexpr int32_t MAX_BLOCK_FRAMES = 44100;
inline constexpr int32_t UNIT_BUFFER_FLOATS = 176400;  // 88200 frames, twice the largest block

// One song, as loaded. Only the audio thread touches it once playback has begun.
struct SongState {
    int32_t unitCount = 0;
    std::vector<std::unique_ptr<SynthUnit>> units;  // empty for unit 0 and types without a class
    // Pointers into the module, which stays in memory while the song plays.
    const uint8_t* unitTypes = nullptr;
    const uint8_t* renderOrder = nullptr;  // unitCount entries, the master unit 0 last
    const uint8_t* routes = nullptr;       // routeCount x (source, destination, gain)
    int32_t routeCount = 0;
    const uint8_t* trackVolume = nullptr;  // SongTrack columns, trackRows bytes each
    const uint8_t* trackSpeed = nullptr;   // kestrel only
    int32_t trackRows = 0;
    int32_t trackRow = 0;  // next SongTrack row

    int32_t tempo = 0;
    int32_t rowSpeed = 0;
    int32_t rowLength = 0;   // frames per row: 2646000 / (tempo * rowSpeed)
    int32_t songLength = 0;  // from the header; not used for playing
    int32_t framesToRow = 0;  // frames left of the current row; stepRow sets it to rowLength
    uint8_t masterVolume = 254;  // applied by the conversion to 16-bit output

    std::vector<float> unitBuffers;  // unitCount x UNIT_BUFFER_FLOATS; unit 0's is the master bus

    float* unitBuffer(int32_t unit) { return unitBuffers.data() + static_cast<size_t>(unit) * UNIT_BUFFER_FLOATS; }
};

extern SongState songState;

// Checks a module read from a file against the current variant: header, unit types, render order,
// routes, data blocks that fit exactly, and the bytes that would be out of range for a unit
// (waveforms 0..5, filter modes 0..4, echo delays 1..255, row speeds 1..255). On failure returns
// false with `error` naming the byte offset and what is wrong.
bool validateSong(const uint8_t* module, size_t length, Variant variant, std::string& error);

// Parses the module (trusted) into songState, for the current variant. The wave and curve tables
// must be built before the song renders.
void loadSong(const uint8_t* module);

// Frees the song and returns songState to its initial values.
void releaseSong();

// Applies the next row of every unit and of the SongTrack; sets framesToRow to the row length.
void stepRow();

// Renders `frames` (at most MAX_BLOCK_FRAMES) frames of the song into out (2 x frames floats).
void renderMix(float* out, int32_t frames);
