// The allocator keeps memory freed by a frame for the next one.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One "frame" as the GL driver makes it: many mid-sized blocks allocated, written and freed.
// Returns the minor page faults it took.
uint64_t allocateTouchFree(std::vector<void*>& blocks, size_t blockBytes) {
    const uint64_t before = minorPageFaults();
    for (void*& b : blocks) {
        b = std::malloc(blockBytes);
        std::memset(b, 1, blockBytes);
    }
    for (void*& b : blocks) std::free(b);
    return minorPageFaults() - before;
}

TEST(ProcessMemory, BlocksFreedByOneFrameAreReusedWithoutPageFaults) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer brings its own allocator";
#endif
    configureProcessMemory();
    // 80 MB in 64 KB blocks: larger than the trim threshold the allocator would reach by itself
    // (64 MB at most), so the freed heap top is kept only if the settings took.
    std::vector<void*> blocks(1280);
    const uint64_t first = allocateTouchFree(blocks, 64 << 10);
    const uint64_t second = allocateTouchFree(blocks, 64 << 10);
    EXPECT_GT(first, 10000u) << "the first frame touches fresh memory";
    EXPECT_LT(second, 200u) << "the second frame faulted its memory in again";
}

}  // namespace
