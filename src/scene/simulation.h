// Scene simulation: particle emitters and effectors advanced in fixed ticks.
#pragma once

#include <cstdint>

struct World;

// Advances the particle systems of `world` to show time `timeMs` (milliseconds). The world loader
// calls it once per world with time 0. Particles are not simulated yet: it does nothing.
void simulateParticles(World& world, int32_t timeMs);
