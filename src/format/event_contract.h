// What the dispatcher hands an event handler, and the parameter records of the events that name a
// world. Handlers live in the subsystems that draw or simulate (timeline, scene, text); they
// include this header, not the dispatcher's.
#pragma once

#include <cstdint>

struct World;

// Each subsystem defines its own record of a loaded show's render state; this header only names them.
struct GraphicsState;  // timeline/graphics_state.h
struct SceneState;     // scene/render.h
struct ParticleQuads;  // scene/particles.h
struct TextState;      // text/credits.h

// Handed to a handler for one call, in window pixels (origin top-left, y down); the handler only
// reads it.
struct EventFrame {
    float progress;  // (t - start) / (end - start): 0 at start, 1 at end
    int32_t left, top, right, bottom;
    uint8_t wasActive;  // 0 on the first call of each active stretch
    int32_t timeMs;     // show time x 10
};

// The render state of the loaded show whose events are dispatched, handed to every handler: what
// the handlers keep from frame to frame and draw with besides the projects (the render targets,
// the last camera, the particle quads, the default font and credits). A handler uses the record of
// its own subsystem and leaves the others alone; one that no dispatched handler uses may be null.
struct RenderContext {
    GraphicsState* graphics;
    SceneState* scene;
    ParticleQuads* particleQuads;
    TextState* text;
};

using EventHandler = void (*)(const EventFrame* frame, void* params, const RenderContext& context);

// Parameter record of WorldUpdate and RenderWorld. The world is resolved by id when the section
// is read (nullptr if no world has that id). WorldUpdate reads only the world and the clip.
struct WorldEventParams {
    World* world;
    int32_t cameraIndex;  // RenderWorld: the world's camera to look through
    int32_t clipIndex;    // the object clip that poses the world (WorldUpdate: emitters and effectors)
    // RenderWorld only, four two-byte reals in stream order: the camera's and the clip's time at
    // the event's start (progress 0) and end (progress 1).
    float cameraTimeFrom, cameraTimeTo;
    float clipTimeFrom, clipTimeTo;
};

// Parameter record of ResetParticles.
struct WorldRefParams {
    World* world;
};
