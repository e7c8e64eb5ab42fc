// Particle drawing: trails and camera-facing sprites of a world's emitters, after its objects.
#pragma once

#include <cstdint>
#include <vector>

#include "math/math.h"

struct CameraState;
struct World;
struct WorldObject;

// Floats per particle vertex in GL_T2F_C4F_N3F_V3F: s, t; r, g, b, a; normal; position.
inline constexpr int kParticleVertexFloats = 12;

// The quads every emitter's sprites are written into before one indexed draw, sized for the
// largest emitter of the worlds of the last project loaded into the show (one of the records of its
// render state, RenderContext::particleQuads).
struct ParticleQuads {
    std::vector<uint32_t> indices;  // 0, 1, ..., 4 * capacity - 1
    std::vector<float> vertices;    // capacity quads x 4 vertices x 12 floats
};

// Replaces the quads with `capacity` of them, their texture coordinates set to the corners (the
// renderer fills the other ten floats of every vertex each frame). Capacity 0 empties them.
void buildParticleQuads(ParticleQuads& quads, int32_t capacity);

// The look of particle `index` of `emitter` for clip `clip`: writes its RGBA to `colour` (the clip's
// colour curves where they have keys, else birth to death colour by age), faded towards 0 when it
// is nearer to `eye` than the emitter's fadeDistance, and returns its size (the clip's size curve
// where it has keys, else particleSize; marlin always particleSize).
float particleLook(const WorldObject& emitter, int32_t index, int32_t clip, float colour[4], Vec3 eye);

// Draws the particles of `world` seen by `camera`, with the emitters' clip `clip`: per emitter the
// live particles' trails as line strips fading to black, then its sprites (squares of side twice
// the size, facing the camera, turned by each particle's angle; in marlin of the emitter's size and
// never turned) in one interleaved indexed draw, written into `quads` (as many as they hold).
// Depth is tested, never written. GL state is restored on return.
void drawParticles(World& world, const CameraState& camera, int32_t clip, ParticleQuads& quads);
