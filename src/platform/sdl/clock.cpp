#include "platform/clock.h"

#include <SDL.h>

// SDL starts its tick count on first use, so the timer needs no SDL_Init.
uint32_t millisecondTimer() { return SDL_GetTicks(); }

uint64_t performanceCounter() { return SDL_GetPerformanceCounter(); }

uint64_t performanceFrequency() { return SDL_GetPerformanceFrequency(); }
