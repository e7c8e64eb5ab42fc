// PNG files written one by one and by the sequence writer's thread.
#include "platform/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png_reader.h"

namespace {

namespace fs = std::filesystem;

// An odd-sized image with smooth gradients, flat runs and noise, different for each seed.
std::vector<uint8_t> testImage(int width, int height, uint32_t seed) {
    // Four bytes per pixel in RGBA order, top row first.
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One linear congruential step per pixel, so the noise in the high bytes depends only
            // on the seed and the pixel's position in the scan.
            s = s * 214013u + 2531011u;
            uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
            q[0] = static_cast<uint8_t>(x * 3 + seed);
            // Flat zero over the top third, then a ramp of y * 5 that wraps modulo 256.
            q[1] = static_cast<uint8_t>(y < height / 3 ? 0 : y * 5);
            q[2] = static_cast<uint8_t>(s >> 24);
            // Opaque on the left half and noisy alpha on the right.
            q[3] = static_cast<uint8_t>(x < width / 2 ? 255 : s >> 16);
        }
    return p;
}

std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes for a byte-for-byte comparison.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same rows, bottom row first.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& p, int width, int height) {
    std::vector<uint8_t> out(p.size());
    // A row is width * 4 bytes; row y goes to height - 1 - y, so with height 61 row 0 becomes row
    // 60.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    out.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return out;
}

fs::path freshDir(const char* name) {
    const fs::path dir = fs::path(testing::TempDir()) / name;
    // Removes files from earlier runs, so the existence checks and the comparisons see only this
    // run's output.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(PngWriter, SequenceThreadWritesTheBytesOfTheSingleWriterForBothCompressionsAndRowOrders) {
    constexpr int kWidth = 97, kHeight = 61, kFrames = 7;
    const fs::path dir = freshDir("png_sequence");
    for (PngCompression compression : {PngCompression::Fast, PngCompression::Small})
        for (bool bottomUp : {false, true}) {
            const std::string tag = std::string(compression == PngCompression::Fast ? "fast" : "small") +
                                    (bottomUp ? "-up" : "-down");
            {
                PngSequenceWriter writer(compression, 2);  // fewer buffers than frames: they are recycled
                for (uint32_t k = 0; k < kFrames; ++k) {
                    // The buffer taken here is replaced by the assignment below; only its slot is
                    // reused.
                    std::vector<uint8_t> buffer = writer.takeBuffer();
                    const std::vector<uint8_t> image = testImage(kWidth, kHeight, k);
                    // Bottom-up frames are submitted flipped, yet they must match the single
                    // writer's file made from the top-down image, so the flag has to undo the
                    // flip.
                    buffer = bottomUp ? flipped(image, kWidth, kHeight) : image;
                    ASSERT_TRUE(writer.submit((dir / (tag + "-thread-" + std::to_string(k) + ".png")).string(),
                                              std::move(buffer), kWidth, kHeight, bottomUp));
                }
                std::string error;
                // finish comes inside the block, so the writer is done and destroyed before any
                // file is read.
                ASSERT_TRUE(writer.finish(error)) << error;
            }
            for (uint32_t k = 0; k < kFrames; ++k) {
                const std::vector<uint8_t> image = testImage(kWidth, kHeight, k);
                const fs::path single = dir / (tag + "-single-" + std::to_string(k) + ".png");
                std::string error;
                ASSERT_TRUE(writePngRgba(single.string(), image.data(), kWidth, kHeight, 0, error, compression)) << error;
                const fs::path threaded = dir / (tag + "-thread-" + std::to_string(k) + ".png");
                EXPECT_EQ(fileBytes(threaded), fileBytes(single)) << tag << " frame " << k;

                std::vector<uint8_t> read;
                int w = 0, h = 0;
                // Reading back must give the original top-down pixels whatever row order was
                // submitted.
                ASSERT_TRUE(readPngRgba(threaded.string(), read, w, h, error)) << error;
                EXPECT_EQ(w, kWidth);
                EXPECT_EQ(h, kHeight);
                EXPECT_TRUE(read == image) << tag << " frame " << k << ": other pixels";
            }
        }
}

TEST(PngWriter, SequenceStopsAtTheFirstFileItCannotWriteAndSaysWhy) {
    const fs::path dir = freshDir("png_sequence_error");
    const std::vector<uint8_t> image = testImage(8, 8, 1);
    PngSequenceWriter writer(PngCompression::Fast, 1);
    ASSERT_TRUE(writer.submit((dir / "a.png").string(), image, 8, 8, false));
    // The "missing" directory is never created, so this write fails on the writer thread, yet the
    // submit itself still succeeds.
    ASSERT_TRUE(writer.submit((dir / "missing" / "b.png").string(), image, 8, 8, false));
    // With one place, this waits until the failed frame is done with.
    EXPECT_FALSE(writer.submit((dir / "c.png").string(), image, 8, 8, false));
    std::string error;
    // finish reports the failure, and its message names the file that could not be written.
    EXPECT_FALSE(writer.finish(error));
    EXPECT_NE(error.find("missing/b.png"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    // The frame submitted after the failure is refused and never written.
    EXPECT_FALSE(fs::exists(dir / "c.png"));
}

}  // namespace
