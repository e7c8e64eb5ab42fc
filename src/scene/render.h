// Scene rendering: the RenderWorld event, the camera, lights, and the object tree drawn in two
// passes (meshes that write depth first, then the others with depth writes off).
//
// Matrices: world and mesh transforms are row-major (format of math/math.h) and reach GL through
// multMatrixRowMajor, which hands over the transpose.
#pragma once

#include <cstdint>

#include "math/math.h"
#include "meshgen/draw.h"

struct EventFrame;
struct Mesh;
struct Model;
struct RenderContext;
struct World;

// An evaluated camera.
struct CameraState {
    Vec3 eye, target, up;
    float roll;  // 255 is one full turn about the viewing direction
    float fov;   // vertical, degrees
    Vec3 right, down;  // unit vectors on screen, filled by setUpCamera (camera-facing particles)
};

// The scene renderer's record in a loaded show's render state (RenderContext::scene).
struct SceneState {
    // The camera of the most recent RenderWorld whose camera had eyeX keys; a camera without them
    // reuses it. Zero at start.
    CameraState lastCamera;
};

// 6.283 / 255 radians per roll unit (single precision, as the data was authored against).
inline constexpr float kRollToRadians = 0.024639215f;

// The RenderWorld event's halves; params is a WorldEventParams. They use the context's scene and
// particle quads. The update evaluates the camera into the scene's `lastCamera`, poses the world
// from its clip and poses its world instances as drawing the tree will (the draw poses each again
// just before drawing it, to the same values in the same order). The draw sets the viewport and
// camera (setUpCamera also fills the camera's screen axes, which only particle drawing reads) and
// draws the objects and particles.
void updateRenderWorld(const EventFrame* frame, void* params, const RenderContext& context);
void drawRenderWorld(const EventFrame* frame, void* params, const RenderContext& context);
inline void handleRenderWorld(const EventFrame* frame, void* params, const RenderContext& context) {
    updateRenderWorld(frame, params, context);
    drawRenderWorld(frame, params, context);
}

// Writes the curves of clip `clip` that have keys into every object at time t, as RenderWorld
// does (no time folding; colours keep the low 8 bits of the value), and recomputes the transforms
// of every object that is not an emitter or effector. Does nothing for a clip outside the world's.
void poseWorld(World& w, int32_t clip, float t);

// Projection gluPerspective(fov, aspect, 0.1, 2000) and the modelview look-at with the up vector
// turned by the roll about the viewing direction; fills s.right and s.down.
void setUpCamera(CameraState& s, float aspect);

// Fills s.right and s.down from the eye, target, up and roll, as setUpCamera does (no GL).
void setCameraAxes(CameraState& s);

// Enables lighting and sets every enabled light slot of the world; the modelview matrix should
// hold the camera's view so that positions are in world space.
void applyLights(const World& w);

// A top-level world (nested false) sets its lights and draws pass 1 then pass 0; an instance draws
// only the caller's pass, lit by the caller's lights.
void renderWorld(World& w, bool nested, int pass);

// Draws the children of `parent` (-1: the roots; kestrel: an id, marlin: an object index).
void drawObjectTree(World& w, int32_t parent, int pass);

// drawModel, drawMesh and multMatrixRowMajor: see meshgen/draw.h.
