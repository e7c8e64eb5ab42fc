// Event times written in the song's units: rows from the tempo and the master track's speeds,
// bars and beats of sixteen and four rows, and the show time a row is heard at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "authoring/authoring.h"
#include "authoring/song_clock.h"

namespace {

namespace fs = std::filesystem;
using namespace authoring;

// A song whose master track alternates speeds 3 and 5 for `rows` rows at tempo 130: rows of
// 2646000 / 390 = 6784 and 2646000 / 650 = 4070 frames.
SongClock swingClock(int rows) {
    Song s;
    s.tempo = 130;
    s.rowSpeed = 5;
    SongUnit track;
    track.rows = static_cast<uint16_t>(rows);
    track.data.assign(static_cast<size_t>(2 * rows), 0xFF);
    for (int r = 0; r < rows; ++r) track.data[static_cast<size_t>(rows + r)] = r % 2 ? 5 : 3;
    s.units.push_back(track);
    SongClock c;
    std::string error;
    EXPECT_TRUE(songClock(s, c, error)) << error;
    return c;
}

TEST(SongClock, SongTimesGiveTheCentisecondTheRowIsHeardAt) {
    const SongClock swing = swingClock(1856);
    const SongClock shortTrack = swingClock(64);
    SongClock steady;  // marlin: tempo 126, speed 4, every row 5250 frames
    steady.tempo = 126;
    steady.rowSpeed = 4;
    struct Case {
        const SongClock* clock;
        const char* text;
        int64_t centiseconds;
    } cases[] = {
        {&swing, "bar 0", 0},
        {&swing, "row 1", 15},                // 6784 frames = 15.38 cs
        {&swing, "row 2", 25},                // 10854 = 24.61
        {&swing, "bar 0 beat 1", 49},         // 21708 = 49.22
        {&swing, "bar 1", 197},               // 86832 = 196.90
        {&swing, "bar 12 beat 3", 2510},      // 12 × 86832 + 3 × 21708 = 1107108 = 2510.45
        {&swing, "bar 12 beat 3 row 1", 2526},  // + 6784 = 1113892 = 2525.83
        {&swing, "bar 5 - 1", 983},           // 434160 = 984.49, less one
        {&swing, "bar 5 +10", 994},
        {&swing, "bar 5", 984},               // 40 × (6784 + 4070) = 434160 = 984.49
        // Past the master track's 64 rows its last speed (5) stays: 32 × 10854 + 16 × 4070 =
        // 412448 frames = 935.25 cs.
        {&shortTrack, "bar 5", 935},
        {&steady, "bar 1", 190},              // 84000 = 190.48
        {&steady, "bar 124 beat 1", 23667},   // 1988 rows × 5250 = 10437000 = 23666.67
    };
    for (const Case& c : cases) {
        int64_t cs = -1;
        std::string error;
        EXPECT_TRUE(parseSongTime(*c.clock, c.text, cs, error)) << c.text << ": " << error;
        EXPECT_EQ(cs, c.centiseconds) << c.text;
    }
    EXPECT_EQ(songPositionText(swing, 2510), "bar 12 beat 3");
    EXPECT_EQ(songPositionText(swing, 2526), "bar 12 beat 3.1");
    EXPECT_EQ(songPositionText(steady, 189), "bar 0 beat 3.3");
}

TEST(SongClock, MalformedSongTimesSayWhatIsWritten) {
    const SongClock c = swingClock(4);
    for (const char* text : {"bar", "bar x", "bar 1 beat 4", "bar 1 beat 1 row 4", "beat 3", "row 2 + ", "row 2 * 3",
                             "bar 1 beat", "bar -1", "row 1 2"}) {
        int64_t cs;
        std::string error;
        EXPECT_FALSE(parseSongTime(c, text, cs, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SongClock, ProjectEventsMayBeTimedInTheMusicsBars) {
    fs::path dir = fs::path(testing::TempDir()) / "song_clock_project";
    fs::create_directories(dir / "music");
    std::ofstream(dir / "music" / "song.yaml") << "variant: marlin\nsong:\n  tempo: 126\n  speed: 4\n  rows: 32\n";
    std::ofstream(dir / "main.yaml") << "variant: marlin\nmusic: music/song.yaml\nevents:\n"
                                        "  - {type: NoOp, start: bar 1, end: bar 1 beat 2 - 1}\n"
                                        "  - {type: NoOp, start: 7, end: row 3}\n";
    Source source;
    Diagnostics d;
    ASSERT_TRUE(readSourceFile((dir / "main.yaml").string(), source, d)) << d.text();
    ASSERT_EQ(source.project.events.size(), 2u);
    EXPECT_EQ(source.project.events[0].start, 190);  // 16 × 5250 = 84000 frames = 190.48 cs
    EXPECT_EQ(source.project.events[0].end, 285);    // 24 × 5250 = 126000 = 285.71, rounded, less one
    EXPECT_EQ(source.project.events[1].start, 7);
    EXPECT_EQ(source.project.events[1].end, 36);     // 15750 = 35.71

    // Without the music, a time in bars says what it needs.
    std::ofstream(dir / "bare.yaml") << "variant: marlin\nevents:\n  - {type: NoOp, start: bar 1, end: 400}\n";
    Diagnostics d2;
    EXPECT_FALSE(readSourceFile((dir / "bare.yaml").string(), source, d2));
    ASSERT_FALSE(d2.list.empty());
    EXPECT_EQ(d2.list[0].where, (dir / "bare.yaml").string() + ":3");
    EXPECT_NE(d2.list[0].message.find("music: song.yaml"), std::string::npos) << d2.list[0].message;
}

}  // namespace
