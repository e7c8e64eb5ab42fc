// The polygon selection and model sections' constant tables, shared by the engine's readers and by
// every writer of these sections: mesh kinds, shape flags, record sizes, blend factor tables,
// deform codes, selection rule kinds and combine modes.
//
// Numbers: all multi-byte integers are little-endian. A "real" is a PackedReal of
// kModelRealBytes bytes (the top 16 bits of an IEEE single); a matrix is 12 reals, rows 0-2 of a
// row-major 4 x 4 matrix (x, y, z, translation per row), the last row (0, 0, 0, 1) implied.
//
// Selection section: count byte n, then n selections of (rule count byte r, r rules of
// kSelectionRuleBytes: kind u8, combine u8, argA u16, argB u16, argC u16).
//
// Model section: count byte n, then n models of (id u8, record count u16, records). Every record
// starts with its kind byte; what follows depends on the kind:
//   shape (kinds 0-10, 12 and any kind not named below): id u16, matrix, ShapeFlags u32, render
//     byte, one optional byte per set ShapeFlags bit 24-31 in bit order, a texture id byte when
//     SHAPE_TEXTURE is set, an environment-map id byte when SHAPE_ENV_MAP is set, then
//     shapeParamBytes(kind) parameter bytes.
//   MESH_EXPLICIT (kestrel only): the explicit geometry block (vertex count s16, per vertex x, y, z
//     reals and nx, ny, nz, u, v signed bytes / 127; face count s16, per face a, b, c s16), then a
//     shape record.
//   MESH_GROUP: id u16, matrix, member count u8, member ids u16 each.
//   MOD_TEXTURE_DEFORM: flags u32 (ShapeFlags layout; only flip/swap, the texture sub-id and the
//     optional bytes 24-27 count), optional bytes for bits 24-27 only, target id u16, deform type
//     u8, channel u8, texture id u8, selection mode u8, selection index u8, last rule s8 (u8 in
//     marlin, which also ignores the selection index byte but still carries it), then
//     deformValueCount(type) reals.
//   MOD_SUBDIVIDE_LINEAR, MOD_SUBDIVIDE_SMOOTH, MOD_RELAX (kestrel only): target id s16, repeat
//     count u8.
#pragma once

#include <cstdint>

#include "format/variant.h"

constexpr int kModelRealBytes = 2;
constexpr int kMatrixRealCount = 12;
constexpr int kMatrixBytes = kMatrixRealCount * kModelRealBytes;  // 24

enum MeshKind : uint8_t {
    MESH_CUBE = 0,       // no parameters
    MESH_SPHERE = 1,     // p1 latitude steps incl. poles (>= 3), p2 segments (>= 1)
    MESH_CYLINDER = 2,   // p1 segments (>= 1), p2 height steps (>= 1), p3 caps flag
    MESH_CONE = 3,       // p1 segments (>= 1), p2 cap flag
    MESH_GRID = 4,       // p1 steps along x (>= 1), p2 steps along z (>= 1)
    MESH_ARC = 5,        // p1 points (>= 2), p2 sweep in degrees (u16)
    MESH_LINE = 6,       // p1 points (>= 2)
    MESH_LOFT = 7,       // path mesh id u16, section mesh id u16 (kestrel only)
    MESH_UNUSED_8 = 8,   // shape record, empty mesh
    MESH_UNUSED_9 = 9,   // shape record, empty mesh
    MESH_RING = 10,      // p1 segments (>= 1), p2 inner radius x 510
    MESH_GROUP = 11,     // group of earlier meshes
    MESH_EXPLICIT = 12,  // geometry block then a shape record (kestrel only)
    MOD_TEXTURE_DEFORM = 100,
    MOD_SUBDIVIDE_LINEAR = 101,  // kestrel only
    MOD_SUBDIVIDE_SMOOTH = 102,  // kestrel only
    MOD_RELAX = 103,             // kestrel only
};

