#include "scene/simulation.h"

void simulateParticles(World&, int32_t) {}
