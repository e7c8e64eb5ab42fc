// The model section: mesh records (shapes, groups, deforms, explicit geometry) as text and bytes,
// and their checks.
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

#include "fields.h"
#include "format/model_format.h"
#include "project_sections.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kMeshKindNamesEntries[] = {{"cube", MESH_CUBE}, {"sphere", MESH_SPHERE}, {"cylinder", MESH_CYLINDER},
    {"cone", MESH_CONE}, {"grid", MESH_GRID}, {"arc", MESH_ARC}, {"line", MESH_LINE}, {"loft", MESH_LOFT},
    {"ring", MESH_RING}, {"group", MESH_GROUP}, {"explicit", MESH_EXPLICIT},
    {"texture_deform", MOD_TEXTURE_DEFORM}, {"subdivide_linear", MOD_SUBDIVIDE_LINEAR},
    {"subdivide_smooth", MOD_SUBDIVIDE_SMOOTH}, {"relax", MOD_RELAX}};
// Kind names for text. readMesh parses "kind" through it (word or number up to 255), the writers
// and checks name kinds with nameOf, and the missing-kind message lists it. The count comes from
// std::size, so an added entry needs no count change.
const NameTable kMeshKindNames = {kMeshKindNamesEntries, static_cast<int>(std::size(kMeshKindNamesEntries))};
// The "type" row is enumerated with max 255, so a number without a name still reads and writes.
// checkRecord only warns when the type is above DEFORM_TRANSLATE.
const NamedValue kDeformTypeNamesEntries[] = {{"scale", DEFORM_SCALE}, {"rotate", DEFORM_ROTATE}, {"translate", DEFORM_TRANSLATE}};
const NameTable kDeformTypeNames = {kDeformTypeNamesEntries, static_cast<int>(std::size(kDeformTypeNamesEntries))};
// The "channel" row accepts any byte. checkRecord reports channels at or above
// kDeformChannelCount.
const NamedValue kDeformChannelNamesEntries[] = {{"r", DEFORM_CHANNEL_R}, {"g", DEFORM_CHANNEL_G}, {"b", DEFORM_CHANNEL_B},
    {"a", DEFORM_CHANNEL_A}, {"mean", DEFORM_CHANNEL_MEAN}};
const NameTable kDeformChannelNames = {kDeformChannelNamesEntries, static_cast<int>(std::size(kDeformChannelNamesEntries))};
// Any mode other than DEFORM_SELECT_ALL makes checkRecord look up selectionIndex and lastRule in
// the project's selections.
const NamedValue kDeformSelectNamesEntries[] = {{"all", DEFORM_SELECT_ALL}, {"touching", DEFORM_SELECT_TOUCHING},
    {"interior", DEFORM_SELECT_INTERIOR}};
const NameTable kDeformSelectNames = {kDeformSelectNamesEntries, static_cast<int>(std::size(kDeformSelectNamesEntries))};
// Render byte bits 0-1.
const NamedValue kCullNamesEntries[] = {{"none", 0}, {"back", RENDER_CULL}, {"front", RENDER_CULL | RENDER_CULL_FRONT}};
// The "cull" row covers the whole render byte with omitAt(0), so "none" is never written. A byte
// with other bits set has no name here, and valueText writes it as a number.
const NameTable kCullNames = {kCullNamesEntries, static_cast<int>(std::size(kCullNamesEntries))};

// ---- binary records ----

void readShapeTail(ByteReader& r, MeshRecord& m, Variant v) {
    // The field order here must match writeShapeTail exactly. The flags word has to be read before
    // the optional, texture and env-map bytes, because their presence is decided by its bits.
    m.id = r.u16();
    for (float& e : m.matrix) e = r.real(2);
    m.flags = r.u32();
    m.renderByte = r.u8();
    // Optional byte b is in the stream only when bit kFirstOptionalBit + b is set. The writer
    // tests the same bits in the same order.
    for (int b = 0; b < kOptionalBitCount; ++b)
        if (m.flags & (1u << (kFirstOptionalBit + b))) m.optionalByte(b) = r.u8();
    if (m.flags & SHAPE_TEXTURE) m.textureId = r.u8();
    if (m.flags & SHAPE_ENV_MAP) m.envMapId = r.u8();
    // The kind parameters stay as raw bytes, sized by shapeParamBytes for this kind and variant.
    // writeShapeParams decodes them for text.
    m.shapeParams = r.take(static_cast<size_t>(shapeParamBytes(m.kind, v)));
}

// Mirrors readShapeTail. shapeParams is written as stored, so its length must equal
// shapeParamBytes(kind, variant) or the reader loses its place.
void writeShapeTail(ByteWriter& w, const MeshRecord& m) {
    w.u16(m.id);
    for (float e : m.matrix) w.real(e, 2);
    w.u32(m.flags);
    w.u8(m.renderByte);
    for (int b = 0; b < kOptionalBitCount; ++b)
        if (m.flags & (1u << (kFirstOptionalBit + b))) w.u8(m.optionalByte(b));
    if (m.flags & SHAPE_TEXTURE) w.u8(m.textureId);
    if (m.flags & SHAPE_ENV_MAP) w.u8(m.envMapId);
    w.bytes(m.shapeParams);
}

// The kind byte comes first, and recordLayout picks the rest of the layout from kind and variant,
// so one kind byte can mean different layouts in different variants. where is taken before the
// kind for messages.
void readMeshRecord(ByteReader& r, MeshRecord& m, Variant v) {
    m.where = r.here();
    m.kind = r.u8();
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape: {
        // The count is a u16 read as signed, so stream values 32768-65535 turn negative. For
        // example, 0x8000 becomes -32768 and is refused, and r.bad then stops the enclosing loops.
        int16_t vc = static_cast<int16_t>(r.u16());
        if (vc < 0) {
            r.d.error(m.where, "negative vertex count " + std::to_string(vc));
            r.bad = true;
            return;
        }
        // Each vertex is three 2-byte reals and then five signed bytes. The loop stops early once
        // the reader has gone bad.
        for (int i = 0; i < vc && !r.bad; ++i) {
            Vertex x;
            x.x = r.real(2);
            x.y = r.real(2);
            x.z = r.real(2);
            x.nx = static_cast<int8_t>(r.u8());
            x.ny = static_cast<int8_t>(r.u8());
            x.nz = static_cast<int8_t>(r.u8());
            x.u = static_cast<int8_t>(r.u8());
            x.v = static_cast<int8_t>(r.u8());
            m.vertices.push_back(x);
        }
        // The face count follows the vertices and is refused under the same signed rule.
        int16_t fc = static_cast<int16_t>(r.u16());
        if (fc < 0) {
            r.d.error(m.where, "negative face count " + std::to_string(fc));
            r.bad = true;
            return;
        }
        for (int i = 0; i < fc && !r.bad; ++i) {
            // Each face is three signed 16-bit indices. Whether they name real vertices is checked
            // by checkRecord, not here.
            std::array<int16_t, 3> f;
            for (int16_t& k : f) k = static_cast<int16_t>(r.u16());
            m.faces.push_back(f);
        }
        // Explicit geometry comes before the tail that every shape record shares.
        readShapeTail(r, m, v);
        break;
    }
    case RecordLayout::Shape: readShapeTail(r, m, v); break;
    // Groups have an id and a matrix but no flags. The member count is one byte, which is why
    // readMembers allows at most 255.
    case RecordLayout::Group: {
        m.id = r.u16();
        for (float& e : m.matrix) e = r.real(2);
        uint8_t count = r.u8();
        for (int i = 0; i < count && !r.bad; ++i) m.members.push_back(r.u16());
        break;
    }
    // Deform flags come first so the optional bytes can follow their bits. deformType must be read
    // before the values, because deformValueCount(type) decides how many reals follow.
    case RecordLayout::TextureDeform: {
        m.flags = r.u32();
        for (int b = 0; b < kDeformOptionalBitCount; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) m.optionalByte(b) = r.u8();
        m.targetId = r.u16();
        m.deformType = r.u8();
        m.deformChannel = r.u8();
        m.textureId = r.u8();
        m.selectMode = r.u8();
        m.selectionIndex = r.u8();
        m.lastRule = r.u8();
        for (int i = 0; i < deformValueCount(m.deformType); ++i) m.deformValues.push_back(r.real(2));
        break;
    }
    // Subdivide and relax records hold only their target and a repeat byte.
    case RecordLayout::Repeat:
        m.targetId = r.u16();
        m.repeat = r.u8();
        break;
    }
}

