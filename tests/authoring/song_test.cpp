// The song module: patterns, column specs and units as text, the problems of bad songs, and the
// engine's synth loading what was compiled.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring_test_support.h"
#include "format/variant.h"
#include "synth/song.h"

namespace {

using namespace authoring_test;

TEST(AuthoringSongs, PatternsExpandIntoColumnMajorRowTracks) {
    // Two units: the master (type 0) and a ToneSynth whose 11 columns of 4 rows are stored column
    // by column; unwritten parameter cells are FF (keep), the note column holds C-4 = 0x41, off =
    // FF, an empty cell 0 and D#5 = 0x54.
    std::vector<uint8_t> bytes = compileText(R"(
song:
  tempo: 130
  speed: 5
  units:
    - {name: lead, type: ToneSynth, set: {wave1: saw}}
  patterns:
    tune: |
      C-4
      off
      ---
      D#5
  sequence:
    - {lead: tune}
)");
    // The table stops partway through the lead unit's cells; its remaining columns are appended
    // below so each column's four cells stay visible.
    std::vector<uint8_t> expected = {'T', 'Q', 'X', 0, 130, 5, 4, 0, 0, 0, 2, 0, 3, 1, 0, 0,
                                     4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 2, 0xFF, 0xFF, 0xFF};
    // Nine more parameter columns of four FF (keep) cells, c running 1 to 9.
    for (int c = 1; c < 10; ++c) expected.insert(expected.end(), 4, 0xFF);
    // The note column is written last, one byte per pattern row: C-4, off, ---, D#5.
    expected.insert(expected.end(), {0x41, 0xFF, 0x00, 0x54});
    EXPECT_EQ(bytes, expected);
}

TEST(AuthoringSongs, ColumnSpecsRampRepeatAndPlaceCells) {
    Diagnostics d;
    // The master's volume ramps 0 to 70 over rows 0-7, so row r holds 10 × r. repeat 3 5 cycles
    // the pair over all 8 rows. For cutoff, @2 starts at row 2 with 10, the dot leaves row 3 at
    // FF, 30*2 fills rows 4-5, and the ramp 100 to 40 covers rows 6-7 only, so it is just its two
    // ends.
    Source s = readText(R"(
song:
  tempo: 120
  speed: 4
  rows: 8
  master:
    volume: ramp 0 70 rows 0-7
    speed: repeat 3 5
  units:
    - name: low
      type: Filter
      columns:
        mode: lowpass
        cutoff: "@2 10 . 30*2; ramp 100 40 rows 6-7"
)", d);
    ASSERT_FALSE(d.failed()) << d.text();
    // The master's data is column-major: the 8 volume cells, then the 8 speed cells.
    const SongUnit& master = s.song.units[0];
    EXPECT_EQ(std::vector<uint8_t>(master.data.begin(), master.data.begin() + 8), (std::vector<uint8_t>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(std::vector<uint8_t>(master.data.begin() + 8, master.data.end()), (std::vector<uint8_t>{3, 5, 3, 5, 3, 5, 3, 5}));
    // The filter's bytes 8-15 are its second column, cutoff; rows no spec places stay FF.
    const SongUnit& low = s.song.units[1];
    ASSERT_EQ(low.rows, 8);
    EXPECT_EQ(std::vector<uint8_t>(low.data.begin() + 8, low.data.begin() + 16),
              (std::vector<uint8_t>{0xFF, 0xFF, 10, 0xFF, 30, 30, 100, 40}));
}

TEST(AuthoringSongs, MalformedSongsReportTheirFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: Filter}]\n  routes: [a -> b]\n", "show.yaml:5: unknown unit 'b'"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: ToneSynth}]\n  patterns:\n    p: |\n      C-4\n      H-4\n  sequence: [{a: p}]\n",
         "show.yaml:8: 'H-4' is not a note like C-4 or D#5, off, . or a byte"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: d, type: DrumSynth}]\n  patterns:\n    p: |\n      1 2\n  sequence: [{d: p}]\n",
         "show.yaml:7: a row of unit 'd' has 3 cells (kick snare hat), not 2"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: e, type: Echo, set: {delay_left: 0, delay_right: 3}}]\n",
         "show.yaml:4: unit 'e': delay_left 0 at row 0 is not an echo delay (1-255)"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: f, type: Filter}, {name: g, type: Filter}]\n  render: [f, f]\n",
         "show.yaml:5: unit 'f' is rendered twice (the render order lists each unit once)"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: t, type: ToneSynth, set: {wave1: 7}}]\n",
         "show.yaml:4: unit 't': wave1 7 at row 0 is not a waveform (0-5)"},
        {"variant: marlin\nsong:\n  tempo: 100\n  speed: 4\n  units: [{name: q, type: Equalizer}]\n",
         "show.yaml:5: unit type Equalizer does not exist in marlin"},
        {"song:\n  tempo: 100\n  speed: 4\n  units: [{name: f, type: Filter, columns: {cutoff: '1 2 3'}}]\n  rows: 2\n",
         "show.yaml:4: column 'cutoff' writes 3 rows but the track has 2"},
    };
    // Whole messages are compared, so each case also pins the wording that names the allowed range
    // or list.
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

