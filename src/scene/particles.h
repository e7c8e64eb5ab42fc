// Particle drawing: trails and camera-facing sprites of a world's emitters, after its objects.
#pragma once

#include <cstdint>

#include "math/math.h"

struct CameraState;
struct World;
struct WorldObject;

// The look of particle `index` of `emitter` for clip `clip`: writes its RGBA to `colour` (the clip's
// colour curves where they have keys, else birth to death colour by age), faded towards 0 when it
// is nearer to `eye` than the emitter's fadeDistance, and returns its size (the clip's size curve
// where it has keys, else particleSize; marlin always particleSize).
float particleLook(const WorldObject& emitter, int32_t index, int32_t clip, float colour[4], Vec3 eye);

// Draws the particles of `world` seen by `camera`, with the emitters' clip `clip`: per emitter the
// live particles' trails as line strips fading to black, then its sprites (squares of side twice
// the size, facing the camera, turned by each particle's angle; in marlin of the emitter's size and
// never turned) in one interleaved indexed draw.
// Depth is tested, never written. GL state is restored on return.
void drawParticles(World& world, const CameraState& camera, int32_t clip);
