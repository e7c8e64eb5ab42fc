// Checkpoints made in a process of their own: the stream `showtool checkpoints` writes, and the
// viewer's feed that starts it and reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "checkpoint_feed.h"

namespace {

std::shared_ptr<const TargetPicture> picture(int32_t width, int32_t height, std::vector<uint8_t> packed) {
    auto p = std::make_shared<TargetPicture>();
    p->width = width;
    p->height = height;
    p->packed = std::move(packed);
    return p;
}

}  // namespace

// Two checkpoints: the second keeps target 0's picture of the first (written as a reference, read
// back as the same picture) and a new one for target 2; then the stream cut inside a picture.
TEST(CheckpointStream, RoundTripsPicturesAndSharesThoseThatDidNotChange) {
    CheckpointPictures a, b;
    a.frame = 180;
    a.picturesKept = 0b001;
    a.pictures[0] = picture(4, 2, {1, 2, 3});
    b.frame = 190;
    b.picturesKept = 0b101;
    b.pictures[0] = a.pictures[0];
    b.pictures[2] = picture(0, 0, {});

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writeCheckpointPictures(f, a, nullptr));
    ASSERT_TRUE(writeCheckpointPictures(f, b, &a));
    const long whole = std::ftell(f);
    std::rewind(f);
    CheckpointPictures ra, rb, end;
    std::string error;
    ASSERT_TRUE(readCheckpointPictures(f, ra, nullptr, error)) << error;
    ASSERT_TRUE(readCheckpointPictures(f, rb, &ra, error)) << error;
    EXPECT_FALSE(readCheckpointPictures(f, end, &rb, error));
    EXPECT_EQ(error, "");  // a clean end
    EXPECT_EQ(ra.frame, 180);
    EXPECT_EQ(rb.frame, 190);
    EXPECT_EQ(rb.picturesKept, 0b101);
    ASSERT_TRUE(ra.pictures[0]);
    EXPECT_EQ(ra.pictures[0]->width, 4);
    EXPECT_EQ(ra.pictures[0]->packed, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(rb.pictures[0], ra.pictures[0]);  // one picture, not a copy
    ASSERT_TRUE(rb.pictures[2]);
    EXPECT_EQ(rb.pictures[2]->width, 0);

    // Cut inside a's picture bytes: frame (8), mask (1), width, height and size (12), then 1 of 3.
    std::vector<char> bytes(static_cast<size_t>(whole));
    std::rewind(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    ASSERT_EQ(bytes.size(), 24u + 33u);
    FILE* cut = std::tmpfile();
    std::fwrite(bytes.data(), 1, 22, cut);
    std::rewind(cut);
    EXPECT_FALSE(readCheckpointPictures(cut, ra, nullptr, error));
    EXPECT_EQ(error, "a checkpoint's picture cut short");
    std::fclose(cut);
    // A reference to a picture no checkpoint before it kept.
    FILE* orphan = std::tmpfile();
    ASSERT_TRUE(writeCheckpointPictures(orphan, b, &a));
    std::rewind(orphan);
    EXPECT_FALSE(readCheckpointPictures(orphan, rb, nullptr, error));
    EXPECT_EQ(error, "a picture kept from a checkpoint that has none");
    std::fclose(orphan);
}

// marlin's first minute at a small size, into its lattice trail (from 53.3 s): the regular
// checkpoints every 3 s (the first frame at or after 300 k cs at 60 fps: 180 k), and more inside
// the trail, where frames are drawn, each with its pictures.
TEST(CheckpointFeed, ReadsWhatTheCommandKeepsAsItWalks) {
    CheckpointFeed feed;
    std::string error;
    ASSERT_TRUE(startCheckpointFeed(feed, SHOWTOOL_PATH, {"--show", "marlin", "--size", "160x120", "--to", "5600"}, error))
        << error;
    std::vector<CheckpointPictures> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!feed.done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (CheckpointPictures& c : takeCheckpointPictures(feed)) all.push_back(std::move(c));
    const bool done = feed.done.load();
    stopCheckpointFeed(feed);
    ASSERT_TRUE(done) << "showtool checkpoints did not finish";
    EXPECT_EQ(feed.error, "");

    std::vector<int64_t> regular, inTrail;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(all[i - 1].frame, all[i].frame);
        }
        (all[i].frame % 180 == 0 ? regular : inTrail).push_back(all[i].frame);
        for (int t = 0; t < kRenderTargetCount; ++t)
            if (all[i].picturesKept & (1u << t)) {
                EXPECT_TRUE(all[i].pictures[t]) << "frame " << all[i].frame;
            }
    }
    EXPECT_EQ(regular.size(), 18u);  // 3 s to 54 s
    EXPECT_FALSE(inTrail.empty());
    for (int64_t f : inTrail) EXPECT_GT(f, 5330 * 60 / 100) << "a checkpoint kept before the trail, off the 3 s grid";
}
