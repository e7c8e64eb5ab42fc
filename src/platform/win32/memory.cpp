#include "platform/memory.h"

#include <windows.h>
#include <psapi.h>

// The process heap of Windows keeps freed blocks for reuse by itself; there is nothing to tune.
void configureProcessMemory() {}

void returnFreeMemory() { HeapCompact(GetProcessHeap(), 0); }

namespace {

bool processMemory(PROCESS_MEMORY_COUNTERS& counters) {
    counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0;
}

}  // namespace

uint64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS counters;
    return processMemory(counters) ? static_cast<uint64_t>(counters.WorkingSetSize) : 0;
}

// Windows counts hard and soft faults together; soft ones (a page mapped on first touch) are what
// a frame touching fresh memory causes, and they dominate.
uint64_t minorPageFaults() {
    PROCESS_MEMORY_COUNTERS counters;
    return processMemory(counters) ? counters.PageFaultCount : 0;
}
