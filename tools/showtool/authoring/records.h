// The authoring library's picture of a ProjectStream and a SongModule: every field of every
// section, as raw values, with the place each record came from (a source line or a byte offset).
//
// Text and binary meet here: the text reader resolves names and enum words into these records,
// the binary reader fills them from bytes; the writers go the other way, and one checker validates
// them whatever their origin. Fields hold exactly what the stream holds (packed reals are floats
// whose dropped low bytes are already zero), so a binary read and written back is identical.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/variant.h"
#include "format/world_format.h"

namespace authoring {

// Where a record was written: "file:line" for text, "section, byte N" for binaries.
using Where = std::string;

struct TextureOp {
    Where where;
    uint8_t opcode = 0;
    uint8_t target = 0;
    uint8_t flags = 0x0F;         // channel mask RGBA, combine copy
    std::vector<uint8_t> params;  // the stream's parameter bytes (OP_FINISH: sub-id, keep flag)
    std::string text;             // OP_TEXT only, without its terminating zero
    std::string name;             // OP_FINISH only: the texture's name ("" = the program's name)
};

struct TextureProgram {
    Where where;
    std::string name;
    uint8_t sizeExponent = 0;
    uint8_t id = 0;
    std::vector<TextureOp> ops;
};

struct SelectionRule {
    Where where;
    uint8_t kind = 0;
    uint8_t combine = 0;
    uint16_t a = 0, b = 0, c = 0;
};

struct Selection {
    Where where;
    std::string name;
    std::vector<SelectionRule> rules;
};

struct Vertex {
    float x = 0, y = 0, z = 0;
    int8_t nx = 0, ny = 0, nz = 0, u = 0, v = 0;
};

// One mesh record of a model program. Which fields the stream holds depends on the kind and the
// variant (format/model_format.h, recordLayout).
struct MeshRecord {
    Where where;
    std::string name;
    uint8_t kind = 0;
    // Shape and group records.
    uint16_t id = 0;
    std::array<float, 12> matrix{};
    // Shape and texture-deform records.
    uint32_t flags = 0;
    uint8_t renderByte = 0;
    // The optional bytes: each is in the stream only when its flags bit (24-31, in this order) is set.
    uint8_t repeatU = 0, repeatV = 0;  // texture repeats
    uint8_t offsetU = 0, offsetV = 0;  // texture offsets, x 255
    std::array<uint8_t, 4> colour{};   // R, G, B, A
    uint8_t textureId = 0;
    uint8_t envMapId = 0;
    std::vector<uint8_t> shapeParams;  // shapeParamBytes(kind) bytes
    // Explicit geometry (MESH_EXPLICIT in kestrel).
    std::vector<Vertex> vertices;
    std::vector<std::array<int16_t, 3>> faces;
    // Group members.
    std::vector<uint16_t> members;
    // Texture deform; subdivide and relax use targetId and repeat.
    uint16_t targetId = 0;
    uint8_t deformType = 0;
    uint8_t deformChannel = 0;
    uint8_t selectMode = 0;
    uint8_t selectionIndex = 0;
    uint8_t lastRule = 0;  // signed in kestrel (0xFF = all rules)
    std::vector<float> deformValues;
    uint8_t repeat = 1;  // passes of a subdivide or relax (1 unless written)

