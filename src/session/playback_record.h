// The playback record: what playing a loaded project changes, kept apart from what the load made,
// so that it can be reset (the record taken before the first frame), copied and put back (the
// warm-up's frames, a seek's checkpoints).
//
// What a dispatched frame changes, and where the record holds it:
// - each event's `active` flag (the dispatcher), which decides a handler's `wasActive`;
// - every world's objects: poses, transforms and their inverses, colours, nested clip and time
//   (RenderWorld's and WorldUpdate's updates, and world instances posed as they are drawn),
//   copied record by record. They still live inside the loaded worlds, next to the objects' loaded
//   fields; the record copies whole objects, so both halves come back together;
// - every particle system's record (emit rate and accumulator, next tick, plane of a deflector),
//   its particles and its trail storage, copied in full;
// - in the show's render state: the last camera, with its screen axes, and the render targets'
//   records (their texture names and the rectangles the effects set);
// - the calling thread's C runtime generator, which the particle simulation draws from;
// - with pictures (keepTargetPictures): the images of the render targets a later frame reads,
//   read back from GL, or that a target has no image yet.
//
// Not kept, because no later frame depends on them: the framebuffer (every frame starts by
// clearing all of it, colour and depth, scissor off), the particle quad buffer (every quad drawn
// is written in full first), the GL matrices (every event sets its own projection before its draw)
// and the GL attribute state (pushed and popped round every event's draw).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/effect_params.h"
#include "scene/render.h"
#include "scene/world.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"

struct ShowProject;

// A render target's image as GL holds it (RGBA, 8 bits a channel, bottom row first), deflated:
// checkpoints keep hundreds of them, and a trail's dark pictures pack several times smaller.
struct TargetPicture {
    int32_t width = 0, height = 0;  // 0 x 0: the target has no image yet
    std::vector<uint8_t> packed;    // zlib stream of the width x height x 4 bytes
};

struct PlaybackRecord {
    std::vector<uint8_t> eventActive;             // per event, in stored order
    std::vector<WorldObject> objects;             // every world's objects, world by world
    std::vector<ParticleSystem> particleSystems;  // of those objects that have one, in that order
    std::vector<Particle> particles;              // each system's particleCount records, in that order
    std::vector<Vec3> trails;                     // each trail-drawing system's trailStorage, in that order
    CameraState lastCamera{};
    RenderTarget renderTargets[kRenderTargetCount] = {};
    uint32_t randomState = 0;
    // Bit i set: pictures[i] is render target i's image. Pictures are shared between records
    // (checkpoints) that hold the same image.
    uint8_t picturesKept = 0;
    std::shared_ptr<const TargetPicture> pictures[kRenderTargetCount];
};

// Copies the project's playback state, the last camera and the render targets' records of its
// show's render state and the calling thread's generator into `out` (its old contents are
// replaced; no pictures).
void takePlaybackRecord(const ShowProject& project, const ShowRenderState& render, PlaybackRecord& out);

// Needs the show's GL context: reads back the images of the render targets in the bit mask
// `targets` into the record (a target without an image is kept as such). `scratch` holds the
// read-back bytes between calls.
void keepTargetPictures(PlaybackRecord& record, uint8_t targets, std::vector<uint8_t>& scratch);

// The record of a show before its first frame: the project's state as it is now, and every render
// target without an image (all pictures kept).
void takeStartRecord(const ShowProject& project, const ShowRenderState& render, PlaybackRecord& out);

// Puts back what takePlaybackRecord copied from the same project and render state, which must not
// have been reloaded or released in between (the record knows the records by position). Kept
// pictures are uploaded (needs the GL context then); the other targets' images are left as they are.
void restorePlaybackRecord(const PlaybackRecord& record, ShowProject& project, ShowRenderState& render);
