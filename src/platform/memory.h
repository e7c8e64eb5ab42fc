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
