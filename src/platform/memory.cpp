#include "platform/memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Blocks up to this size come from the heap, not from a mapping of their own that is unmapped at
// free: a 1600 x 1200 RGBA frame is 7.7 MB, and llvmpipe's vertex buffers reach several MB.
constexpr int kMmapThreshold = 32 << 20;  // the largest value the allocator takes
// The free top of the heap is returned to the system only beyond this; the driver's per-frame
// blocks stay mapped and are reused warm.
constexpr int kTrimThreshold = 128 << 20;

}  // namespace

void configureProcessMemory() {
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void returnFreeMemory() { malloc_trim(0); }

uint64_t residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    return read ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

uint64_t minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt);
}
