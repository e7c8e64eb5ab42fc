// Worlds: lights, cameras, object hierarchies, clips and particle systems, and the reader of the
// world section (layout in format/world_format.h).
//
// Hierarchy: an object whose parent is -1 is a root. In kestrel the children of object X are the
// objects (in array order) whose parent equals X's id; objects sharing an id share their children,
// which are drawn under each. In marlin the parent is the index of the parent object instead.
//
// Everything a world holds is allocated by loadWorlds and kept until the program ends; tests and
// showtool free it with releaseWorlds.
#pragma once

#include <cstdint>

#include "format/world_format.h"
#include "math/math.h"
#include "project/progress.h"
#include "project/stream.h"
#include "scene/curve.h"

struct Model;
struct TextureHandle;

// Each value group has the layout glLightfv expects.
struct WorldLight {
    uint32_t glLight;  // GL_LIGHT0 + slot
    uint8_t enabled;   // 1 for every light read; empty slots stay 0
    float ambient[4];  // RGB from bytes / 255, A = 0
    float diffuse[4];  // likewise; also the specular colour
    float position[4];  // w = 0: directional
    float spotDirection[3];
    float spotExponent;
    float spotCutoff;      // 180: no spot light
    float attenuation[3];  // constant, linear, quadratic; 0, 1, 0 for a directional light
};

// Addressed by position in the world's camera array; `id` is stored only.
struct WorldCamera {
    int32_t id;
    Curve curves[kCameraCurveCount];  // CameraCurve order: eye x y z, target x y z, roll, fov
};

// One clip of an object: its curves in ClipCurve order. Curves the object's kind and the variant
// do not carry have no keys.
struct ObjectClip {
    Curve curves[kClipCurveCount];
};

struct Particle {
    Vec3 pos;       // after the last tick (world space)
    Vec3 prevPos;   // before the last tick
    Vec3 drawPos;   // between prevPos and pos
    Vec3 velocity;  // per tick
    int32_t trailHead;
    int32_t life;
    int32_t lifeMax;
    uint8_t mortal;
    uint8_t alive;
    float colourAtBirth[4];
    float colourAtDeath[4];
    Vec3* trail;  // kTrailCapacity positions, only with drawTrails
    float angle;  // degrees
    float spin;
};

inline constexpr int32_t kTrailCapacity = 256;

// Emitters (kinds 3-5) and effectors (6-8); effectors load only emitterParamA and B.
struct ParticleSystem {
    int32_t lifeBase, lifeSpread;  // ticks
    float emitRate;                // particles per tick
    float emitAccumulator;         // emitRate at load
    Particle* particles;
    int32_t particleCount;
    Vec3* trailStorage;  // particleCount x kTrailCapacity, when drawTrails
    int32_t nextTick;    // milliseconds
    uint8_t drawSprites, drawTrails;
    int32_t trailLength, trailStep;  // 1-16 each
    float startColour[4], startColourSpread;
    float endColour[4], endColourSpread;
    float emitterParamA, emitterParamB, particleSize, fadeDistance, emitterParamC, spinRange;
    Vec3 planeNormal;  // plane deflectors
    float planeDistance;
};

// emitterParamA, B and C hold a different quantity for each kind of object; these say which.
// Ball and ring emitters (3, 5): the inner radius, a fraction of the volume left empty.
inline float emitterInnerRadius(const ParticleSystem& s) { return s.emitterParamA; }
// Emitters (3-5): degrees added to every particle's angle each tick.
inline float emitterTurnPerTick(const ParticleSystem& s) { return s.emitterParamC; }
// Plane and sphere deflectors (6, 7): the share of a particle's speed kept on a bounce.
inline float deflectorBounce(const ParticleSystem& s) { return s.emitterParamA; }
// Forces (8): the strength, in hundredths per tick (negative pushes away from a point force).
inline float forceStrength(const ParticleSystem& s) { return s.emitterParamA; }
// Forces (8): exactly 1.0 for a uniform push along the object's direction, else a point force.
inline bool forceIsUniform(const ParticleSystem& s) { return s.emitterParamB == 1.0f; }

struct World;

struct WorldObject {
    int32_t id;
    int32_t parent;  // -1 root; kestrel: the parent's id, marlin: its index
    const Model* model;  // OBJ_MODEL: the model drawn, null if none has targetId
    World* instance;     // OBJ_WORLD: the world drawn inside this one, null if none has targetId
    int32_t kind;    // ObjectKind
    Mat4 transform;  // T(position) R(rotation) S(scale), row-major
    Mat4 inverseTransform, inverseTransposed;  // kept by the particle simulation (kinds 6, 7)
    ParticleSystem* particleSystem;            // kinds 3-8
    uint32_t blendDst, blendSrc;               // emitters
    uint8_t textured;
    TextureHandle* texture;
    ObjectClip* clips;
    int32_t clipCount;
    Vec3 position;  // default 0
    Vec3 scale;     // default 1
    Quat rotation;  // default identity
    int32_t subClip;  // the clip and time an OBJ_WORLD plays in its target
    float subTime;
    uint8_t colour[4];  // multiplies the model's colours; kestrel default 255 each
    int32_t targetId;
};

struct World {
    int32_t id;
    WorldObject* objects;
    int32_t objectCount;
    WorldLight lights[kWorldMaxLights];
    int32_t clipCount;
    WorldCamera* cameras;
    int32_t cameraCount;
};

// Reads the world section: builds every world, resolves models, textures and (after the whole
// section) instanced worlds, runs one simulation step per world at time 0 and reports load
// progress 0.9 + 0.1 i / n after world i. Sets `largestEmitter` to the particle count of the
// largest emitter read (0 without emitters), which sizes the particle quads. Returns the number of
// worlds allocated (release them with releaseWorlds even after a failure).
//
// Files given to showtool are read with the same code, so what would index out of bounds or never
// end is refused with the cursor's error: a light count above 8 or a slot above 7, a blend source
// index above 8, an object that is its own ancestor, a world that instances itself (directly or
// through others), and a stream that ends early.
int32_t loadWorlds(StreamCursor& c, World*& worlds, Model* models, TextureHandle* textures, int32_t modelCount,
                   int32_t& largestEmitter, LoadProgressHook progress = nullptr);

// The first of the `count` worlds whose id equals `id`, or nullptr.
World* findWorld(World* worlds, int32_t id, int32_t count);

// Frees a world array with all it holds.
void releaseWorlds(World*& worlds, int32_t count);

// Recomputes `transform` from position, rotation and scale.
void updateObjectTransform(WorldObject& o);

// Sets the position and scale components and the rotation of `o` whose curves among `clipCurves`
// (one clip, ClipCurve order) have keys, at time t. The transform is not recomputed.
void poseObjectTransform(WorldObject& o, const Curve* clipCurves, float t);

// Poses every object at clip `clip`, time t (kestrel: world instances). Does nothing for a clip
// outside 0 .. clipCount - 1. A t with a fractional part plays at that fraction (2.25 plays at
// 0.25); a whole t plays as it is, so 1.0 poses the end of a 0..1 clip. Colour step values are
// scaled by 16 and clamped to a byte.
void playNestedClip(World& w, int32_t clip, float t);

// True when object `child` hangs under object `parent` (both indices into w.objects): by the
// parent's id, or in marlin by its index.
inline bool isChildOf(const World& w, int32_t child, int32_t parent) {
    const int32_t p = w.objects[child].parent;
    return isMarlin() ? p == parent : p == w.objects[parent].id;
}
