/*
 * Checks small shell helpers against tables of worked values: the centred 16:9 scissor band per
 * screen size, the render target size, the centisecond show time taken from the system timer and
 * from load progress, and the window procedure writing the global key table and quit flag.
 */
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "timeline/graphics_state.h"

namespace {

// The band is full width at x 0, its height is width * 9 / 16, and y is half the leftover height,
// all truncated. For 800, the height is 450 and y is (600 - 450) / 2 = 75.
TEST(ScissorBand, CentresA16By9BandWithIntegerDivision) {
    struct Case {
        int32_t width, height;
        ScissorBand band;
    } cases[] = {
        {800, 600, {0, 75, 800, 450}},
        {640, 480, {0, 60, 640, 360}},
        {400, 300, {0, 37, 400, 225}},    // (300 - 225) / 2 truncated
        {320, 240, {0, 30, 320, 180}},
        {1024, 768, {0, 96, 1024, 576}},
        {512, 384, {0, 48, 512, 288}},
    };
    for (const Case& k : cases) {
        ScissorBand b = scissorBand(k.width, k.height);
        EXPECT_EQ(b.x, k.band.x);
        EXPECT_EQ(b.y, k.band.y) << k.width;
        EXPECT_EQ(b.width, k.band.width) << k.width;
        EXPECT_EQ(b.height, k.band.height) << k.width;
    }
}

// The smallest power of two that is at least the screen dimension and at least 256: 240 gives 256,
// 300 gives 512, and 600 gives 1024.
TEST(RenderTargetSize, SmallestPowerOfTwoFrom256) {
    struct Case {
        int32_t screen, size;
    } cases[] = {{320, 512}, {240, 256}, {400, 512}, {300, 512}, {512, 512}, {384, 512},
                 {640, 1024}, {480, 512}, {800, 1024}, {600, 1024}, {1024, 1024}, {768, 1024}};
    for (const Case& k : cases) EXPECT_EQ(renderTargetSize(k.screen), k.size) << k.screen;
}

// Elapsed milliseconds divided by ten and truncated, so a 9 ms gap is still 0. The unsigned
// subtraction carries the count across the 32-bit wrap.
TEST(ShowTime, SystemClockCountsCentisecondsAcrossTheTimerWrap) {
    EXPECT_EQ(systemShowTime(1000, 1000), 0);
    EXPECT_EQ(systemShowTime(1000, 1009), 0);
    EXPECT_EQ(systemShowTime(1000, 1010), 1);
    EXPECT_EQ(systemShowTime(0xFFFFFF00u, 0x00000100u), 51);  // 512 ms across the wrap
}

// Progress times 1000, truncated to a whole show time.
TEST(ShowTime, LoadingScreenPlaysZeroToAThousand) {
    EXPECT_EQ(loadingShowTime(0.0f), 0);
    EXPECT_EQ(loadingShowTime(0.8f), 800);  // 0.8f is just above 0.8
    EXPECT_EQ(loadingShowTime(0.9f), 899);  // 0.9f is just below 0.9
    EXPECT_EQ(loadingShowTime(0.9999f), 999);
}

// resetShellState at both ends keeps the global key table and quit flag from leaking between
// tests. Only a Close message sets quit, and key messages do not.
TEST(ShowWindowProc, CloseSetsQuitAndKeysWriteTheKeyTable) {
    resetShellState();
    showWindowProc({MessageKind::KeyDown, 'A'});
    EXPECT_EQ(shell.keyDown['A'], 1);
    EXPECT_EQ(shell.quitRequested, 0);
    showWindowProc({MessageKind::KeyDown, VK_ESCAPE});
    EXPECT_EQ(shell.keyDown[27], 1);
    showWindowProc({MessageKind::KeyUp, 'A'});
    EXPECT_EQ(shell.keyDown['A'], 0);
    EXPECT_EQ(shell.keyDown[27], 1);
    showWindowProc({MessageKind::Other, 0});
    EXPECT_EQ(shell.quitRequested, 0);
    showWindowProc({MessageKind::Close, 0});
    EXPECT_EQ(shell.quitRequested, 1);
    resetShellState();
}

}  // namespace
