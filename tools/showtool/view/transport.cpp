/*
 * Implements the viewer's transport arithmetic. makeSongGrid turns a song clock into a sorted list
 * of row start times; rowAt binary-searches that list to give the song position, the tracker's
 * current row and the beat or bar seeks. The other functions are small pure helpers for the
 * tracker window, hex cells, loop wrap, speed steps, the clock and screenshot names, and nothing
 * keeps state between calls.
 */
#include "view/transport.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

SongGrid makeSongGrid(const authoring::SongClock& clock, int32_t end) {
    SongGrid grid;
    // A zero tempo or row speed would divide by zero in the frame step, so such a clock gives an
    // empty grid.
    if (clock.tempo <= 0 || clock.rowSpeed <= 0) return grid;
    // Walks the rows as rowStartFrame does, one addition a row instead of a walk per row.
    constexpr int64_t kFramesPerMinute = 2646000;  // 60 x 44100
    constexpr int64_t kFramesPerCentisecond = 441;
    int32_t speed = clock.rowSpeed;
    int64_t frame = 0;
    for (size_t row = 0;; ++row) {
        // Rounds to the nearest centisecond: 220 frames gives 0 and 221 gives 1.
        const int64_t cs = (frame + kFramesPerCentisecond / 2) / kFramesPerCentisecond;
        if (cs > end) break;
        grid.rowStarts.push_back(static_cast<int32_t>(cs));
        // The speed set on a row is applied after its start is pushed, so it sets that row's own
        // length; 0xFF keeps the running speed.
        if (row < clock.rowSpeeds.size() && clock.rowSpeeds[row] != 0xFF) speed = clock.rowSpeeds[row];
        frame += kFramesPerMinute / (static_cast<int64_t>(clock.tempo) * speed);
    }
    return grid;
}

namespace {

// The last row whose start is at or before t (0 before the first).
int32_t rowAt(const SongGrid& grid, int32_t t) {
    const auto after = std::upper_bound(grid.rowStarts.begin(), grid.rowStarts.end(), t);
    return after == grid.rowStarts.begin() ? 0 : static_cast<int32_t>(after - grid.rowStarts.begin() - 1);
}

}  // namespace

int32_t songRowAt(const SongGrid& grid, int32_t t) { return grid.rowStarts.empty() ? -1 : rowAt(grid, t); }

TrackerSpan trackerSpan(int32_t current, int32_t rows, int32_t shown) {
    if (rows <= 0 || shown <= 0) return {};
    shown = std::min(shown, rows);
    // With 100 rows and 8 shown, row 10 gives 8..15, while row 98 is clamped to 92..99.
    const int32_t first = std::clamp(current - shown / 4, 0, rows - shown);
    return {first, first + shown - 1};
}

std::string trackerCells(const uint8_t* data, int32_t rows, int32_t columns, int32_t row) {
    std::string out;
    for (int32_t c = 0; c < columns; ++c) {
        // The block is stored column by column, so byte (c, row) sits at c * rows + row.
        const uint8_t b = data[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(row)];
        char cell[4];
        if (b == 0xFF) std::snprintf(cell, sizeof cell, "..");
        else std::snprintf(cell, sizeof cell, "%02X", b);
        if (c) out += ' ';
        out += cell;
    }
    return out;
}

SongPosition songPositionAt(const SongGrid& grid, int32_t t) {
    const int32_t row = rowAt(grid, t);
    // Row 37 gives bar 2, beat 37 / 4 % 4 = 1, row 1.
    return {row / kRowsPerBar, row / kRowsPerBeat % 4, row % kRowsPerBeat};
}

std::string songPositionLabel(const SongPosition& p) {
    std::string text = "bar " + std::to_string(p.bar) + " beat " + std::to_string(p.beat);
    if (p.row) text += "." + std::to_string(p.row);
    return text;
}

int32_t seekTarget(SeekKey key, SeekStep step, int32_t t, int32_t end, const SongGrid& grid) {
    switch (key) {
    case SeekKey::Home: return 0;
    case SeekKey::End: return end;
    default: break;
    }
    const bool forward = key == SeekKey::Right;
    int32_t target = t + (forward ? 100 : -100);
    if (step != SeekStep::Second && !grid.rowStarts.empty()) {
        // The nearest start of a beat (a bar) strictly after t, or strictly before it.
        const int32_t rows = step == SeekStep::Beat ? kRowsPerBeat : kRowsPerBar;
        const int32_t count = static_cast<int32_t>(grid.rowStarts.size());
        target = forward ? end : 0;
        if (forward) {
            // Searches from the first boundary after t's row; if no later start exists, the target
            // stays `end`.
            for (int32_t row = (rowAt(grid, t) / rows + 1) * rows; row < count; row += rows)
                if (grid.rowStarts[static_cast<size_t>(row)] > t) {
                    target = grid.rowStarts[static_cast<size_t>(row)];
                    break;
                }
        } else {
            // Starts at t's own boundary and needs a start strictly below t, so from exactly on a
            // beat it goes to the one before; if none is found, the target is 0.
            for (int32_t row = rowAt(grid, t) / rows * rows; row >= 0; row -= rows)
                if (grid.rowStarts[static_cast<size_t>(row)] < t) {
                    target = grid.rowStarts[static_cast<size_t>(row)];
                    break;
                }
        }
    }
    return std::clamp(target, 0, end);
}

bool loopPlays(const LoopRange& loop) { return loop.on && loop.in >= 0 && loop.in < loop.out; }

// Wraps only once t is past `out`, so `out` itself still plays.
int32_t loopWrap(const LoopRange& loop, int32_t t) { return loopPlays(loop) && t > loop.out ? loop.in : t; }

int32_t stepSpeed(int32_t index, int32_t steps) { return std::clamp(index + steps, 0, kSpeedCount - 1); }

int32_t clockTime(int32_t from, double elapsedSeconds, float speed) {
    // Truncates: 1.234 s at 0.5x adds 61.7, which becomes 61 cs.
    return from + static_cast<int32_t>(elapsedSeconds * 100.0 * static_cast<double>(speed));
}

std::string screenshotName(const std::string& name, int32_t t) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", t);
    return name + "-" + digits + ".png";
}

}  // namespace viewer
