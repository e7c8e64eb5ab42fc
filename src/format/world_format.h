// The world section's constant tables, shared by the world loader and every writer of world
// sections.
//
// Section: u8 world count, then per world: u16 id; u8 light count (at most 8) and the lights;
// u8 camera count and the cameras; u8 clip count; u16 object count and the objects. PR2 and PR3
// are packed reals of 2 and 3 bytes.
//
// Light: u8 slot, u8 reserved, ambient RGB (3 x u8), diffuse RGB (3 x u8), position x y z w
// (4 x PR2), attenuation constant, linear, quadratic (3 x PR2, only when w != 0), spot cutoff
// (PR2), spot direction (3 x PR2) and spot exponent (PR2), both only when the cutoff != 180.
//
// Camera: u8 id, then eight curves in the order of CameraCurve.
//
// Object: u16 id, s16 parent (-1 root; kestrel: the parent's id, marlin: its index), u8 kind,
// s8 target id (model or world id), u32 flags (ObjectFlag), u8 texture id (only with
// OBJ_FLAG_TEXTURE), position x y z (PR3 each, each only with its flag bit), scale x y z (likewise),
// rotation w x y z (4 x PR3, only with OBJ_FLAG_ROTATION), particle data, then `clip count` clips.
//
// Particle data, kinds 3-5: u16 life, u16 life spread, PR2 emit rate, u16 particle count, start
// colour RGBA + spread (5 x u8), end colour RGBA + spread (5 x u8), then six PR2 in the order
// of EmitterReal. Kinds 6-8: two PR2 (parameters A and B).
//
// Curve: u8 key count, u8 mode, then per key time PR2 and value PR2. A step curve has a u8 value
// instead of the PR2.
#pragma once

#include <cstdint>

#include "format/model_format.h"
#include "format/variant.h"

enum ObjectKind : uint8_t {
    OBJ_NODE = 0,              // transform node, carries children
    OBJ_MODEL = 1,             // draws the model whose id is the target id
    OBJ_WORLD = 2,             // draws the world whose id is the target id (kestrel only)
    OBJ_EMITTER_BALL = 3,      // spawns in a ball (inner radius fraction = parameter A)
    OBJ_EMITTER_BOX = 4,       // spawns in the unit cube
    OBJ_EMITTER_RING = 5,      // spawns in a ring (flat in y before the height offset)
    OBJ_EFFECTOR_PLANE = 6,    // bounces particles off a plane
    OBJ_EFFECTOR_SPHERE = 7,   // bounces particles off a sphere
    OBJ_EFFECTOR_FORCE = 8,    // pushes particles along a direction or towards a point
};
constexpr int kObjectKindCount = 9;

inline bool objectIsEmitter(int kind) { return kind >= OBJ_EMITTER_BALL && kind <= OBJ_EMITTER_RING; }
inline bool objectIsEffector(int kind) { return kind >= OBJ_EFFECTOR_PLANE && kind <= OBJ_EFFECTOR_FORCE; }

// Object flag bits.
enum ObjectFlag : uint32_t {
    OBJ_FLAG_POSITION_X = 1u << 0,
    OBJ_FLAG_POSITION_Y = 1u << 1,
    OBJ_FLAG_POSITION_Z = 1u << 2,
    OBJ_FLAG_SCALE_X = 1u << 3,
    OBJ_FLAG_SCALE_Y = 1u << 4,
    OBJ_FLAG_SCALE_Z = 1u << 5,
    OBJ_FLAG_ROTATION = 1u << 6,
    OBJ_FLAG_TEXTURE = 1u << 15,
    OBJ_FLAG_TRAILS = 1u << 19,
    OBJ_FLAG_SPRITES = 1u << 20,
};
inline constexpr int OBJ_FLAG_BLEND_SRC_SHIFT = 8;   // 4 bits, index into kBlendSourceFactors
inline constexpr int OBJ_FLAG_BLEND_DST_SHIFT = 12;  // 3 bits, index into kBlendDestFactors
inline constexpr int OBJ_FLAG_TEXTURE_SUB_SHIFT = 16;  // 3 bits
inline constexpr int OBJ_FLAG_TRAIL_LENGTH_SHIFT = 22;  // 4 bits: trail length - 1
inline constexpr int OBJ_FLAG_TRAIL_STEP_SHIFT = 26;    // 4 bits: trail step - 1
inline constexpr uint32_t OBJ_FLAG_UNUSED_BITS = (1u << 7) | (1u << 21) | (1u << 30) | (1u << 31);