// Writes in the same order readMeshRecord reads, choosing the layout with the same recordLayout
// call.
void writeMeshRecord(ByteWriter& w, const MeshRecord& m, Variant v) {
    w.u8(m.kind);
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape:
        // The count is truncated to 16 bits. readGeometry reports meshes over 32767 so the count
        // reads back as non-negative.
        w.u16(static_cast<uint32_t>(m.vertices.size()));
        for (const Vertex& x : m.vertices) {
            w.real(x.x, 2);
            w.real(x.y, 2);
            w.real(x.z, 2);
            for (int8_t b : {x.nx, x.ny, x.nz, x.u, x.v}) w.u8(static_cast<uint8_t>(b));
        }
        // Face indices are written as their 16-bit patterns, so negative indices survive the round
        // trip and checkRecord can report them.
        w.u16(static_cast<uint32_t>(m.faces.size()));
        for (const auto& f : m.faces)
            for (int16_t k : f) w.u16(static_cast<uint16_t>(k));
        writeShapeTail(w, m);
        break;
    case RecordLayout::Shape: writeShapeTail(w, m); break;
    case RecordLayout::Group:
        w.u16(m.id);
        for (float e : m.matrix) w.real(e, 2);
        // The member count is one byte. A group of 256 members would write 0 here and misalign the
        // rest of the stream.
        w.u8(static_cast<uint32_t>(m.members.size()));
        for (uint16_t id : m.members) w.u16(id);
        break;
    case RecordLayout::TextureDeform:
        w.u32(m.flags);
        for (int b = 0; b < kDeformOptionalBitCount; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) w.u8(m.optionalByte(b));
        w.u16(m.targetId);
        w.u8(m.deformType);
        w.u8(m.deformChannel);
        w.u8(m.textureId);
        w.u8(m.selectMode);
        w.u8(m.selectionIndex);
        w.u8(m.lastRule);
        // Every stored value is written. The reader reads deformValueCount(type), so
        // readDeformValues pads or cuts the vector to exactly that count.
        for (float f : m.deformValues) w.real(f, 2);
        break;
    case RecordLayout::Repeat:
        w.u16(m.targetId);
        w.u8(m.repeat);
        break;
    }
}

}  // namespace

// ---- field tables ----

