// The viewer's transport: song positions from show time, where the seek keys go, the loop, the
// speeds. Row starts are worked out by hand from the row lengths: at tempo 130, speed 3 gives
// 2646000 / 390 = 6784 frames and speed 5 gives 4070 (kestrel's swing, a pair 10854 frames); at
// tempo 126 speed 4 every row is 5250 frames (marlin); a row starting at frame F is at F / 441
// centiseconds, rounded.
#include <gtest/gtest.h>

#include "view/transport.h"

namespace {

using namespace viewer;

authoring::SongClock swingClock() {
    authoring::SongClock c;
    c.tempo = 130;
    c.rowSpeed = 5;
    for (int r = 0; r < 64; ++r) c.rowSpeeds.push_back(r % 2 ? 5 : 3);
    return c;
}

authoring::SongClock steadyClock() {
    authoring::SongClock c;
    c.tempo = 126;
    c.rowSpeed = 4;
    return c;
}

TEST(ViewerTransport, SongPositionIsTheLastRowStartedByThatTime) {
    const SongGrid swing = makeSongGrid(swingClock(), 1000);
    const SongGrid steady = makeSongGrid(steadyClock(), 1000);
    struct Case {
        const SongGrid* grid;
        int32_t t;
        const char* label;
    } cases[] = {
        {&swing, 0, "bar 0 beat 0"},
        {&swing, 14, "bar 0 beat 0"},    // row 1 starts at 6784 frames = 15.38 cs -> 15
        {&swing, 15, "bar 0 beat 0.1"},
        {&swing, 48, "bar 0 beat 0.3"},  // row 4 at 21708 = 49.22 -> 49
        {&swing, 49, "bar 0 beat 1"},
        {&swing, 196, "bar 0 beat 3.3"},  // row 16 at 86832 = 196.90 -> 197
        {&swing, 197, "bar 1 beat 0"},
        {&swing, 212, "bar 1 beat 0.1"},  // row 17 at 93616 = 212.28 -> 212
        {&steady, 47, "bar 0 beat 0.3"},  // row 4 at 21000 = 47.62 -> 48
        {&steady, 48, "bar 0 beat 1"},
        {&steady, 190, "bar 1 beat 0"},   // row 16 at 84000 = 190.48 -> 190
        {&steady, 999, "bar 5 beat 0.3"},  // row 83 (5 x 16 + 3) at 435750 = 988.10 -> 988; row 84 at 1000
    };
    for (const Case& c : cases) EXPECT_EQ(songPositionLabel(songPositionAt(*c.grid, c.t)), c.label) << "t=" << c.t;
    // Past the master track's 64 rows its last speed (5) stays: row 64 at 32 x 10854 = 347328
    // frames (787.59 -> 788), row 65 at + 4070 = 351398 (796.82 -> 797).
    EXPECT_EQ(swing.rowStarts[64], 788);
    EXPECT_EQ(swing.rowStarts[65], 797);
    EXPECT_EQ(songPositionLabel(songPositionAt(swing, 797)), "bar 4 beat 0.1");
}

TEST(ViewerTransport, SeekKeysStepSecondsBeatsAndBarsWithinTheShow) {
    const SongGrid swing = makeSongGrid(swingClock(), 1000);
    const SongGrid none;
    using K = SeekKey;
    using S = SeekStep;
    struct Case {
        K key;
        S step;
        int32_t t;
        const SongGrid* grid;
        int32_t expected;
    } cases[] = {
        {K::Right, S::Second, 50, &swing, 150},
        {K::Left, S::Second, 50, &swing, 0},      // held at the start
        {K::Right, S::Second, 950, &swing, 1000},  // held at the end
        {K::Right, S::Beat, 0, &swing, 49},
        {K::Right, S::Beat, 48, &swing, 49},
        {K::Right, S::Beat, 49, &swing, 98},       // row 8 at 43416 = 98.45 -> 98
        {K::Left, S::Beat, 50, &swing, 49},
        {K::Left, S::Beat, 49, &swing, 0},
        {K::Left, S::Beat, 0, &swing, 0},
        {K::Right, S::Bar, 0, &swing, 197},
        {K::Right, S::Bar, 197, &swing, 394},      // row 32 at 173664 = 393.80 -> 394
        {K::Left, S::Bar, 200, &swing, 197},
        {K::Left, S::Bar, 197, &swing, 0},
        // Past the master track's 64 rows its last speed (5) stays: bar 5 starts at 32 x 10854 +
        // 16 x 4070 = 412448 frames = 935.25 -> 935; from 990 the next beat (row 88, 1009.09) is
        // past the end.
        {K::Right, S::Bar, 900, &swing, 935},
        {K::Right, S::Beat, 990, &swing, 1000},
        {K::Right, S::Beat, 50, &none, 150},       // no song: a second
        {K::Left, S::Bar, 250, &none, 150},
        {K::Home, S::Second, 500, &swing, 0},
        {K::End, S::Bar, 500, &swing, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seekTarget(c.key, c.step, c.t, 1000, *c.grid), c.expected)
            << "key " << static_cast<int>(c.key) << " step " << static_cast<int>(c.step) << " from " << c.t;
}

TEST(ViewerTransport, LoopGoesBackToItsInPointPastItsOutPoint) {
    struct Case {
        LoopRange loop;
        int32_t t, expected;
    } cases[] = {
        {{100, 200, true}, 150, 150},
        {{100, 200, true}, 200, 200},  // the out point still plays
        {{100, 200, true}, 201, 100},
        {{100, 200, true}, 50, 50},    // before the loop: plays on into it
        {{100, 200, false}, 201, 201},  // switched off
        {{300, 200, true}, 301, 301},   // in after out: no loop
        {{-1, 200, true}, 201, 201},    // no in point yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(loopWrap(c.loop, c.t), c.expected) << c.loop.in << ".." << c.loop.out << " at " << c.t;
}

TEST(ViewerTransport, SpeedsClockAndScreenshotNames) {
    EXPECT_EQ(kSpeeds[kNormalSpeed], 1.0f);
    EXPECT_EQ(kSpeeds[0], 0.25f);
    EXPECT_EQ(kSpeeds[kSpeedCount - 1], 2.0f);
    EXPECT_EQ(stepSpeed(kNormalSpeed, 1), kNormalSpeed + 1);
    EXPECT_EQ(stepSpeed(kSpeedCount - 1, 1), kSpeedCount - 1);
    EXPECT_EQ(stepSpeed(0, -1), 0);
    EXPECT_EQ(clockTime(100, 1.5, 0.5f), 175);  // 1.5 s at half speed: 75 cs
    EXPECT_EQ(clockTime(0, 2.0, 2.0f), 400);
    EXPECT_EQ(clockTime(0, 0.999, 1.0f), 99);    // truncated
    EXPECT_EQ(screenshotName("kestrel", 12345), "kestrel-012345.png");
    EXPECT_EQ(screenshotName("marlin", 0), "marlin-000000.png");
}

TEST(ViewerTransport, TrackerRowsAroundTheRowPlaying) {
    // The row playing: the swing grid's starts as worked out above (row 1 at 15, row 4 at 49, row
    // 17 at 212); -1 without a song.
    const SongGrid swing = makeSongGrid(swingClock(), 1000);
    EXPECT_EQ(songRowAt(swing, 0), 0);
    EXPECT_EQ(songRowAt(swing, 14), 0);
    EXPECT_EQ(songRowAt(swing, 15), 1);
    EXPECT_EQ(songRowAt(swing, 49), 4);
    EXPECT_EQ(songRowAt(swing, 212), 17);
    EXPECT_EQ(songRowAt(SongGrid{}, 100), -1);

    // 32 rows shown, the current one 8 rows down, held within the track.
    const struct {
        int32_t current, rows, shown, first, last;
    } spans[] = {
        {100, 1856, 32, 92, 123},
        {3, 1856, 32, 0, 31},        // near the start: from row 0
        {1850, 1856, 32, 1824, 1855},  // near the end: the last 32
        {5, 10, 32, 0, 9},           // a short track: all of it
        {-1, 10, 32, 0, 9},          // no row yet
        {0, 0, 32, 0, -1},           // no rows: nothing
    };
    for (const auto& c : spans) {
        const TrackerSpan span = trackerSpan(c.current, c.rows, c.shown);
        EXPECT_EQ(span.first, c.first) << c.current << " of " << c.rows;
        EXPECT_EQ(span.last, c.last) << c.current << " of " << c.rows;
    }

    // Three rows of two columns stored column by column: column 0 is 10 FF 2A, column 1 is 00 7F FF.
    const uint8_t block[] = {0x10, 0xFF, 0x2A, 0x00, 0x7F, 0xFF};
    EXPECT_EQ(trackerCells(block, 3, 2, 0), "10 00");
    EXPECT_EQ(trackerCells(block, 3, 2, 1), ".. 7F");
    EXPECT_EQ(trackerCells(block, 3, 2, 2), "2A ..");
}

}  // namespace