// Kinds from this value up are modifiers (or unknown) and are never drawn.
constexpr int kFirstModifierKind = 100;

// ShapeFlags, the 32-bit flag word of shape and texture-deform records.
enum ShapeFlagBits : uint32_t {
    SHAPE_WIREFRAME = 1u << 0,
    SHAPE_FLIP_NORMALS = 1u << 1,
    SHAPE_FLIP_U = 1u << 2,
    SHAPE_FLIP_V = 1u << 3,
    SHAPE_SWAP_UV = 1u << 4,
    SHAPE_DEPTH_PASS = 1u << 5,
    SHAPE_TEXTURE = 1u << 14,  // a texture id byte follows the optional bytes
    SHAPE_ENV_MAP = 1u << 18,  // an environment-map texture id byte follows
    SHAPE_REPEAT_U = 1u << 24,  // optional byte: repeatU
    SHAPE_REPEAT_V = 1u << 25,  // optional byte: repeatV
    SHAPE_OFFSET_U = 1u << 26,  // optional byte: offsetU = byte / 255
    SHAPE_OFFSET_V = 1u << 27,  // optional byte: offsetV = byte / 255
    SHAPE_COLOUR_R = 1u << 28,  // optional byte: colour R
    SHAPE_COLOUR_G = 1u << 29,
    SHAPE_COLOUR_B = 1u << 30,
    SHAPE_COLOUR_A = 1u << 31,
};

// Multi-bit fields of ShapeFlags: value = (flags >> shift) & mask.
constexpr int kBlendSourceShift = 7;  // 4 bits, index into kBlendSourceFactors (0-8)
constexpr uint32_t kBlendSourceMask = 0xF;
constexpr int kBlendDestShift = 11;  // 3 bits, index into kBlendDestFactors
constexpr uint32_t kBlendDestMask = 0x7;
constexpr int kTextureSubIdShift = 15;  // 3 bits
constexpr int kEnvMapSubIdShift = 19;   // 3 bits
constexpr uint32_t kSubIdMask = 0x7;
constexpr int kShadingOverrideShift = 22;  // 2 bits
constexpr uint32_t kShadingOverrideMask = 0x3;
constexpr int kFirstOptionalBit = 24;  // bits 24-31 each add one byte, in bit order
constexpr int kOptionalBitCount = 8;
constexpr int kDeformOptionalBitCount = 4;  // texture deforms read bits 24-27 only

// The render byte of a shape record.
enum RenderByteBits : uint8_t {
    RENDER_CULL = 1,        // cullEnabled
    RENDER_CULL_FRONT = 2,  // cullFront (else the back is culled)
};

// GL blend factors by index (the GL enum values, so this header needs no GL headers).
constexpr int kBlendSourceCount = 9;
constexpr uint32_t kBlendSourceFactors[kBlendSourceCount] = {
    0x0000,  // GL_ZERO
    0x0001,  // GL_ONE
    0x0306,  // GL_DST_COLOR
    0x0307,  // GL_ONE_MINUS_DST_COLOR
    0x0304,  // GL_DST_ALPHA
    0x0305,  // GL_ONE_MINUS_DST_ALPHA
    0x0302,  // GL_SRC_ALPHA
    0x0303,  // GL_ONE_MINUS_SRC_ALPHA
    0x0308,  // GL_SRC_ALPHA_SATURATE
};
constexpr int kBlendDestCount = 8;
constexpr uint32_t kBlendDestFactors[kBlendDestCount] = {
    0x0000,  // GL_ZERO
    0x0001,  // GL_ONE
    0x0300,  // GL_SRC_COLOR
    0x0301,  // GL_ONE_MINUS_SRC_COLOR
    0x0304,  // GL_DST_ALPHA
    0x0305,  // GL_ONE_MINUS_DST_ALPHA
    0x0302,  // GL_SRC_ALPHA
    0x0303,  // GL_ONE_MINUS_SRC_ALPHA
};

