#include <gtest/gtest.h>

#include <thread>

#include "math/crt_random.h"

TEST(CrtRandom, FollowsTheCRuntimeSequence) {
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
    EXPECT_EQ(crtRand(), 18467);
    EXPECT_EQ(crtRand(), 6334);
    // s = 0: the first state is 2531011 = 0x269EC3, so the result is 0x26.
    crtSrand(0);
    EXPECT_EQ(crtRand(), 0x26);
}

TEST(CrtRandom, ASavedStateResumesTheSequence) {
    crtSrand(1);
    crtRand();
    const uint32_t saved = crtRandState();
    EXPECT_EQ(saved, 2745024u);  // 1 x 214013 + 2531011
    EXPECT_EQ(crtRand(), 18467);
    crtRand();
    crtSrand(saved);
    EXPECT_EQ(crtRand(), 18467);
}

TEST(CrtRandom, StateIsPerThread) {
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
    int other = -1;
    std::thread([&] {
        crtSrand(1);
        crtRand();
        other = crtRand();
    }).join();
    EXPECT_EQ(other, 18467);
    EXPECT_EQ(crtRand(), 18467);  // untouched by the other thread
}
