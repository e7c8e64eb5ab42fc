// Clocks of the show: a millisecond timer that wraps around at 2^32 (callers subtract in unsigned
// 32-bit arithmetic, so a wrap is harmless) and a high-resolution performance counter.
#pragma once

#include <cstdint>

uint32_t millisecondTimer();
uint64_t performanceCounter();
uint64_t performanceFrequency();  // counts per second
