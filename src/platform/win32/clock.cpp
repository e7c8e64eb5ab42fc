#include "platform/clock.h"

#include <windows.h>

// timeGetTime: the multimedia timer in milliseconds, wrapping at 2^32 as clock.h expects.
uint32_t millisecondTimer() { return timeGetTime(); }

uint64_t performanceCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<uint64_t>(count.QuadPart);
}

uint64_t performanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}
