// A copy of what playing a loaded project changes, to put back later: playing frames that the
// show must not remember (the warm-up before the first frame) leaves the project as it found it.
//
// What a dispatched frame can change, and where this copy holds it:
// - each event's `active` flag (the dispatcher), which decides a handler's `wasActive`;
// - every world's objects: poses, transforms and their inverses, colours, nested clip and time
//   (RenderWorld, WorldUpdate and world instances), copied record by record;
// - every particle system's record (emit rate and accumulator, next tick, plane of a deflector),
//   its particles and its trail storage, copied in full;
// - the scene's last camera;
// - the render targets' records: their texture names and the rectangles the effects set;
// - the calling thread's C runtime generator, which the particle simulation draws from.
//
// Not copied, because nothing a later frame draws depends on them: the render targets' texture
// images (GL objects; the warm-up draws into scratch targets instead), the particle quad buffer
// (every quad drawn is written in full first), the GL matrices (every event sets its own
// projection before its handler runs) and the GL attribute state (pushed and popped round every
// handler).
#pragma once

#include <cstdint>
#include <vector>

#include "format/effect_params.h"
#include "scene/render.h"
#include "scene/world.h"
#include "timeline/graphics_state.h"

struct ShowProject;

struct PlaybackSnapshot {
    std::vector<uint8_t> eventActive;           // per event, in stored order
    std::vector<WorldObject> objects;           // every world's objects, world by world
    std::vector<ParticleSystem> particleSystems;  // of those objects that have one, in that order
    std::vector<Particle> particles;            // each system's particleCount records, in that order
    std::vector<Vec3> trails;                   // each trail-drawing system's trailStorage, in that order
    CameraState lastCamera{};
    RenderTarget renderTargets[kRenderTargetCount] = {};
    uint32_t randomState = 0;
};

// Copies the project's playback state, the scene's last camera, the render targets' records and
// the calling thread's generator into `out` (its old contents are replaced).
void takePlaybackSnapshot(const ShowProject& project, PlaybackSnapshot& out);

// Puts back what takePlaybackSnapshot copied from the same project, which must not have been
// reloaded or released in between (the copy knows the records by position).
void restorePlaybackSnapshot(const PlaybackSnapshot& snapshot, ShowProject& project);