namespace {

// Both shape layouts share the shape tail and the shape-only keys, so the carriers treat them as
// one set.
bool isShape(const MeshRecord& m, Variant v) {
    RecordLayout l = recordLayout(m.kind, v);
    return l == RecordLayout::Shape || l == RecordLayout::ExplicitShape;
}
// Only explicit meshes carry vertices and faces.
bool isExplicit(const MeshRecord& m, Variant v) { return recordLayout(m.kind, v) == RecordLayout::ExplicitShape; }
// Shapes and groups: records with an id and a matrix.
bool isPlaced(const MeshRecord& m, Variant v) { return isShape(m, v) || recordLayout(m.kind, v) == RecordLayout::Group; }
// Groups alone carry members.
bool isGroup(const MeshRecord& m, Variant v) { return recordLayout(m.kind, v) == RecordLayout::Group; }
// Texture deforms carry the deform keys, the deform texture and the selection keys.
bool isDeform(const MeshRecord& m, Variant v) { return recordLayout(m.kind, v) == RecordLayout::TextureDeform; }
// Shapes and deforms both carry the texture-coordinate flags, the placement bytes and flags_extra.
bool isTextured(const MeshRecord& m, Variant v) { return isShape(m, v) || isDeform(m, v); }
// The Repeat layout is the subdivide and relax kinds. Only they carry "repeat".
bool isRepeat(const MeshRecord& m, Variant v) { return recordLayout(m.kind, v) == RecordLayout::Repeat; }
// Modifiers are deforms and repeats, which both name a target mesh.
bool isModifier(const MeshRecord& m, Variant v) { return isDeform(m, v) || isRepeat(m, v); }

// Which records carry a field. A key a record does not carry is an unknown field of that record
// (the message lists the keys it does carry), so the refusals below are never shown.
const Carrier<MeshRecord> kShapes = {isShape, "{} belongs to shape records"};
// Each refusal's "{}" is replaced by the key in readField. readMesh drops carried-by-other keys
// earlier, through checkKeyList.
const Carrier<MeshRecord> kExplicit = {isExplicit, "{} belongs to explicit meshes"};
const Carrier<MeshRecord> kPlaced = {isPlaced, "{} belongs to shapes and groups"};
const Carrier<MeshRecord> kGroups = {isGroup, "{} belongs to groups"};
const Carrier<MeshRecord> kDeforms = {isDeform, "{} belongs to texture deforms"};
const Carrier<MeshRecord> kTextured = {isTextured, "{} belongs to shapes and texture deforms"};
const Carrier<MeshRecord> kRepeats = {isRepeat, "{} belongs to subdivide and relax records"};
const Carrier<MeshRecord> kModifiers = {isModifier, "{} belongs to modifiers"};

// A shape's kind parameters: key, stream bytes and the least value the generator accepts (0: any).
struct ShapeParam {
    // The text key of the parameter, also used in "needs" and "at least" messages.
    const char* key;
    // The stream width, 1 or 2 bytes, stored little-endian.
    int bytes;
    // checkRecord compares only the parameter's first byte with this value, and 0 skips the check.
    int atLeast;
};
struct ShapeParams {
    // Three slots, the most any kind below uses (cylinder).
    ShapeParam params[3];
    // How many of the three slots are used, from 0 to 3.
    int count;
};

// The kind parameters of a shape record, in stream order. A loft's are mesh references.
ShapeParams shapeParams(int kind, Variant v) {
    // The order here is the byte order in shapeParams. For example, an arc is points (1 byte) then
    // sweep (2 bytes), 3 bytes in all. Kinds not listed have no parameters and write no keys.
    switch (kind) {
    case MESH_SPHERE: return {{{"rings", 1, 3}, {"segments", 1, 1}}, 2};
    case MESH_CYLINDER: return {{{"segments", 1, 1}, {"steps", 1, 1}, {"caps", 1, 0}}, 3};
    case MESH_CONE: return {{{"segments", 1, 1}, {"cap", 1, 0}}, 2};
    case MESH_GRID: return {{{"steps_x", 1, 1}, {"steps_z", 1, 1}}, 2};
    case MESH_ARC: return {{{"points", 1, 2}, {"sweep", 2, 0}}, 2};
    case MESH_LINE: return {{{"points", 1, 2}}, 1};
    // In marlin a loft has no parameters. Elsewhere it has two 2-byte mesh ids, path then section,
    // which readShapeParams resolves as references.
    case MESH_LOFT: return v == Variant::Marlin ? ShapeParams{{}, 0} : ShapeParams{{{"path", 2, 0}, {"section", 2, 0}}, 2};
    case MESH_RING: return {{{"segments", 1, 1}, {"inner", 1, 0}}, 2};
    default: return {{}, 0};
    }
}

// The texture placement bytes of flags bits 24-27, which shapes and texture deforms both carry.
struct PlacementByte {
    // Doubles as the text key and the message name of the byte.
    const char* key;
    // The flags bit that says the byte is present.
    uint32_t bit;
    // A member pointer, so one template pair reads and writes all four bytes through the table
    // index.
    uint8_t MeshRecord::*byte;
};
// The index into this table is the template argument of readPlacementByte and writePlacementByte
// in kMeshFields, so reordering it changes which key maps to which member.
constexpr PlacementByte kPlacementBytes[] = {
    {"repeat_u", SHAPE_REPEAT_U, &MeshRecord::repeatU},
    {"repeat_v", SHAPE_REPEAT_V, &MeshRecord::repeatV},
    {"offset_u", SHAPE_OFFSET_U, &MeshRecord::offsetU},
    {"offset_v", SHAPE_OFFSET_V, &MeshRecord::offsetV},
};
// The colour bytes (bits 28-31, R to A), which only shapes carry.
constexpr uint32_t kColourBits = SHAPE_COLOUR_R | SHAPE_COLOUR_G | SHAPE_COLOUR_B | SHAPE_COLOUR_A;

// Custom fields of mesh records (defined below the table).
void readPlacement(ProjectReader& r, const Item& rec, MeshRecord& m);
// Declared ahead because kMeshFields below takes their addresses.
void writeMatrix(ItemLines& out, const MeshRecord& m);
void readGeometry(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeGeometry(ItemLines& out, const MeshRecord& m);
void readMembers(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeMembers(ItemLines& out, const MeshRecord& m);
void readTarget(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeTarget(ItemLines& out, const MeshRecord& m);
void readDeformTexture(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeDeformTexture(ItemLines& out, const MeshRecord& m);
void readSelection(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeSelection(ItemLines& out, const MeshRecord& m);
void readLastRule(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeLastRule(ItemLines& out, const MeshRecord& m);
void readDeformValues(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeDeformValues(ItemLines& out, const MeshRecord& m);
void readBlend(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeBlend(ItemLines& out, const MeshRecord& m);
void readShapeTexture(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeShapeTexture(ItemLines& out, const MeshRecord& m);
void readEnvMap(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeEnvMap(ItemLines& out, const MeshRecord& m);
// Instantiated once for each kPlacementBytes index used in kMeshFields.
template <int I>
void readPlacementByte(ProjectReader& r, const Item& rec, MeshRecord& m);
// Shares its index with readPlacementByte, so both look at the same table entry.
template <int I>
void writePlacementByte(ItemLines& out, const MeshRecord& m);
void readColour(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeColour(ItemLines& out, const MeshRecord& m);
void readExtraFlags(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeExtraFlags(ItemLines& out, const MeshRecord& m);
void readShapeParams(ProjectReader& r, const Item& rec, MeshRecord& m);
void writeShapeParams(ItemLines& out, const MeshRecord& m);

// Stands in the table for a shape's kind parameters (shapeParams), which the key lists spell out.
constexpr const char* kShapeParamsRow = "(kind parameters)";

// A mesh record: its text keys in the order they are read and written, each on the records that
// carry it (name, kind and id head every record and are read and written by hand). The stream's
// layout is the record's own (readMeshRecord).
const Field<MeshRecord> kMeshFields[] = {
    custom<MeshRecord>("name"),
    custom<MeshRecord>("kind"),
    custom<MeshRecord>("id").on(kPlaced),
    custom<MeshRecord>("matrix", readPlacement, writeMatrix).on(kPlaced),
    custom<MeshRecord>("position").on(kPlaced),
    custom<MeshRecord>("scale").on(kPlaced),
    custom<MeshRecord>("rotate").on(kPlaced),
    custom<MeshRecord>("vertices", readGeometry, writeGeometry).on(kExplicit),
    custom<MeshRecord>("faces").on(kExplicit),
    custom<MeshRecord>("members", readMembers, writeMembers).on(kGroups),
    custom<MeshRecord>("target", readTarget, writeTarget).on(kModifiers),
    custom<MeshRecord>("texture", readDeformTexture, writeDeformTexture).on(kDeforms),
    enumerated<&MeshRecord::deformType>("type", kDeformTypeNames, 255).as("deform type").needs("type (scale, rotate or translate)").on(kDeforms),
    enumerated<&MeshRecord::deformChannel>("channel", kDeformChannelNames, 255).as("deform channel").on(kDeforms),
    enumerated<&MeshRecord::selectMode>("select", kDeformSelectNames, 255).as("selection mode").on(kDeforms),
    custom<MeshRecord>("selection", readSelection, writeSelection).on(kDeforms),
    custom<MeshRecord>("last_rule", readLastRule, writeLastRule).on(kDeforms),
    custom<MeshRecord>("values", readDeformValues, writeDeformValues).on(kDeforms),
    flag<&MeshRecord::flags>("wireframe", SHAPE_WIREFRAME).on(kShapes),
    flag<&MeshRecord::flags>("flip_normals", SHAPE_FLIP_NORMALS).on(kShapes),
    flag<&MeshRecord::flags>("flip_u", SHAPE_FLIP_U).on(kTextured),
    flag<&MeshRecord::flags>("flip_v", SHAPE_FLIP_V).on(kTextured),
    flag<&MeshRecord::flags>("swap_uv", SHAPE_SWAP_UV).on(kTextured),
    flag<&MeshRecord::flags>("depth_pass", SHAPE_DEPTH_PASS).on(kShapes),
    custom<MeshRecord>("blend", readBlend, writeBlend).on(kShapes),
    custom<MeshRecord>("texture", readShapeTexture, writeShapeTexture).on(kShapes),
    custom<MeshRecord>("env_map", readEnvMap, writeEnvMap).on(kShapes),
    bits<&MeshRecord::flags>("shading", kShadingOverrideShift, 2, 0, 0, 3).on(kShapes),
    custom<MeshRecord>(kPlacementBytes[0].key, readPlacementByte<0>, writePlacementByte<0>).on(kTextured),
    custom<MeshRecord>(kPlacementBytes[1].key, readPlacementByte<1>, writePlacementByte<1>).on(kTextured),
    custom<MeshRecord>(kPlacementBytes[2].key, readPlacementByte<2>, writePlacementByte<2>).on(kTextured),
    custom<MeshRecord>(kPlacementBytes[3].key, readPlacementByte<3>, writePlacementByte<3>).on(kTextured),
    custom<MeshRecord>("colour", readColour, writeColour).on(kShapes),
    enumerated<&MeshRecord::renderByte>("cull", kCullNames, 255).omitAt(0).on(kShapes),
    custom<MeshRecord>("flags_extra", readExtraFlags, writeExtraFlags).on(kTextured),
    custom<MeshRecord>(kShapeParamsRow, readShapeParams, writeShapeParams).on(kShapes),
    integer<&MeshRecord::repeat>("repeat", 0, 255).on(kRepeats),
};

// What the messages call a record of this layout.
const char* recordWhat(RecordLayout layout) {
    // Used as the "what" of unknown-field messages and as the record name in readField's "needs
    // its" message. For example, a deform without a type gets "a texture deform needs its type
    // (scale, rotate or translate)".
    switch (layout) {
    case RecordLayout::Group: return "a group";
    case RecordLayout::TextureDeform: return "a texture deform";
    case RecordLayout::Repeat: return "a subdivide or relax record";
    default: return "this mesh record";
    }
}

// The keys a record carries, in table order, its kind parameters spelled out.
std::vector<const char*> meshKeys(const MeshRecord& m, Variant v) {
    // Builds the key list checkKeyList accepts. A sphere, for example, lists "rings" and
    // "segments" where the parameter row stands.
    std::vector<const char*> keys;
    for (const Field<MeshRecord>& f : kMeshFields) {
        if (!f.carriedBy(m, v)) continue;
        // Pointer comparison: only the row built from kShapeParamsRow matches, never another row
        // whose key merely spells the same text.
        if (f.key != kShapeParamsRow) {
            keys.push_back(f.key);
            continue;
        }
        ShapeParams params = shapeParams(m.kind, v);
        for (int i = 0; i < params.count; ++i) keys.push_back(params.params[i].key);
    }
    return keys;
}

// ---- custom fields of mesh records ----

void readPlacement(ProjectReader& r, const Item& rec, MeshRecord& m) { r.readMatrix(rec, m.matrix); }

// The identity matrix is left out.
void writeMatrix(ItemLines& out, const MeshRecord& m) {
    // Row-major 3x4, each row being three rotation and scale values and then a translation.
    static const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Compares bytes, so a matrix that differs only by a -0.0 element counts as non-identity and
    // is written.
    if (std::memcmp(m.matrix.data(), identity.data(), sizeof identity) != 0) out("matrix: " + out.w.matrix(m.matrix));
}

// Reads both "vertices" and "faces". The faces row in kMeshFields has no functions because this
// one handles it.
void readGeometry(ProjectReader& r, const Item& rec, MeshRecord& m) {
    TextContext& ctx = r.ctx;
    for (const Item& x : ctx.elements(ctx.child(rec, "vertices"), "vertices")) {
        std::vector<Item> e = ctx.elements(x, "vertex");
        // A malformed vertex is reported and skipped, and the rest are still read.
        if (e.size() != 8) {
            r.error(x, "a vertex is [x, y, z, nx, ny, nz, u, v] (normal and texture bytes are -127..127, / 127)");
            continue;
        }
        Vertex vert;
        float* xyz[3] = {&vert.x, &vert.y, &vert.z};
        for (size_t i = 0; i < 3; ++i)
            if (!readReal(ctx, e[i], kModelRealBytes, false, *xyz[i], "vertex position")) r.ok = false;
        int8_t* bytes[5] = {&vert.nx, &vert.ny, &vert.nz, &vert.u, &vert.v};
        for (size_t i = 0; i < 5; ++i)
            if (!readIntAs(ctx, e[3 + i], -128, 127, *bytes[i], "vertex normal or texture byte")) r.ok = false;
        m.vertices.push_back(vert);
    }
    for (const Item& x : ctx.elements(ctx.child(rec, "faces"), "faces")) {
        std::vector<Item> e = ctx.elements(x, "face");
        if (e.size() != 3) {
            r.error(x, "a face is [a, b, c], three vertex indices");
            continue;
        }
        std::array<int16_t, 3> f{};
        for (size_t i = 0; i < 3; ++i)
            if (!readIntAs(ctx, e[i], -32768, 32767, f[i], "face index")) r.ok = false;
        m.faces.push_back(f);
    }
    // 32767 is the largest count readMeshRecord's signed 16-bit read accepts.
    if (m.vertices.size() > 32767 || m.faces.size() > 32767) r.error(rec, "an explicit mesh has at most 32767 vertices and faces");
}

// Writes nested list items two spaces deeper than their key. Normal and texture bytes are written
// as plain integers, the form readGeometry expects.
void writeGeometry(ItemLines& out, const MeshRecord& m) {
    auto real = [](float f) { return formatReal(f, kModelRealBytes); };
    out("vertices:");
    for (const Vertex& x : m.vertices)
        out("  - [" + real(x.x) + ", " + real(x.y) + ", " + real(x.z) + ", " + std::to_string(x.nx) + ", " + std::to_string(x.ny) + ", " +
            std::to_string(x.nz) + ", " + std::to_string(x.u) + ", " + std::to_string(x.v) + "]");
    out("faces:");
    for (const auto& f : m.faces) out("  - [" + std::to_string(f[0]) + ", " + std::to_string(f[1]) + ", " + std::to_string(f[2]) + "]");
}

// Names resolve only through meshIds, which holds placed meshes read earlier in this model, so a
// member must come before its group. "#N" references are taken as they stand, and references that
// fail are dropped.
void readMembers(ProjectReader& r, const Item& rec, MeshRecord& m) {
    for (const Item& x : r.ctx.elements(r.ctx.child(rec, "members"), "members")) {
        uint16_t member;
        if (r.meshRef(x, r.meshIds, member, "group member")) m.members.push_back(member);
    }
    // The stream stores the member count in one byte.
    if (m.members.size() > 255) r.error(rec, "a group has at most 255 members");
}

// meshNames holds the records already written in this model. An id that is not there is written as
// "#N", which meshRef reads back.
void writeMembers(ItemLines& out, const MeshRecord& m) {
    std::string s = "members: [";
    for (size_t k = 0; k < m.members.size(); ++k) s += (k ? ", " : "") + out.w.meshRef(out.w.meshNames, m.members[k]);
    out(s + "]");
}

// Required for every modifier. When the target is missing the error points at the record.
void readTarget(ProjectReader& r, const Item& rec, MeshRecord& m) {
    Item target = r.ctx.child(rec, "target");
    if (!target.node) return r.error(rec, "a modifier needs its target mesh");
    r.meshRef(target, r.meshIds, m.targetId, "modifier target");
}

void writeTarget(ItemLines& out, const MeshRecord& m) { out("target: " + out.w.meshRef(out.w.meshNames, m.targetId)); }

// A deform's texture gives its id byte and its sub-id (flags bits 15-17); the deform has no
// SHAPE_TEXTURE bit.
void readDeformTexture(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // textureRef yields the texture's id and its sub-id. The sub-id is masked into the flags at
    // kTextureSubIdShift, where writeDeformTexture and checkRecord read it back.
    Item tex = r.ctx.child(rec, "texture");
    uint8_t sub = 0;
    if (!tex.node) r.error(rec, "a texture deform needs its texture");
    else if (r.textureRef(tex, m.textureId, sub, "texture")) {
        if (sub > kSubIdMask) r.error(tex, "a texture deform can use sub-ids 0-7 only");
        m.flags |= (sub & kSubIdMask) << kTextureSubIdShift;
    }
}

// Always written, because a texture deform must have a texture.
void writeDeformTexture(ItemLines& out, const MeshRecord& m) {
    out("texture: " + out.w.textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
}

// The selection whose faces the deform's selection mode reads, by name or "#N".
void readSelection(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // An absent or non-scalar key leaves selectionIndex as it was. "#N" with N in 0-255 is used as
    // the index outright, so "#3" gives 3. Anything else, "#300" included, is looked up by name.
    Item selection = r.ctx.child(rec, "selection");
    std::string text;
    if (!selection.node || !scalarText(r.ctx, selection, text, "selection")) return;
    int64_t raw, sub;
    if (ProjectReader::rawRef(text, raw, sub) && raw >= 0 && raw <= 255) m.selectionIndex = static_cast<uint8_t>(raw);
    else if (r.selections.count(text)) m.selectionIndex = static_cast<uint8_t>(r.selections[text]);
    else r.error(selection, "unknown selection '" + text + "'");
}

// An index beyond the project's selections is written as "#N" so it reads back unchanged.
void writeSelection(ItemLines& out, const MeshRecord& m) {
    const Project& p = out.w.p;
    out("selection: " + (m.selectionIndex < p.selections.size() ? ProjectWriter::q(p.selections[m.selectionIndex].name)
                                                                 : ProjectWriter::q("#" + std::to_string(m.selectionIndex))));
}

// The last rule of the selection that counts: signed in kestrel (-1, all rules, when left out),
// unsigned in marlin (0 when left out).
void readLastRule(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // In kestrel a value from -128 to 127 is stored as its byte, so -1 becomes 255. In marlin the
    // byte is taken from 0 to 255 as is.
    bool marlin = r.v == Variant::Marlin;
    Item last = r.ctx.child(rec, "last_rule");
    int64_t lr = marlin ? 0 : -1;
    if (last.node && !readInt(r.ctx, last, marlin ? 0 : -128, marlin ? 255 : 127, lr, "last_rule")) r.ok = false;
    m.lastRule = static_cast<uint8_t>(lr);
}

// Undoes readLastRule: in kestrel a stored 255 reads through int8_t as -1.
void writeLastRule(ItemLines& out, const MeshRecord& m) {
    bool marlin = out.w.v == Variant::Marlin;
    out("last_rule: " + std::to_string(marlin ? static_cast<int>(m.lastRule) : static_cast<int>(static_cast<int8_t>(m.lastRule))));
}

// As many reals as the deform type takes (a rotation's angle may be written in degrees).
void readDeformValues(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // deformType must already be set, and the "type" row comes before "values" in kMeshFields for
    // that reason. With want 3 and two values given, the count is reported, both values are read,
    // and the third is set to 0.
    Item values = r.ctx.child(rec, "values");
    std::vector<Item> e = r.ctx.elements(values, "values");
    size_t want = static_cast<size_t>(deformValueCount(m.deformType));
    if (e.size() != want)
        r.error(values.node ? values : rec, "this deform type takes " + std::to_string(want) + " values, not " + std::to_string(e.size()));
    for (size_t k = 0; k < e.size() && k < want; ++k) {
        float f;
        // Only the fourth value of a rotate, its angle, may be written in degrees.
        if (readReal(r.ctx, e[k], kModelRealBytes, m.deformType == DEFORM_ROTATE && k == 3, f, "deform value")) m.deformValues.push_back(f);
        else r.ok = false;
    }
    // Failed reads are not pushed, so this pads with zeros and the stream always gets
    // deformValueCount(type) reals.
    m.deformValues.resize(want, 0.0f);
}

void writeDeformValues(ItemLines& out, const MeshRecord& m) {
    // An empty list writes nothing, because readDeformValues fills the values itself.
    if (m.deformValues.empty()) return;
    std::string s = "values: [";
    for (size_t k = 0; k < m.deformValues.size(); ++k) s += (k ? ", " : "") + formatReal(m.deformValues[k], kModelRealBytes);
    out(s + "]");
}

// [source, destination] factors; a shape without one is drawn opaque ([one, zero]).
void readBlend(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // An absent blend sets the opaque source at kBlendSourceShift with destination 0, the pair
    // writeBlend leaves out.
    Item blend = r.ctx.child(rec, "blend");
    if (!blend.node) {
        m.flags |= kDefaultBlend << kBlendSourceShift;
        return;
    }
    std::vector<Item> e = r.ctx.elements(blend, "blend");
    int src = 0, dst = 0;
    if (e.size() != 2) r.error(blend, "blend is [source, destination]");
    else if (readEnum(r.ctx, e[0], kBlendSourceNames, 15, src, "blend source") &&
             readEnum(r.ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
        m.flags |= (static_cast<uint32_t>(src) << kBlendSourceShift) | (static_cast<uint32_t>(dst) << kBlendDestShift);
    else r.ok = false;
}

// The default pair is left out, and a source without a name is written as its number.
void writeBlend(ItemLines& out, const MeshRecord& m) {
    uint32_t src = (m.flags >> kBlendSourceShift) & kBlendSourceMask, dst = (m.flags >> kBlendDestShift) & kBlendDestMask;
    if (src == kDefaultBlend && dst == 0) return;
    const char* sn = kBlendSourceNames.nameOf(static_cast<int>(src));
    out("blend: [" + (sn ? std::string(sn) : std::to_string(src)) + ", " + kBlendDestNames.nameOf(static_cast<int>(dst)) + "]");
}

// A shape's texture or environment map: its id byte, its presence bit and its sub-id bits.
void readShapeTextureRef(ProjectReader& r, const Item& rec, const char* key, uint8_t& id, uint32_t bit, int subShift, MeshRecord& m) {
    // When the key is absent or the reference fails, the presence bit stays clear. A sub-id above
    // the mask is reported but still masked and kept with the bit set.
    Item tex = r.ctx.child(rec, key);
    uint8_t sub = 0;
    if (!tex.node || !r.textureRef(tex, id, sub, key)) return;
    if (sub > kSubIdMask)
        r.error(tex, "texture '" + tex.node.Scalar() + "' has sub-id " + std::to_string(sub) + "; a mesh can use sub-ids 0-7 only");
    m.flags |= bit | ((sub & kSubIdMask) << subShift);
}

// The texture's presence bit is SHAPE_TEXTURE, and readShapeTail reads textureId only when it is
// set.
void readShapeTexture(ProjectReader& r, const Item& rec, MeshRecord& m) {
    readShapeTextureRef(r, rec, "texture", m.textureId, SHAPE_TEXTURE, kTextureSubIdShift, m);
}

void writeShapeTexture(ItemLines& out, const MeshRecord& m) {
    if (m.flags & SHAPE_TEXTURE) out("texture: " + out.w.textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
}

// Same as the texture, but with its own bit and its own sub-id position.
void readEnvMap(ProjectReader& r, const Item& rec, MeshRecord& m) {
    readShapeTextureRef(r, rec, "env_map", m.envMapId, SHAPE_ENV_MAP, kEnvMapSubIdShift, m);
}

void writeEnvMap(ItemLines& out, const MeshRecord& m) {
    if (m.flags & SHAPE_ENV_MAP) out("env_map: " + out.w.textureRef(m.envMapId, (m.flags >> kEnvMapSubIdShift) & kSubIdMask));
}

// A placement byte sets its flags bit; the stream holds the byte only with the bit.
template <int I>
void readPlacementByte(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // The bit is set only when the byte reads, so the flags never claim a byte that was refused.
    const PlacementByte& x = kPlacementBytes[I];
    Item item = r.ctx.child(rec, x.key);
    if (!item.node) return;
    if (readIntAs(r.ctx, item, 0, 255, m.*x.byte, x.key)) m.flags |= x.bit;
    else r.ok = false;
}

template <int I>
void writePlacementByte(ItemLines& out, const MeshRecord& m) {
    const PlacementByte& x = kPlacementBytes[I];
    // Tests the bit rather than the byte, so a byte of 0 that is present is still written.
    if (m.flags & x.bit) out(std::string(x.key) + ": " + std::to_string(m.*x.byte));
}

// "#rrggbbaa" sets all four colour bytes; a list of four sets those that are not ~.
void readColour(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // Colour bits must be consecutive, R to A, for SHAPE_COLOUR_R << i to work. For example, [255,
    // ~, 0, ~] sets the R and B bytes and their bits, and leaves G and A as they were.
    Item colour = r.ctx.child(rec, "colour");
    if (!colour.node) return;
    if (colour.node.IsScalar()) {
        std::array<uint8_t, 4> c;
        if (!authoring::readColour(r.ctx, colour, c.data(), false, "colour")) return void(r.ok = false);
        m.colour = c;
        m.flags |= kColourBits;
        return;
    }
    std::vector<Item> e = r.ctx.elements(colour, "colour");
    if (e.size() != 4) return r.error(colour, "colour is #rrggbbaa or a list of four bytes (~ for a channel left alone)");
    for (size_t i = 0; i < 4; ++i) {
        if (e[i].node.IsNull()) continue;
        if (readIntAs(r.ctx, e[i], 0, 255, m.colour[i], "colour byte")) m.flags |= SHAPE_COLOUR_R << i;
        else r.ok = false;
    }
}

void writeColour(ItemLines& out, const MeshRecord& m) {
    // Dividing by SHAPE_COLOUR_R shifts the four bits down to 0-15. All four set (15) gives the
    // "#rrggbbaa" form. R and B only (5) gives [r, ~, b, ~].
    uint32_t colourBits = (m.flags & kColourBits) / SHAPE_COLOUR_R;
    if (colourBits == 15) return out("colour: " + ProjectWriter::q(formatColour(m.colour.data(), 4)));
    if (!colourBits) return;
    std::string s = "colour: [";
    for (size_t i = 0; i < 4; ++i) s += std::string(i ? ", " : "") + ((colourBits >> i) & 1 ? std::to_string(m.colour[i]) : "~");
    out(s + "]");
}

// Flag bits no key stands for.
void readExtraFlags(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // ORed in after the other fields, so bits already set stay set.
    Item x = r.ctx.child(rec, "flags_extra");
    uint32_t extra = 0;
    if (x.node && readIntAs(r.ctx, x, 0, 0xFFFFFFFFll, extra, "flags_extra")) m.flags |= extra;
}

// Each layout has its own known mask. Flag bits that no other key writes go out here, so reading
// the text back restores the whole flags word.
void writeExtraFlags(ItemLines& out, const MeshRecord& m) {
    uint32_t extra;
    if (isDeform(m, out.w.v)) {
        // For deforms, the known bits are the three texture-coordinate flags, the texture sub-id
        // and bits 24-27 of the placement bytes.
        uint32_t known = SHAPE_FLIP_U | SHAPE_FLIP_V | SHAPE_SWAP_UV | (kSubIdMask << kTextureSubIdShift) | 0x0F000000u;
        extra = m.flags & ~known;
    } else {
        // For shapes, the known bits are the low six bits, blend, texture and env-map bits with
        // their sub-ids, shading, and bits 24-31 of the placement and colour bytes.
        uint32_t known = 0x3Fu | (kBlendSourceMask << kBlendSourceShift) | (kBlendDestMask << kBlendDestShift) | SHAPE_TEXTURE |
                         (kSubIdMask << kTextureSubIdShift) | SHAPE_ENV_MAP | (kSubIdMask << kEnvMapSubIdShift) |
                         (kShadingOverrideMask << kShadingOverrideShift) | 0xFF000000u;
        // Sub-id bits without their texture are carried as extra bits.
        extra = m.flags & ~known;
        // Without SHAPE_TEXTURE, writeShapeTexture writes nothing, so sub-id bits set without it
        // would otherwise be lost.
        if (!(m.flags & SHAPE_TEXTURE)) extra |= m.flags & (kSubIdMask << kTextureSubIdShift);
        // The same applies to env-map sub-id bits set without SHAPE_ENV_MAP.
        if (!(m.flags & SHAPE_ENV_MAP)) extra |= m.flags & (kSubIdMask << kEnvMapSubIdShift);
    }
    if (extra) out("flags_extra: " + std::to_string(extra));
}

// The kind parameters into shapeParams, little-endian at their stream widths; a loft's two are
// references to earlier meshes of the model.
void readShapeParams(ProjectReader& r, const Item& rec, MeshRecord& m) {
    // The buffer is sized and zeroed first, so a missing or refused value packs as 0 and the
    // stream length stays right. For example, arc points 5 and sweep 300 give the bytes 5, 44, 1.
    ShapeParams params = shapeParams(m.kind, r.v);
    m.shapeParams.assign(static_cast<size_t>(shapeParamBytes(m.kind, r.v)), 0);
    size_t at = 0;
    for (int i = 0; i < params.count; ++i) {
        const ShapeParam& param = params.params[i];
        Item x = r.ctx.child(rec, param.key);
        int64_t value = 0;
        // Loft references go through meshIds, so the path and section must be placed meshes that
        // come earlier in the model.
        if (m.kind == MESH_LOFT) {
            uint16_t id = 0;
            if (!x.node) r.error(rec, std::string("a loft needs its ") + param.key);
            else r.meshRef(x, r.meshIds, id, i == 0 ? "loft path" : "loft section");
            value = id;
        } else {
            // The range follows the width: 0-255 for one byte and 0-65535 for two.
            if (x.node && !readInt(r.ctx, x, 0, param.bytes == 2 ? 65535 : 255, value, param.key)) r.ok = false;
            if (!x.node) r.error(rec, std::string("a ") + kMeshKindNames.nameOf(m.kind) + " needs " + param.key);
        }
        for (int b = 0; b < param.bytes; ++b) m.shapeParams[at++] = static_cast<uint8_t>((value >> (8 * b)) & 0xFF);
    }
}

// Reads each value little-endian from its width, in shapeParams order. Loft values go back out as
// mesh references.
void writeShapeParams(ItemLines& out, const MeshRecord& m) {
    ShapeParams params = shapeParams(m.kind, out.w.v);
    size_t at = 0;
    for (int i = 0; i < params.count; ++i) {
        const ShapeParam& param = params.params[i];
        int value = 0;
        for (int b = 0; b < param.bytes; ++b) value |= m.shapeParams[at++] << (8 * b);
        out(std::string(param.key) + ": " + (m.kind == MESH_LOFT ? out.w.meshRef(out.w.meshNames, value) : std::to_string(value)));
    }
}

}  // namespace

// ---- text ----

bool ProjectReader::readMatrix(const Item& it, std::array<float, 12>& m) {
    // The result starts as identity, so a record with none of the four keys gets the identity
    // matrix, which writeMatrix leaves out.
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    Item matrix = ctx.child(it, "matrix");
    Item pos = ctx.child(it, "position"), scale = ctx.child(it, "scale"), rot = ctx.child(it, "rotate");
    // An explicit matrix wins. When position, scale or rotate is also given, that is reported and
    // they are ignored.
    if (matrix.node) {
        if (pos.node || scale.node || rot.node) error(matrix, "write either matrix or position/scale/rotate, not both");
        std::vector<Item> e = ctx.elements(matrix, "matrix");
        if (e.size() != 12) {
            error(matrix, "a matrix has 12 reals (three rows of x, y, z, translation), not " + std::to_string(e.size()));
            return false;
        }
        for (size_t i = 0; i < 12; ++i)
            if (!readReal(ctx, e[i], kModelRealBytes, false, m[i], "matrix element")) ok = false;
        return true;
    }
    // Defaults are position 0, scale 1 and rotation 0 about y, which together give identity.
    double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, axis[3] = {0, 1, 0}, angle = 0;
    auto vec = [&](const Item& x, double* out, size_t n, bool lastAngle, const char* what) {
        if (!x.node) return;
        std::vector<Item> e = ctx.elements(x, what);
        if (e.size() != n) return error(x, std::string(what) + " needs " + std::to_string(n) + " values");
        for (size_t i = 0; i < n; ++i) {
            std::string text, err;
            float f;
            // A value that fails is reported and the default stays in its slot. Only the last
            // element of rotate may carry an angle unit.
            if (!scalarText(ctx, e[i], text, what) ||
                !parseRealText(text, 4, lastAngle && i == n - 1, f, err, nullptr)) {
                if (!err.empty()) error(e[i], err);
                ok = false;
                continue;
            }
            out[i] = f;
        }
    };
    vec(pos, t, 3, false, "position");
    vec(scale, s, 3, false, "scale");
    double ra[4] = {0, 1, 0, 0};
    vec(rot, ra, 4, true, "rotate (axis x, y, z and angle)");
    // A rotate with the wrong count leaves its defaults, so the rotation stays identity.
    axis[0] = ra[0], axis[1] = ra[1], axis[2] = ra[2], angle = ra[3];
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Rotation about the normalised axis, by the standard axis-angle formula. An axis of (0, 0, 2)
    // acts as (0, 0, 1). A zero axis or a zero angle keeps r as identity.
    if (len > 0 && angle != 0) {
        double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len, c = std::cos(angle), sn = std::sin(angle), k = 1 - c;
        double rr[9] = {x * x * k + c,     x * y * k - z * sn, x * z * k + y * sn, y * x * k + z * sn, y * y * k + c,
                        y * z * k - x * sn, z * x * k - y * sn, z * y * k + x * sn, z * z * k + c};
        for (int i = 0; i < 9; ++i) r[i] = rr[i];
    }
    for (int row = 0; row < 3; ++row) {
        // Column col is scaled by s[col], so scale applies before rotation, and the translation
        // takes the fourth column. Each element is packed to stream precision. For example, scale
        // (2, 1, 1) and position (0, 3, 0) give the rows [2,0,0,0], [0,1,0,3] and [0,0,1,0].
        for (int col = 0; col < 3; ++col) m[static_cast<size_t>(row * 4 + col)] = packReal(r[row * 3 + col] * s[col], kModelRealBytes);
        m[static_cast<size_t>(row * 4 + 3)] = packReal(t[row], kModelRealBytes);
    }
    return true;
}

// "#N" in 0-65535 is accepted without checking that such a mesh exists, and checkRecord's found
// checks cover that later. A name must already be in `earlier`.
bool ProjectReader::meshRef(const Item& it, const std::map<std::string, uint16_t>& earlier, uint16_t& id, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return ok = false;
    int64_t raw, sub;
    if (rawRef(text, raw, sub)) {
        if (raw < 0 || raw > 65535) {
            error(it, std::string(what) + " '" + text + "' is out of range");
            return false;
        }
        id = static_cast<uint16_t>(raw);
        return true;
    }
    auto f = earlier.find(text);
    if (f == earlier.end()) {
        error(it, std::string(what) + " '" + text + "' is not a mesh defined earlier in this model");
        return false;
    }
    id = f->second;
    return true;
}

// meshIds is cleared for each model, so mesh names resolve only within their own model. Records
// that readMesh refuses are dropped.
void ProjectReader::readModels() {
    std::vector<Item> items = ctx.gather("models", "models");
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        ModelProgram model;
        model.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "id", "meshes"}, "a model");
        // A model whose name is refused is skipped whole.
        if (!nameOf(it, model.name, "model" + std::to_string(i), "model name")) continue;
        // The id defaults to the model's index, which is the value the writer leaves out.
        model.id = static_cast<uint8_t>(i);
        if (ctx.child(it, "id").node && !readIntAs(ctx, ctx.child(it, "id"), 0, 255, model.id, "model id")) ok = false;
        if (define(models, model.name, it, "model")) models[model.name] = {model.id, model.where};
        meshIds.clear();
        std::vector<Item> meshes = ctx.elements(ctx.child(it, "meshes"), "meshes");
        for (size_t j = 0; j < meshes.size(); ++j) {
            MeshRecord m;
            if (readMesh(meshes[j], m, j)) model.records.push_back(std::move(m));
        }
        p.models.push_back(std::move(model));
    }
}

// The record's kind, name and id by hand, then the fields its layout carries in table order.
bool ProjectReader::readMesh(const Item& rec, MeshRecord& m, size_t index) {
    // The kind is read before anything else, because recordLayout, the carriers and the key list
    // all depend on it.
    m.where = ctx.at(rec);
    if (!rec.node.IsMap()) {
        error(rec, "a mesh record must be a mapping of fields");
        return false;
    }
    int kind;
    Item kindItem = ctx.child(rec, "kind");
    if (!kindItem.node) {
        error(rec, "a mesh record needs its kind (" + kMeshKindNames.list() + ")");
        return false;
    }
    if (!readEnum(ctx, kindItem, kMeshKindNames, 255, kind, "mesh kind")) return ok = false;
    m.kind = static_cast<uint8_t>(kind);
    if (!nameOf(rec, m.name, "mesh" + std::to_string(index), "mesh name")) return false;
    RecordLayout layout = recordLayout(m.kind, v);
    // This test assumes MOD_SUBDIVIDE_LINEAR to MOD_RELAX are consecutive values. The marlin error
    // below fires only when the kind was written by name, so a number such as the writer emits for
    // marlin passes.
    bool modifierKind = m.kind >= MOD_SUBDIVIDE_LINEAR && m.kind <= MOD_RELAX;
    // marlin reads these kinds as plain shape records (empty meshes); only the number says so.
    if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || modifierKind) && kindItem.node.Scalar() == kMeshKindNames.nameOf(m.kind))
        error(kindItem, std::string("mesh kind '") + kMeshKindNames.nameOf(m.kind) + "' does not exist in marlin");
    // The default id is index + 1, which ProjectWriter::mesh leaves out.
    m.id = static_cast<uint16_t>(index + 1);
    Item id = ctx.child(rec, "id");
    if (id.node && !readIntAs(ctx, id, 0, 65535, m.id, "mesh id")) ok = false;
    // Checks the keys against this record's own list rather than the whole table, so a key that
    // belongs to another layout shows up as unknown.
    checkKeyList(rec, meshKeys(m, v), recordWhat(layout));
    bool placed = isPlaced(m, v);
    // Records other than shapes and groups store no id, and checkModels pushes 0 for them.
    if (!placed) m.id = 0;
    // The name, kind and id rows have no functions, so readField does nothing for them here.
    for (const Field<MeshRecord>& f : kMeshFields)
        if (f.carriedBy(m, v)) readField(*this, rec, f, m, recordWhat(layout));
    if (placed) {
        // The error is reported, but the later record still takes the name in meshIds.
        if (meshIds.count(m.name)) error(rec, "duplicate mesh name '" + m.name + "' in this model");
        meshIds[m.name] = m.id;
    }
    return true;
}

// Like expectFields, but against a list already narrowed to the record's layout.
void ProjectReader::checkKeyList(const Item& rec, const std::vector<const char*>& keys, const char* what) {
    for (auto kv : rec.node) {
        std::string key = kv.first.Scalar();
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) {
            std::string list;
            for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
            error({kv.first, rec.file}, "unknown field '" + key + "' in " + what + " (fields: " + list + ")");
        }
    }
}

std::string ProjectWriter::matrix(const std::array<float, 12>& m) {
    std::string s = "[";
    // Each element uses kModelRealBytes, the width readMatrix packs to.
    for (size_t i = 0; i < 12; ++i) s += (i ? ", " : "") + real(m[i], kModelRealBytes);
    return s + "]";
}

// The id is written only when it differs from the index, and a model without records writes no
// "meshes" key. meshNames is cleared for each model to match the reader's meshIds.
void ProjectWriter::models() {
    if (p.models.empty()) return;
    line("", "models:");
    for (size_t i = 0; i < p.models.size(); ++i) {
        const ModelProgram& model = p.models[i];
        line("  ", "- name: " + q(model.name));
        if (model.id != i) line("    ", "id: " + std::to_string(model.id));
        if (model.records.empty()) continue;
        line("    ", "meshes:");
        meshNames.clear();
        for (size_t j = 0; j < model.records.size(); ++j) mesh(model.records[j], j);
    }
}

// An id without an earlier name is written as "#N", which meshRef reads back as a raw id.
std::string ProjectWriter::meshRef(const std::map<int, std::string>& earlier, int id) {
    auto f = earlier.find(id);
    return f != earlier.end() ? q(f->second) : q("#" + std::to_string(id));
}

// The record's name, kind and id by hand, then the fields its layout carries in table order.
void ProjectWriter::mesh(const MeshRecord& m, size_t index) {
    // Mesh items sit under "meshes:" at six spaces, and their later lines at eight.
    ItemLines lines{*this, "      - ", "        "};
    const char* kind = kMeshKindNames.nameOf(m.kind);
    // For marlin these kinds are written as numbers, so reading back does not raise readMesh's
    // "does not exist in marlin" error, which fires only on names.
    if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || m.kind > MOD_TEXTURE_DEFORM)) kind = nullptr;
    lines("name: " + q(m.name));
    lines("kind: " + (kind ? std::string(kind) : std::to_string(m.kind)));
    bool placed = isPlaced(m, v);
    // Only placed records have an id. It is left out when it equals index + 1, the reader's
    // default.
    if (placed && m.id != index + 1) lines("id: " + std::to_string(m.id));
    for (const Field<MeshRecord>& f : kMeshFields)
        if (f.carriedBy(m, v)) writeField(lines, f, m);
    // The first record with a given id keeps its name for later references.
    if (placed && !meshNames.count(m.id)) meshNames[m.id] = m.name;
}

// ---- binary ----

void readModelSection(ByteReader& r, Project& p) {
    // Names are synthesised as "model<i>" and "mesh<j>", the same defaults readModels and readMesh
    // give to unnamed items.
    r.section = "models";
    p.modelsWhere = r.here();
    // The model count is one byte.
    uint8_t modelCount = r.u8();
    for (int i = 0; i < modelCount && !r.bad; ++i) {
        ModelProgram m;
        m.where = r.here();
        m.name = "model" + std::to_string(i);
        m.id = r.u8();
        // Each model's record count is a u16, which is why checkModels reports more than 65535
        // records.
        uint16_t records = r.u16();
        for (int j = 0; j < records && !r.bad; ++j) {
            MeshRecord rec;
            readMeshRecord(r, rec, p.variant);
            rec.name = "mesh" + std::to_string(j);
            m.records.push_back(std::move(rec));
        }
        p.models.push_back(std::move(m));
    }
}

// Mirrors readModelSection. Names are not stored in the stream.
void writeModelSection(ByteWriter& w, const Project& p) {
    w.u8(static_cast<uint32_t>(p.models.size()));
    for (const ModelProgram& m : p.models) {
        w.u8(m.id);
        w.u16(static_cast<uint32_t>(m.records.size()));
        for (const MeshRecord& rec : m.records) writeMeshRecord(w, rec, p.variant);
    }
}

// ---- checks ----

void ProjectChecker::checkModels() {
    // Duplicate model ids only warn. earlier collects, in order, the id of each preceding shape or
    // group slot, and 0 for the other records.
    std::set<int> ids;
    for (const ModelProgram& m : p.models) {
        if (!ids.insert(m.id).second) d.warning(m.where, "model id " + num(m.id) + " is used twice; objects find the first");
        if (m.records.size() > 65535) d.error(m.where, "a model has at most 65535 mesh records");
        std::vector<std::pair<int, bool>> earlier;  // ids of earlier shape and group slots
        for (const MeshRecord& r : m.records) {
            checkRecord(r, earlier);
            RecordLayout l = recordLayout(r.kind, v);
            earlier.push_back({l == RecordLayout::Shape || l == RecordLayout::ExplicitShape || l == RecordLayout::Group ? r.id : 0, true});
        }
    }
}

// A linear search over the ids of earlier records.
bool ProjectChecker::found(const std::vector<std::pair<int, bool>>& earlier, int id) {
    for (auto& e : earlier)
        if (e.first == id) return true;
    return false;
}

void ProjectChecker::checkRecord(const MeshRecord& r, const std::vector<std::pair<int, bool>>& earlier) {
    RecordLayout layout = recordLayout(r.kind, v);
    const char* kindName = kMeshKindNames.nameOf(r.kind);
    std::string name = kindName ? kindName : "kind " + num(r.kind);
    switch (layout) {
    case RecordLayout::ExplicitShape:
        // Each face index must be in [0, vertex count). With 4 vertices, an index of 4 is reported
        // as "not a vertex (0-3)".
        for (const auto& f : r.faces)
            for (int16_t k : f)
                if (k < 0 || static_cast<size_t>(k) >= r.vertices.size())
                    d.error(r.where, "explicit mesh: face index " + num(k) + " is not a vertex (0-" + num(static_cast<int64_t>(r.vertices.size()) - 1) + ")");
        // Explicit meshes then also get every shape check.
        [[fallthrough]];
    case RecordLayout::Shape: {
        // Unnamed kinds, and the kinds marlin lacks, only warn.
        if (!kindName || (v == Variant::Marlin && (r.kind == MESH_EXPLICIT || r.kind > MOD_TEXTURE_DEFORM)))
            d.warning(r.where, "mesh kind " + num(r.kind) + " makes an empty mesh");
        uint32_t src = (r.flags >> kBlendSourceShift) & kBlendSourceMask;
        if (src >= static_cast<uint32_t>(kBlendSourceCount)) d.error(r.where, name + ": blend source index " + num(src) + " is not 0-8");
        if (r.flags & SHAPE_TEXTURE) textureRef(r.where, r.textureId, (r.flags >> kTextureSubIdShift) & kSubIdMask, "texture", false);
        if (r.flags & SHAPE_ENV_MAP) textureRef(r.where, r.envMapId, (r.flags >> kEnvMapSubIdShift) & kSubIdMask, "env_map", false);
        const std::vector<uint8_t>& q = r.shapeParams;
        // A loft's two references are read little-endian from the four parameter bytes, and only
        // when all four are there.
        if (r.kind == MESH_LOFT && q.size() == 4) {
            if (!found(earlier, q[0] | (q[1] << 8))) d.warning(r.where, "loft: the path matches no earlier mesh of this model");
            if (!found(earlier, q[2] | (q[3] << 8))) d.warning(r.where, "loft: the section matches no earlier mesh of this model");
        }
        ShapeParams params = shapeParams(r.kind, v);
        size_t at = 0;
        for (int i = 0; i < params.count; ++i) {
            const ShapeParam& param = params.params[i];
            // Only the first byte of each parameter is compared, and at moves past the whole
            // width, so the sweep's second byte is skipped.
            if (param.atLeast && at < q.size() && q[at] < param.atLeast)
                d.error(r.where, name + ": " + param.key + " must be at least " + num(param.atLeast));
            at += static_cast<size_t>(param.bytes);
        }
        break;
    }
    case RecordLayout::Group:
        for (uint16_t id : r.members)
            if (!found(earlier, id)) d.warning(r.where, "group member #" + num(id) + " matches no earlier mesh of this model (drawn as nothing)");
        break;
    case RecordLayout::TextureDeform: {
        if (!found(earlier, r.targetId)) d.error(r.where, "texture_deform: the target must be a mesh earlier in the same model");
        textureRef(r.where, r.textureId, (r.flags >> kTextureSubIdShift) & kSubIdMask, "texture_deform: texture", true);
        if (r.deformType > DEFORM_TRANSLATE) d.warning(r.where, "texture_deform: type " + num(r.deformType) + " changes nothing");
        if (r.deformChannel >= kDeformChannelCount) d.error(r.where, "texture_deform: channel " + num(r.deformChannel) + " is not 0-4");
        if (r.selectMode > DEFORM_SELECT_INTERIOR) d.error(r.where, "texture_deform: selection mode " + num(r.selectMode) + " is not 0-2");
        if (r.selectMode != DEFORM_SELECT_ALL) {
            // In marlin, selection 0 is checked whatever selectionIndex holds.
            size_t index = v == Variant::Marlin ? 0 : r.selectionIndex;
            if (index >= p.selections.size()) {
                d.error(r.where, "texture_deform: selection " + num(static_cast<int64_t>(index)) + " does not exist (" +
                                     num(static_cast<int64_t>(p.selections.size())) + " selections)");
            } else {
                int rules = static_cast<int>(p.selections[index].rules.size());
                // In kestrel the byte is read signed, so -1 (255) always passes, being below any
                // rule count.
                int last = v == Variant::Marlin ? r.lastRule : static_cast<int8_t>(r.lastRule);
                if (last >= rules) d.error(r.where, "texture_deform: last_rule " + num(last) + " is not below the selection's " + num(rules) + " rules");
            }
        }
        break;
    }
    case RecordLayout::Repeat:
        // Targets at 32768 or above are refused even when an earlier mesh has that id.
        if (r.targetId >= 32768 || !found(earlier, r.targetId))
            d.error(r.where, name + ": the target must be a mesh earlier in the same model (ids below 32768)");
        break;
    }
}

// Returns null for kinds without a name, so callers must handle null.
const char* meshKindName(int kind) { return kMeshKindNames.nameOf(kind); }

}  // namespace authoring