    // The optional byte of flags bit 24 + b.
    uint8_t& optionalByte(int b) {
        switch (b) {
        case 0: return repeatU;
        case 1: return repeatV;
        case 2: return offsetU;
        case 3: return offsetV;
        default: return colour[static_cast<size_t>(b - 4) & 3];
        }
    }
    uint8_t optionalByte(int b) const { return const_cast<MeshRecord*>(this)->optionalByte(b); }
};

struct ModelProgram {
    Where where;
    std::string name;
    uint8_t id = 0;
    std::vector<MeshRecord> records;
};

struct CurveRecord {
    Where where;
    uint8_t mode = 0;
    std::vector<float> times;
    std::vector<float> values;  // step curves: bytes 0-255
};

struct LightRecord {
    Where where;
    uint8_t slot = 0;
    uint8_t reserved = 0;
    std::array<uint8_t, 3> ambient{};
    std::array<uint8_t, 3> diffuse{};
    std::array<float, 4> position{};
    std::array<float, 3> attenuation{};  // only when position w != 0
    float cutoff = 180.0f;
    std::array<float, 3> direction{};  // only when cutoff != 180
    float exponent = 0;
};

struct CameraRecord {
    Where where;
    std::string name;
    uint8_t id = 0;
    std::array<CurveRecord, kCameraCurveCount> curves;  // by CameraCurve
};

struct ClipRecord {
    std::array<CurveRecord, kClipCurveCount> curves;  // by ClipCurve; only those the kind and variant carry
};

struct ObjectRecord {
    Where where;
    std::string name;
    uint16_t id = 0;
    int16_t parent = -1;
    uint8_t kind = 0;
    int8_t targetId = -1;
    uint32_t flags = 0;
    uint8_t textureId = 0;
    std::array<float, 3> position{};
    std::array<float, 3> scale{};
    std::array<float, 4> rotation{};  // w, x, y, z
    // Particle data of emitters (kinds 3-5); effectors (6-8) carry the first two particle reals
    // only. Parameters A, B and C mean something else for each kind: the functions below say what.
    uint16_t life = 0, lifeSpread = 0;
    float emitRate = 0;
    uint16_t particleCount = 0;
    std::array<uint8_t, 5> startColour{};  // R, G, B, A, spread
    std::array<uint8_t, 5> endColour{};
    std::array<float, kEmitterRealCount> particleReals{};  // by EmitterReal
    std::vector<ClipRecord> clips;
};

// What the particle parameters hold, by the engine's names. Ball and ring emitters: the inner
// radius, a fraction of the volume left empty (A). Emitters: degrees added to every particle's
// angle each tick (C). Plane and sphere deflectors: the share of a particle's speed kept on a
// bounce (A). Forces: the strength in hundredths per tick (A), and exactly 1 for a uniform push
// along the object's direction, anything else for a point force (B).
inline float emitterInnerRadius(const ObjectRecord& o) { return o.particleReals[EMITTER_PARAM_A]; }
inline float emitterTurnPerTick(const ObjectRecord& o) { return o.particleReals[EMITTER_PARAM_C]; }
inline float deflectorBounce(const ObjectRecord& o) { return o.particleReals[EMITTER_PARAM_A]; }
inline float forceStrength(const ObjectRecord& o) { return o.particleReals[EMITTER_PARAM_A]; }
inline bool forceIsUniform(const ObjectRecord& o) { return o.particleReals[EMITTER_PARAM_B] == 1.0f; }

struct WorldRecord {
    Where where;
    std::string name;
    uint16_t id = 0;
    std::vector<LightRecord> lights;
    std::vector<CameraRecord> cameras;
    uint8_t clipCount = 0;
    std::vector<ObjectRecord> objects;
};

struct EventRecord {
    Where where;
    uint16_t start = 0, end = 0;
    uint8_t layer = 0;
    uint8_t type = 0;
    std::array<int16_t, 4> toRect{};    // left, top, right, bottom
    std::array<int16_t, 4> fromRect{};
    std::vector<uint8_t> params;  // the stream's parameter bytes
};

struct Project {
    Variant variant = Variant::Kestrel;
    std::vector<TextureProgram> textures;
    std::vector<Selection> selections;
    std::vector<ModelProgram> models;
    std::vector<WorldRecord> worlds;
    std::vector<EventRecord> events;
    Where texturesWhere, selectionsWhere, modelsWhere, worldsWhere, eventsWhere;
};

struct SongUnit {
    Where where;
    std::string name;
    uint8_t type = 0;
    uint16_t rows = 0;
    std::vector<uint8_t> data;  // rows x columns, stored column by column as in the module
};

struct Route {
    Where where;
    uint8_t source = 0, destination = 0, gain = 255;
};

struct Song {
    Variant variant = Variant::Kestrel;
    Where where;
    std::array<uint8_t, 4> magic{'T', 'Q', 'X', 0};
    uint8_t tempo = 0;
    uint8_t rowSpeed = 0;
    int32_t length = 0;
    std::vector<SongUnit> units;  // unit 0 is the SongTrack
    std::vector<uint8_t> renderOrder;
    Where renderOrderWhere;
    std::vector<Route> routes;
};

// Columns of a unit's data block (SongTrack: its own column count), 0 for types without data.
int unitColumns(Variant v, int type);

}  // namespace authoring
