// The credits scroller in kestrel's show, rendered by showtool at two times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    int red(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Frame render(int time, const fs::path& dir) {
    fs::path png = dir / ("credits-" + std::to_string(time) + ".png");
    CommandResult r = runCommand(
        showtool("render --show kestrel --size 800x600 --time " + std::to_string(time) + " -o " + png.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    Frame f;
    f.rgba = readPngPixels(png, 800, 600);
    if (!f.rgba.empty()) {
        f.width = 800;
        f.height = 600;
    }
    return f;
}

TEST(CreditsScroller, TextMovesUpTheScreenOverTheEventsSpan) {
    fs::path dir = freshDir("credits_e2e");
    // The first scroller runs from 17378 to 22020 with its top going from 564 to -1902 units: 317
    // pixels at 17842 (progress 464/4642) and 194 at 18074 (696/4642), truncated.
    const Frame early = render(17842, dir);
    const Frame late = render(18074, dir);
    ASSERT_EQ(early.width, 800);
    ASSERT_EQ(late.width, 800);
    // A light veil lies under the credits' black text.
    ASSERT_GT(early.red(10, 100), 160);

    // The band is rows 75 to 524. The scene behind the veil moves, so the frames are compared by
    // their ink: the later frame's dark pixels are the earlier one's moved up by 123 rows (up to
    // the edges of glyphs, which fall on either side of the threshold by a rounding step).
    const int shift = 317 - 194;
    auto ink = [](const Frame& f, int x, int y) { return f.red(x, y) < 128; };
    int dark = 0, mismatched = 0;
    for (int y = 75 + shift; y < 525; ++y)
        for (int x = 0; x < 800; ++x) {
            dark += ink(early, x, y);
            mismatched += ink(late, x, y - shift) != ink(early, x, y);
        }
    EXPECT_GT(dark, 500);
    EXPECT_LT(mismatched, dark / 20);

    // The first line's glyphs lie in the upper part of their 30-unit quads. The scene's dust
    // shows through the veil as small dark dots, so a row of text is one with many dark pixels
    // across the middle of the screen, where the lines are centred.
    auto firstInkRow = [&](const Frame& f) {
        for (int y = 75; y < 525; ++y) {
            int inked = 0;
            for (int x = 250; x < 550; ++x) inked += ink(f, x, y);
            if (inked >= 12) return y;
        }
        return -1;
    };
    EXPECT_GE(firstInkRow(early), 317 - 30);
    EXPECT_LT(firstInkRow(early), 317 - 10);
    EXPECT_EQ(firstInkRow(late), firstInkRow(early) - shift);
}

}  // namespace