// Record sizes in bytes, after the kind byte.
constexpr int kShapeRecordFixedBytes = 2 + kMatrixBytes + 4 + 1;  // id, matrix, flags, render byte
constexpr int kGroupRecordFixedBytes = 2 + kMatrixBytes + 1;      // id, matrix, member count
constexpr int kGroupMemberBytes = 2;
constexpr int kExplicitVertexBytes = 3 * kModelRealBytes + 5;  // 11
constexpr int kExplicitFaceBytes = 6;
constexpr int kDeformRecordFixedBytes = 4 + 2 + 1 + 1 + 1 + 1 + 1 + 1;  // without optional bytes and values
constexpr int kRepeatRecordBytes = 3;  // subdivide and relax: target s16, repeat count u8

// Parameter bytes at the end of a shape record of this kind.
inline int shapeParamBytes(int kind, Variant v) {
    switch (kind) {
    case MESH_SPHERE:
    case MESH_CONE:
    case MESH_GRID:
    case MESH_RING: return 2;
    case MESH_CYLINDER: return 3;
    case MESH_ARC: return 3;  // p1 u8, p2 u16
    case MESH_LINE: return 1;
    case MESH_LOFT: return v == Variant::Marlin ? 0 : 4;
    default: return 0;
    }
}

// How a record of this kind is laid out in the given variant.
enum class RecordLayout : uint8_t {
    Shape,
    ExplicitShape,  // geometry block, then a shape record
    Group,
    TextureDeform,
    Repeat,  // subdivide or relax
};

inline RecordLayout recordLayout(int kind, Variant v) {
    bool marlin = v == Variant::Marlin;
    if (kind == MESH_GROUP) return RecordLayout::Group;
    if (kind == MOD_TEXTURE_DEFORM) return RecordLayout::TextureDeform;
    if (!marlin && kind == MESH_EXPLICIT) return RecordLayout::ExplicitShape;
    if (!marlin && kind >= MOD_SUBDIVIDE_LINEAR && kind <= MOD_RELAX) return RecordLayout::Repeat;
    return RecordLayout::Shape;
}

// Texture deforms.
enum DeformType : uint8_t {
    DEFORM_SCALE = 0,      // sx, sy, sz: scaling matrix
    DEFORM_ROTATE = 1,     // axis x, y, z, angle in radians: rotation matrix
    DEFORM_TRANSLATE = 2,  // tx, ty, tz: translation matrix
};

// Reals of deform values that follow a texture-deform record of this type (other types: none).
inline int deformValueCount(int type) {
    switch (type) {
    case DEFORM_SCALE: return 3;
    case DEFORM_ROTATE: return 4;
    case DEFORM_TRANSLATE: return 3;
    default: return 0;
    }
}

enum DeformChannel : uint8_t {
    DEFORM_CHANNEL_R = 0,
    DEFORM_CHANNEL_G = 1,
    DEFORM_CHANNEL_B = 2,
    DEFORM_CHANNEL_A = 3,
    DEFORM_CHANNEL_MEAN = 4,  // (R + G + B) / 3
};
constexpr int kDeformChannelCount = 5;

enum DeformSelectMode : uint8_t {
    DEFORM_SELECT_ALL = 0,       // every vertex
    DEFORM_SELECT_TOUCHING = 1,  // vertices of at least one selected face
    DEFORM_SELECT_INTERIOR = 2,  // vertices whose faces are all selected
};

// Polygon selections.
constexpr int kSelectionRuleBytes = 8;

enum SelectionRuleKind : uint8_t {
    RULE_GROW = 1,    // argA start face, argB steps
    RULE_RANDOM = 2,  // argA face range, argB seed, argC picks
};

enum SelectionCombine : uint8_t {
    SEL_ADD = 0,     // selected |= mark
    SEL_REMOVE = 1,  // selected &= !mark
    SEL_TOGGLE = 2,  // selected ^= mark
};
