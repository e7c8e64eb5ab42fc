// Scene simulation: particle emitters and effectors advanced in fixed ticks of 25 ms.
//
// Emitters (kinds 3-5) spawn particles inside a unit volume placed by their transform; effectors
// push them (kind 8) or bounce them off a plane (6) or a sphere (7). Drawn positions are
// interpolated between the last two ticks, so the picture moves smoothly at any frame rate. Every
// random value is one crtRand call on the main thread, in a fixed order, so a show reproduces.
#pragma once

#include <cstdint>

struct EventFrame;
struct RenderContext;
struct World;
struct WorldObject;

inline constexpr int32_t kTickMs = 25;

// Advances the particle systems of `world` to show time `timeMs` (milliseconds): runs every tick
// due since each emitter's nextTick (none, or (d + 25) / 25 of them for d = timeMs - nextTick) and
// sets the drawn positions. The world loader calls it once per world with time 0.
void simulateParticles(World& world, int32_t timeMs);

// Spawns one particle in `emitter` (kinds 3-5): takes the first dead slot, else the most
// aged live one, else slot 0.
void spawnParticle(WorldObject& emitter);

// WorldUpdate: animates the emitters and effectors from the event's clip at the frame's progress,
// restarts the tick clock on the first frame of the span, then simulates to the frame's time.
void handleWorldUpdate(const EventFrame* frame, void* params, const RenderContext& context);

// ResetParticles: kills every particle of the event's world (its particle slots refill from the
// first).
void handleResetParticles(const EventFrame* frame, void* params, const RenderContext& context);
