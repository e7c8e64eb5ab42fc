#include "math/crt_random.h"

namespace {

// The one piece of per-thread state of the engine; it starts at 1 like the C runtime's.
thread_local uint32_t crtRandomState = 1;

}  // namespace

void crtSrand(uint32_t seed) { crtRandomState = seed; }

uint32_t crtRandState() { return crtRandomState; }

int32_t crtRand() {
    crtRandomState = crtRandomState * 214013u + 2531011u;
    return static_cast<int32_t>((crtRandomState >> 16) & 0x7FFF);
}
