// The SongModule's layout constants, shared by the song loader, the module validator and the song
// writer of the authoring tool.
//
// A module is: magic "TQX\0", tempo (u8), row speed (u8), song length in rows (s32, not read by
// the player), N units (u8), N type bytes, N render-order indices (the master unit 0 last),
// M routes (u8) of 3 bytes (source, destination, gain 0..255), then one data block per unit in
// unit order. All multi-byte integers are little-endian.
//
// Data blocks: the SongTrack (type 0) has u16 L rows, then L master-volume bytes and, in kestrel
// only, L row-speed bytes. A unit with a class has u16 R rows, then R x S bytes stored column by
// column (the R bytes of column 0, then column 1, ...), S being the row size of its type. Any
// other type has no block at all.
#pragma once

#include <cstdint>

#include "format/variant.h"

enum SongUnitType : uint8_t {
    UNIT_SONG_TRACK = 0,  // master volume and row speed per row; no object
    UNIT_DRUM_SYNTH = 1,
    UNIT_DISTORTION = 2,
    UNIT_TONE_SYNTH = 3,
    UNIT_FILTER = 4,
    UNIT_ECHO = 5,
    UNIT_MOD_DELAY = 8,  // kestrel only
    UNIT_EQUALIZER = 9,  // kestrel only
};

// Columns of a unit type's rows: parameter columns first, then the event columns that fire notes
// or triggers. The row size is their sum.
struct UnitTypeColumns {
    uint8_t parameterColumns;
    uint8_t eventColumns;
};

// Types 6 and 7 have entries but no class: such a unit has no data and no object.
inline constexpr UnitTypeColumns kestrelUnitTypeColumns[10] = {
    {5, 0}, {14, 3}, {2, 0}, {10, 1}, {3, 0}, {10, 0}, {1, 0}, {12, 1}, {3, 0}, {9, 0},
};
inline constexpr UnitTypeColumns marlinUnitTypeColumns[8] = {
    {5, 0}, {14, 3}, {2, 0}, {10, 1}, {3, 0}, {10, 0}, {1, 0}, {12, 1},
};

inline constexpr int SONG_HEADER_TEMPO = 4;
inline constexpr int SONG_HEADER_ROW_SPEED = 5;
inline constexpr int SONG_HEADER_LENGTH = 6;
inline constexpr int SONG_HEADER_UNIT_COUNT = 10;
inline constexpr int SONG_HEADER_SIZE = 11;
inline constexpr int SONG_ROUTE_SIZE = 3;
inline constexpr int SONG_MAX_ROW_SIZE = 17;  // DrumSynth

// Number of entries of the variant's unitTypeColumns table.
inline int unitTypeCount(Variant v) { return v == Variant::Marlin ? 8 : 10; }

inline const UnitTypeColumns* unitTypeColumns(Variant v) {
    return v == Variant::Marlin ? marlinUnitTypeColumns : kestrelUnitTypeColumns;
}

// True for the types that become a unit object (and so carry a column-major data block).
inline bool unitTypeHasClass(Variant v, int type) {
    switch (type) {
    case UNIT_DRUM_SYNTH: case UNIT_DISTORTION: case UNIT_TONE_SYNTH: case UNIT_FILTER: case UNIT_ECHO:
        return true;
    case UNIT_MOD_DELAY: case UNIT_EQUALIZER:
        return v != Variant::Marlin;
    default:
        return false;
    }
}

// Row size S of a type with a class, else 0.
inline int unitRowSize(Variant v, int type) {
    if (!unitTypeHasClass(v, type)) return 0;
    const UnitTypeColumns& c = unitTypeColumns(v)[type];
    return c.parameterColumns + c.eventColumns;
}

// Bytes per SongTrack row: master volume, and in kestrel the row speed.
inline int songTrackColumns(Variant v) { return v == Variant::Marlin ? 1 : 2; }

// A parameter column whose bytes must lie in [low, high] where a row sets them (0xFF, "keep",
// always passes). The module validator and the authoring checker both judge by this table.
struct SongColumnRange {
    uint8_t type;
    uint8_t column;
    uint8_t low, high;
    const char* name;    // the column as the module validator names it
    const char* kind;    // what one of its bytes is
    bool setInFirstRow;  // the unit's start value would be unusable, so row 0 must set it
};

inline constexpr SongColumnRange kSongColumnRanges[] = {
    {UNIT_TONE_SYNTH, 0, 0, 5, "waveform 1", "a waveform", false},
    {UNIT_TONE_SYNTH, 1, 0, 5, "waveform 2", "a waveform", false},
    {UNIT_TONE_SYNTH, 5, 0, 4, "filter mode", "a filter mode", false},
    {UNIT_FILTER, 0, 0, 4, "filter mode", "a filter mode", false},
    {UNIT_ECHO, 4, 1, 255, "left delay", "an echo delay", true},  // a line of 0 frames
    {UNIT_ECHO, 5, 1, 255, "right delay", "an echo delay", true},
};
