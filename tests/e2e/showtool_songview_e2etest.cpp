// showtool songview: a song rendered, measured as a release is, and drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

// The marlin song fixture is rendered for four seconds into one output directory; the test checks
// that each named figure appears in the printed text, and checks the written files by size or
// presence only, never by their sample or pixel values.
TEST(ShowtoolSongview, WritesTheSongItsCurvesAndItsFigures) {
    fs::path dir = freshDir("showtool_songview");
    CommandResult r = runCommand(showtool("songview " + std::string(FIXTURE_DIR) + "/authoring/song_marlin.yaml --seconds 4 -o " +
                                          (dir / "out").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* figure : {"integrated loudness", "true peak", "sample peak", "clipped samples", "DC offset",
                               "short-term loudness by 8 bars"})
        EXPECT_NE(r.output.find(figure), std::string::npos) << figure << "\n" << r.output;
    // Four seconds of 44100 stereo 16-bit frames after a 44-byte header.
    EXPECT_EQ(fs::file_size(dir / "out" / "song.wav"), 44u + 4u * 44100u * 4u);
    // readPngPixels gives four bytes a pixel, so the loudness plot must decode at exactly 1600 x
    // 360, that is 2,304,000 bytes; the spectrogram's size is left free.
    EXPECT_EQ(readPngPixels(dir / "out" / "loudness.png", 1600, 360).size(), 1600u * 360u * 4u);
    EXPECT_TRUE(fs::exists(dir / "out" / "spectrogram.png"));
}

TEST(ShowtoolSongview, RefusesAProjectForASong) {
    fs::path dir = freshDir("showtool_songview_project");
    CommandResult r = runCommand(showtool("songview " + std::string(FIXTURE_DIR) + "/authoring/every_record_kestrel.yaml -o " +
                                          (dir / "out").string()));
    // A project source given to songview is bad input, status 1, not a usage error, which the
    // showtool tests mark with status 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is a project source, not a song"), std::string::npos) << r.output;
}

}  // namespace
