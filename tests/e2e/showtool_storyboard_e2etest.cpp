// showtool storyboard: frames of a show laid on one sheet, each the frame the show shows then.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

// Frames 64 x 48 with a 16-pixel label strip, 4 pixels apart and from the edges.
constexpr int kW = 64, kH = 48, kGap = 4, kLabel = 16;

TEST(ShowtoolStoryboard, LaysTheFramesOnAGridAsRenderDrawsThem) {
    fs::path dir = freshDir("showtool_storyboard");
    fs::path sheet = dir / "sheet.png";
    // 0 to 300 every 100: four frames, two to a row.
    CommandResult r = runCommand(showtool("storyboard --show marlin --size 64x48 --from 0 --to 300 --every 100 "
                                          "--columns 2 -o " + sheet.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const int sheetW = kGap + 2 * (kW + kGap), sheetH = kGap + 2 * (kH + kLabel + kGap);
    const std::vector<uint8_t> pixels = readPngPixels(sheet, sheetW, sheetH);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(sheetW * sheetH * 4));

    // The first frame is the show's first frame, so a single render of time 0 draws it too.
    fs::path frame = dir / "frame0.png";
    r = runCommand(showtool("render --show marlin --size 64x48 --time 0 -o " + frame.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> expected = readPngPixels(frame, kW, kH);
    for (int y = 0; y < kH; ++y)
        ASSERT_EQ(std::memcmp(&pixels[(static_cast<size_t>(kGap + y) * sheetW + kGap) * 4], &expected[static_cast<size_t>(y) * kW * 4], kW * 4), 0)
            << "row " << y;

    // Each label strip carries text: some of its pixels are lighter than the sheet.
    for (int tile = 0; tile < 4; ++tile) {
        const int x0 = kGap + tile % 2 * (kW + kGap), y0 = kGap + tile / 2 * (kH + kLabel + kGap) + kH;
        int lit = 0;
        for (int y = y0; y < y0 + kLabel; ++y)
            for (int x = x0; x < x0 + kW; ++x) lit += pixels[(static_cast<size_t>(y) * sheetW + x) * 4] > 100;
        EXPECT_GT(lit, 10) << "label " << tile;
    }
}

TEST(ShowtoolStoryboard, AStreamFileNeedsItsEndTime) {
    fs::path dir = freshDir("showtool_storyboard_file");
    CommandResult r = runCommand(showtool("compile " + std::string(FIXTURE_DIR) + "/authoring/every_record_kestrel.yaml -o " +
                                          (dir / "x.stream").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(showtool("storyboard " + (dir / "x.stream").string() + " -o " + (dir / "s.png").string()));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("give --to T1"), std::string::npos) << r.output;
}

}  // namespace