// The blend indices select from kBlendSourceFactors and kBlendDestFactors of model_format.h, the
// same tables the model section uses.

inline constexpr int kWorldMaxLights = 8;
inline constexpr float kSpotCutoffNone = 180.0f;  // a cutoff of exactly 180 is no spot light

// Packed-real widths of the section.
inline constexpr int kWorldRealBytes = 2;      // lights, curves, particle data
inline constexpr int kObjectRealBytes = 3;     // object position, scale, rotation

// The camera's eight curves in stream order (roll comes before fov).
enum CameraCurve : uint8_t {
    CAM_EYE_X, CAM_EYE_Y, CAM_EYE_Z, CAM_TARGET_X, CAM_TARGET_Y, CAM_TARGET_Z, CAM_ROLL, CAM_FOV,
    kCameraCurveCount
};

// The six packed reals at the end of an emitter's particle data, in stream order.
enum EmitterReal : uint8_t {
    EMITTER_PARAM_A, EMITTER_PARAM_B, EMITTER_PARTICLE_SIZE, EMITTER_PARAM_C, EMITTER_SPIN_RANGE,
    EMITTER_FADE_DISTANCE, kEmitterRealCount
};

enum CurveMode : uint8_t {
    CURVE_STEP = 0,
    CURVE_LINEAR = 1,
    CURVE_HERMITE = 2,
    CURVE_CUBIC = 4,  // kestrel only; marlin plays it as CURVE_STEP
};

// Curves of one clip. kestrel's stream order: (emitters) emit rate, particle size; colour R G B A
// (step curves); position x y z; scale x y z; rotation w x y z; sub-clip (step curve), sub-time.
// marlin's: (emitters only) colour R G B A, emit rate, particle size; then position, scale,
// rotation; no sub-clip or sub-time.
enum ClipCurve : uint8_t {
    CLIP_EMIT_RATE, CLIP_PARTICLE_SIZE,
    CLIP_COLOUR_R, CLIP_COLOUR_G, CLIP_COLOUR_B, CLIP_COLOUR_A,
    CLIP_POSITION_X, CLIP_POSITION_Y, CLIP_POSITION_Z,
    CLIP_SCALE_X, CLIP_SCALE_Y, CLIP_SCALE_Z,
    CLIP_ROTATION_W, CLIP_ROTATION_X, CLIP_ROTATION_Y, CLIP_ROTATION_Z,
    CLIP_SUB_CLIP, CLIP_SUB_TIME,
    kClipCurveCount
};

inline bool clipCurveIsStep(int curve) {
    return (curve >= CLIP_COLOUR_R && curve <= CLIP_COLOUR_A) || curve == CLIP_SUB_CLIP;
}

// Writes the curves of one clip of an object of `kind` into `order` in stream order; returns how
// many there are.
inline int clipCurveOrder(Variant v, int kind, uint8_t order[kClipCurveCount]) {
    int n = 0;
    bool emitter = objectIsEmitter(kind);
    if (v == Variant::Marlin) {
        if (emitter) {
            for (int c = CLIP_COLOUR_R; c <= CLIP_COLOUR_A; ++c) order[n++] = static_cast<uint8_t>(c);
            order[n++] = CLIP_EMIT_RATE;
            order[n++] = CLIP_PARTICLE_SIZE;
        }
        for (int c = CLIP_POSITION_X; c <= CLIP_ROTATION_Z; ++c) order[n++] = static_cast<uint8_t>(c);
        return n;
    }
    if (emitter) {
        order[n++] = CLIP_EMIT_RATE;
        order[n++] = CLIP_PARTICLE_SIZE;
    }
    for (int c = CLIP_COLOUR_R; c <= CLIP_SUB_TIME; ++c) order[n++] = static_cast<uint8_t>(c);
    return n;
}
