// The process's memory: the C library allocator's settings for a real-time show, and the page-fault
// count that shows whether a frame touches fresh memory.
#pragma once

#include <cstdint>

// Keeps freed memory in the process instead of handing it back to the system after each frame:
// the GL driver allocates and frees large vertex and texture blocks every frame, and memory
// returned to the system faults in again, page by page, on the next frame. Call once, first thing
// in main, before any thread starts. Settings given in the environment (MALLOC_TRIM_THRESHOLD_,
// MALLOC_MMAP_THRESHOLD_) win.
void configureProcessMemory();

// Minor page faults of the whole process (every thread) since it started.
uint64_t minorPageFaults();

// Hands the allocator's free memory back to the system (after unloading a show: the next one may
// be smaller, and the kept blocks would count as the process's for as long as it runs).
void returnFreeMemory();

// The process's resident memory in bytes now, or 0 where the system does not say.
uint64_t residentBytes();
