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
    // The event runs from 2000 to 6000 with its top going from 600 to -450 units: 337 pixels at
    // 3000 (progress 0.25) and 206 at 3500 (0.375), truncated.
    const Frame early = render(3000, dir);
    const Frame late = render(3500, dir);
    ASSERT_EQ(early.width, 800);
    ASSERT_EQ(late.width, 800);
    // The show clears the band white under the credits' black text.
    ASSERT_EQ(early.red(10, 100), 255);

    // The band is rows 75 to 524. The later frame is the earlier one moved up by 131 rows (up to a
    // rounding step: the scale to 800 x 600 units is 1.00000002, not 1).
    const int shift = 337 - 206;
    int dark = 0, maxDiff = 0;
    for (int y = 75 + shift; y < 525; ++y)
        for (int x = 0; x < 800; ++x) {
            int d = std::abs(late.red(x, y - shift) - early.red(x, y));
            maxDiff = std::max(maxDiff, d);
            dark += early.red(x, y) < 128;
        }
    EXPECT_GT(dark, 500);
    EXPECT_LE(maxDiff, 2);

    // The first line's glyphs lie in the upper part of their 30-unit quads, centred on 399.5.
    auto firstInkRow = [](const Frame& f) {
        for (int y = 75; y < 525; ++y)
            for (int x = 0; x < 800; ++x)
                if (f.red(x, y) < 128) return y;
        return -1;
    };
    EXPECT_GE(firstInkRow(early), 337 - 30);
    EXPECT_LT(firstInkRow(early), 337 - 10);
    EXPECT_EQ(firstInkRow(late), firstInkRow(early) - shift);
}

}  // namespace
