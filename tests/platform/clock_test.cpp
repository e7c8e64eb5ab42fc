/*
 * Checks that elapsedMilliseconds gives the 32-bit tick interval even when the counter wraps past
 * zero, and that the performance counter has a positive frequency and does not go backwards
 * between two reads.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(Clock, ElapsedMillisecondsSurvivesTheWrap) {
    struct Case {
        uint32_t start, now, elapsed;
    };
    const Case cases[] = {
        {1000, 1000, 0},
        {1000, 23397, 22397},
        {0xFFFFFF00u, 0x00000100u, 0x200},  // 256 before the wrap to 256 after it
        {0xFFFFFFFFu, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elapsedMilliseconds(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
}

TEST(Clock, PerformanceCounterAdvancesAtItsFrequency) {
    EXPECT_GT(performanceFrequency(), 0u);
    const uint64_t first = performanceCounter();
    EXPECT_GE(performanceCounter(), first);
}
