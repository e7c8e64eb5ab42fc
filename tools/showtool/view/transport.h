// The viewer's transport, apart from its window: where the song's rows, beats and bars fall in
// show time, what a seek key moves to, the loop, and the playback speeds. Pure: tests use it
// without a window.
//
// Keys (showtool view): Left and Right step one second back and on; with Shift, to the previous or
// next beat start; with Ctrl, to the previous or next bar start; Home goes to 0 and End to the
// show's end. A step never leaves 0 .. end. Without a song (a stream file), beats and bars step a
// second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/song_clock.h"

namespace viewer {

inline constexpr int32_t kRowsPerBeat = 4;
inline constexpr int32_t kRowsPerBar = 16;

// The show time (centiseconds) each row of a song starts at, rounded to the nearest as the
// authoring format's song times are ("bar 12 beat 3" is the same centisecond in a source and in
// the viewer), for every row that starts at or before `end`. Empty: no song.
struct SongGrid {
    std::vector<int32_t> rowStarts;
};
SongGrid makeSongGrid(const authoring::SongClock& clock, int32_t end);

// The song position at show time t: the last row whose start has come, counted from 0 as the
// authoring format counts (bar, beat within the bar 0..3, row within the beat 0..3).
struct SongPosition {
    int32_t bar = 0, beat = 0, row = 0;
};
SongPosition songPositionAt(const SongGrid& grid, int32_t t);
// "bar 12 beat 3" or "bar 12 beat 3.1" for a beat's later rows, as the authoring format writes it.
std::string songPositionLabel(const SongPosition& p);

// The song row playing at show time t: the last row whose start has come (0 before the first, -1
// without a song).
int32_t songRowAt(const SongGrid& grid, int32_t t);

// The rows a tracker lists around row `current` of a track of `rows` rows: `shown` rows (fewer
// when the track is shorter) with the current one a quarter of the way down, held within the
// track. An empty span (first > last) when the track has no rows.
struct TrackerSpan {
    int32_t first = 0, last = -1;
};
TrackerSpan trackerSpan(int32_t current, int32_t rows, int32_t shown);

// One row of a unit's track as the tracker writes it: each column's byte in two hex digits, ".."
// for 0xFF (the column keeps its value), separated by spaces. `data` is the unit's block, stored
// column by column (`rows` bytes a column), as the song module stores it.
std::string trackerCells(const uint8_t* data, int32_t rows, int32_t columns, int32_t row);

enum class SeekKey : uint8_t { Left, Right, Home, End };
enum class SeekStep : uint8_t { Second, Beat, Bar };  // no modifier, Shift, Ctrl

// Where a seek key moves show time t in a show that ends at `end`.
int32_t seekTarget(SeekKey key, SeekStep step, int32_t t, int32_t end, const SongGrid& grid);

// A loop from `in` to `out` (inclusive, centiseconds); it plays while on and in < out.
struct LoopRange {
    int32_t in = -1, out = -1;
    bool on = false;
};
bool loopPlays(const LoopRange& loop);
// The time to play at when the clock reads t: back to `in` once t has gone past `out` while the
// loop plays, else t itself.
int32_t loopWrap(const LoopRange& loop, int32_t t);

// Playback speeds, slowest first; 1x plays the music, the others are silent.
inline constexpr float kSpeeds[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
inline constexpr int32_t kSpeedCount = static_cast<int32_t>(sizeof kSpeeds / sizeof kSpeeds[0]);
inline constexpr int32_t kNormalSpeed = 3;
// The index `steps` away from `index`, held within the table.
int32_t stepSpeed(int32_t index, int32_t steps);

// Show time after `elapsedSeconds` of real time at `speed` from `from`, truncated to centiseconds.
int32_t clockTime(int32_t from, double elapsedSeconds, float speed);

// A screenshot's file name: NAME-TTTTTT.png with the show time in six digits.
std::string screenshotName(const std::string& name, int32_t t);

}  // namespace viewer
