// The C runtime's pseudo-random generator, as our own code so that every platform gives the same
// sequence: s = s * 214013 + 2531011 (mod 2^32), result (s >> 16) & 0x7FFF. The C library's rand()
// must never be used in its place (glibc's sequence differs). The state is per thread: the texture
// operators, selections and particles run on the main thread, the drum synth on the audio thread,
// and neither disturbs the other's sequence.
#pragma once

#include <cstdint>

void crtSrand(uint32_t seed);
int32_t crtRand();  // 0 to 32767
// The calling thread's state s: crtSrand(crtRandState()) resumes the sequence where it stood.
uint32_t crtRandState();
