// Clocks of the show: a millisecond timer that wraps around at 2^32 (callers subtract in unsigned
// 32-bit arithmetic, so a wrap is harmless) and a high-resolution performance counter.
#pragma once

#include <cstdint>

uint32_t millisecondTimer();
uint64_t performanceCounter();
uint64_t performanceFrequency();  // counts per second

// Milliseconds from `start` to `now`, both read from millisecondTimer. Correct across one wrap of
// the counter (about 49.7 days), as the subtraction is modulo 2^32.
constexpr uint32_t elapsedMilliseconds(uint32_t start, uint32_t now) { return now - start; }