// A pattern's bad cell is met once for every time the order list plays the pattern; it is one
// problem, reported once.
TEST(AuthoringSongs, AProblemMetAgainAtTheSamePlaceIsReportedOnce) {
    Diagnostics d;
    // The sequence plays p three times, so the bad cell is met three times but expected only once
    // below.
    readText("song:\n  tempo: 100\n  speed: 4\n  units: [{name: a, type: ToneSynth}]\n  patterns:\n    p: |\n      H-4\n"
             "  sequence: [{a: p}, {a: p}, {a: p}]\n",
             d);
    EXPECT_EQ(d.text(), "show.yaml:7: 'H-4' is not a note like C-4 or D#5, off, . or a byte\n");
}

// For each fixture, compiles the song, validates the bytes for the fixture's variant, loads them
// with the engine's own loader, then compares header values and every cell.
TEST(AuthoringSongs, SongModulesLoadAsCompiled) {
    for (const char* name : {"song_kestrel.yaml", "song_marlin.yaml"}) {
        Variant v = variantOf(name);
        ScopedVariant scoped(v);
        Diagnostics d;
        Source src;
        ASSERT_TRUE(readSourceFile(fixture(name), src, d)) << d.text();
        std::vector<uint8_t> bytes = writeSongBinary(src.song);
        std::string error;
        ASSERT_TRUE(validateSong(bytes.data(), bytes.size(), v, error)) << name << ": " << error;
        ::Song song;  // the engine's, not the source record
        loadSong(song, bytes.data());
        EXPECT_EQ(song.tempo, src.song.tempo);
        EXPECT_EQ(song.rowSpeed, src.song.rowSpeed);
        EXPECT_EQ(song.songLength, src.song.length);
        EXPECT_EQ(song.routeCount, static_cast<int32_t>(src.song.routes.size()));
        ASSERT_EQ(song.unitCount, static_cast<int32_t>(src.song.units.size()));
        // trackRows is compared with the row count of units[0], the master track.
        EXPECT_EQ(song.trackRows, src.song.units[0].rows);
        // Starts at 1: the master unit is covered only by the header checks above.
        for (size_t i = 1; i < src.song.units.size(); ++i) {
            const SongUnit& mine = src.song.units[i];
            const SynthUnit* unit = song.units[i].get();
            ASSERT_NE(unit, nullptr) << name << " unit " << i;
            ASSERT_EQ(unit->rowCount, mine.rows);
            // The column count is derived from the data size; the max with 1 avoids dividing by
            // zero for a unit of no rows.
            size_t columns = mine.data.size() / std::max<size_t>(mine.rows, 1);
            for (size_t r = 0; r < mine.rows; ++r)
                for (size_t col = 0; col < columns; ++col)
                    ASSERT_EQ((*unit->rows)[r * columns + col], mine.data[col * mine.rows + r]) << name << " unit " << i;
        }
    }
}

}  // namespace
