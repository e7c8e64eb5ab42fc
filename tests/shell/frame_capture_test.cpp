// The players' frame capture hook: which frame it takes, and the BMP it writes.
#include "shell/frame_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// 3 x 2 pixels: a row is 9 bytes, padded to 12, so the image is 24 bytes after the 54-byte
// headers. Rows stay in the order given (bottom first, as BMP's positive height says), each pixel
// turned to blue, green, red.
TEST(FrameCapture, BmpHeadersRowPaddingAndChannelOrder) {
    const uint8_t rgb[] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9,            // bottom row
        10, 11, 12, 13, 14, 15, 16, 17, 18,   // top row
    };
    const std::vector<uint8_t> bmp = encodeBmp(rgb, 3, 2);
    ASSERT_EQ(bmp.size(), 78u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(word(bmp, 2), 78u);   // file size
    EXPECT_EQ(word(bmp, 10), 54u);  // pixels start
    EXPECT_EQ(word(bmp, 14), 40u);  // info header size
    EXPECT_EQ(word(bmp, 18), 3u);   // width
    EXPECT_EQ(word(bmp, 22), 2u);   // height, positive: bottom-up
    EXPECT_EQ(bmp[28], 24);         // bits per pixel
    EXPECT_EQ(word(bmp, 30), 0u);   // uncompressed
    EXPECT_EQ(word(bmp, 34), 24u);  // image size
    const std::vector<uint8_t> pixels(bmp.begin() + 54, bmp.end());
    const std::vector<uint8_t> expected = {
        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,
        12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,
    };
    EXPECT_EQ(pixels, expected);
}

// The first frame whose clock reaches the capture time is drawn at exactly that time, once;
// without both variables no frame is touched.
TEST(FrameCapture, TakesTheFirstFrameAtOrPastTheTimeOnce) {
    struct Case {
        const char* time;
        const char* file;
        std::vector<int32_t> clock;
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        {"2200", "frame.bmp", {0, 2199, 2205, 2210}, {0, 2199, 2200, 2210}},
        {"2200", "frame.bmp", {2200, 2200}, {2200, 2200}},
        {"0", "frame.bmp", {3, 7}, {0, 7}},
        {"2200", nullptr, {2205}, {2205}},
        {nullptr, "frame.bmp", {2205}, {2205}},
    };
    for (const Case& c : cases) {
        if (c.time) setenv("SHOW_CAPTURE_TIME", c.time, 1); else unsetenv("SHOW_CAPTURE_TIME");
        if (c.file) setenv("SHOW_CAPTURE_FILE", c.file, 1); else unsetenv("SHOW_CAPTURE_FILE");
        armFrameCapture();
        std::vector<int32_t> drawn;
        for (int32_t t : c.clock) drawn.push_back(frameCaptureTime(t));
        EXPECT_EQ(drawn, c.drawn) << "capture time " << (c.time ? c.time : "unset");
    }
    unsetenv("SHOW_CAPTURE_TIME");
    unsetenv("SHOW_CAPTURE_FILE");
    armFrameCapture();
}

}  // namespace
