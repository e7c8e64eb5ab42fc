// Particle drawing: trails and camera-facing sprites of a world's emitters, after its objects.
#pragma once

#include <cstdint>

struct CameraState;
struct World;

// Draws the particles of `world` seen by `camera`, with the emitters' clip `clip`. Particles are
// not drawn yet: it does nothing.
void drawParticles(World& world, const CameraState& camera, int32_t clip);
