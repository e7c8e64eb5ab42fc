// The model section: mesh records (shapes, groups, deforms, explicit geometry) as text and bytes,
// and their checks.
#include <cmath>
#include <cstring>
#include <map>

#include "format/model_format.h"
#include "project_sections.h"

namespace authoring {

namespace {

// The texture placement bytes (flags bits 24-27), which shapes and texture deforms both carry.
struct PlacementByte {
    // Text key for this placement byte, as used by both the reader and the writer of the text
    // form.
    const char* key;
    // Flag bit that marks the byte as present; the byte is read, written or printed only when this
    // bit is set.
    uint32_t bit;
    // Pointer to the MeshRecord member that holds the byte, so one table can drive both
    // optionalBytes and optional.
    uint8_t MeshRecord::*byte;
};
// Kept in flag-bit order, so reading and writing through this table visit the keys in the same
// sequence.
constexpr PlacementByte kPlacementBytes[] = {
    {"repeat_u", SHAPE_REPEAT_U, &MeshRecord::repeatU},
    {"repeat_v", SHAPE_REPEAT_V, &MeshRecord::repeatV},
    {"offset_u", SHAPE_OFFSET_U, &MeshRecord::offsetU},
    {"offset_v", SHAPE_OFFSET_V, &MeshRecord::offsetV},
};
// The colour bytes (bits 28-31, R to A), which only shapes carry.
constexpr uint32_t kColourBits = SHAPE_COLOUR_R | SHAPE_COLOUR_G | SHAPE_COLOUR_B | SHAPE_COLOUR_A;

// Reads the part that plain and explicit shapes share: id, twelve 2-byte reals of the matrix, the
// flag word, the render byte, then bytes whose presence the flags decide. The field order must
// match writeShapeTail exactly, because nothing in the stream marks where one field ends.
void readShapeTail(ByteReader& r, MeshRecord& m, Variant v) {
    m.id = r.u16();
    for (float& e : m.matrix) e = r.real(2);
    m.flags = r.u32();
    m.renderByte = r.u8();
    // An optional byte is present only for a set bit, and bytes follow in rising bit order. If
    // only optional bits 1 and 3 are set, two bytes follow, and they go to optionalByte(1) and
    // optionalByte(3).
    for (int b = 0; b < kOptionalBitCount; ++b)
        if (m.flags & (1u << (kFirstOptionalBit + b))) m.optionalByte(b) = r.u8();
    if (m.flags & SHAPE_TEXTURE) m.textureId = r.u8();
    if (m.flags & SHAPE_ENV_MAP) m.envMapId = r.u8();
    // The parameter length is not stored in the stream. It comes from the kind and variant, so a
    // record's bytes can only be read back under the same variant they were written with.
    m.shapeParams = r.take(static_cast<size_t>(shapeParamBytes(m.kind, v)));
}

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

// Decodes one mesh record. The kind byte picks the layout through recordLayout, and each layout
// has its own field set. On a negative count it reports, sets r.bad and returns early, which
// leaves the record partly filled; the loops also stop once r.bad is set.
void readMeshRecord(ByteReader& r, MeshRecord& m, Variant v) {
    m.where = r.here();
    m.kind = r.u8();
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape: {
        // The count is read as 16 bits and made signed, so stored values of 0x8000 and above come
        // out negative and are rejected. That caps counts at 32767, the same limit readGeometry
        // reports for the text form.
        int16_t vc = static_cast<int16_t>(r.u16());
        if (vc < 0) {
            r.d.error(m.where, "negative vertex count " + std::to_string(vc));
            r.bad = true;
            return;
        }
        for (int i = 0; i < vc && !r.bad; ++i) {
            Vertex x;
            x.x = r.real(2);
            x.y = r.real(2);
            x.z = r.real(2);
            // Normal and texture components are stored as one signed byte each.
            x.nx = static_cast<int8_t>(r.u8());
            x.ny = static_cast<int8_t>(r.u8());
            x.nz = static_cast<int8_t>(r.u8());
            x.u = static_cast<int8_t>(r.u8());
            x.v = static_cast<int8_t>(r.u8());
            m.vertices.push_back(x);
        }
        int16_t fc = static_cast<int16_t>(r.u16());
        if (fc < 0) {
            r.d.error(m.where, "negative face count " + std::to_string(fc));
            r.bad = true;
            return;
        }
        for (int i = 0; i < fc && !r.bad; ++i) {
            std::array<int16_t, 3> f;
            // Face indices are taken as they come; checkRecord compares them with the vertex
            // count.
            for (int16_t& k : f) k = static_cast<int16_t>(r.u16());
            m.faces.push_back(f);
        }
        // Explicit geometry comes first, and the ordinary shape tail follows it.
        readShapeTail(r, m, v);
        break;
    }
    case RecordLayout::Shape: readShapeTail(r, m, v); break;
    case RecordLayout::Group: {
        m.id = r.u16();
        for (float& e : m.matrix) e = r.real(2);
        // The member count is a single byte, so a group holds at most 255 members in the binary
        // form.
        uint8_t count = r.u8();
        for (int i = 0; i < count && !r.bad; ++i) m.members.push_back(r.u16());
        break;
    }
    case RecordLayout::TextureDeform: {
        m.flags = r.u32();
        // Deforms use kDeformOptionalBitCount optional bits, not the shape count, so they never
        // carry the colour bytes.
        for (int b = 0; b < kDeformOptionalBitCount; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) m.optionalByte(b) = r.u8();
        m.targetId = r.u16();
        m.deformType = r.u8();
        m.deformChannel = r.u8();
        m.textureId = r.u8();
        m.selectMode = r.u8();
        m.selectionIndex = r.u8();
        m.lastRule = r.u8();
        // The number of values is not stored; it follows from deformType alone, so this byte must
        // be read before the values.
        for (int i = 0; i < deformValueCount(m.deformType); ++i) m.deformValues.push_back(r.real(2));
        break;
    }
    // Subdivide and relax records hold only a target id and a repeat count, with no id of their
    // own.
    case RecordLayout::Repeat:
        m.targetId = r.u16();
        m.repeat = r.u8();
        break;
    }
}

// Writes the mirror image of readMeshRecord. The record's where field is not written.
void writeMeshRecord(ByteWriter& w, const MeshRecord& m, Variant v) {
    w.u8(m.kind);
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape:
        // Written as 16 bits; the reader treats any count above 32767 as negative.
        w.u16(static_cast<uint32_t>(m.vertices.size()));
        for (const Vertex& x : m.vertices) {
            w.real(x.x, 2);
            w.real(x.y, 2);
            w.real(x.z, 2);
            for (int8_t b : {x.nx, x.ny, x.nz, x.u, x.v}) w.u8(static_cast<uint8_t>(b));
        }
        w.u16(static_cast<uint32_t>(m.faces.size()));
        for (const auto& f : m.faces)
            for (int16_t k : f) w.u16(static_cast<uint16_t>(k));
        writeShapeTail(w, m);
        break;
    case RecordLayout::Shape: writeShapeTail(w, m); break;
    case RecordLayout::Group:
        w.u16(m.id);
        for (float e : m.matrix) w.real(e, 2);
        // The member count goes out as one byte; readGroup reports groups with more than 255
        // members.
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
        // Values are written as stored. readDeformValues always resizes the list to
        // deformValueCount, so a text-read record has the count the reader will expect.
        for (float f : m.deformValues) w.real(f, 2);
        break;
    case RecordLayout::Repeat:
        w.u16(m.targetId);
        w.u8(m.repeat);
        break;
    }
}

}  // namespace

// ---- text ----

bool ProjectReader::readMatrix(const Item& it, std::array<float, 12>& m) {
    // Starts from the identity, laid out as three rows of x, y, z and translation, i.e. element
    // [row*4+col], with translation at [row*4+3]. Any path that returns before filling it leaves
    // the identity.
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    Item matrix = ctx.child(it, "matrix");
    Item pos = ctx.child(it, "position"), scale = ctx.child(it, "scale"), rot = ctx.child(it, "rotate");
    if (matrix.node) {
        // Both forms given is reported, but the explicit matrix still wins and
        // position/scale/rotate are ignored.
        if (pos.node || scale.node || rot.node) error(matrix, "write either matrix or position/scale/rotate, not both");
        std::vector<Item> e = ctx.elements(matrix, "matrix");
        // A wrong element count reports and returns false, and the matrix stays the identity.
        if (e.size() != 12) {
            error(matrix, "a matrix has 12 reals (three rows of x, y, z, translation), not " + std::to_string(e.size()));
            return false;
        }
        // A bad element clears ok but does not stop the others from being read.
        for (size_t i = 0; i < 12; ++i)
            if (!readReal(ctx, e[i], kModelRealBytes, false, m[i], "matrix element")) ok = false;
        return true;
    }
    // Defaults: no translation, unit scale, y axis, zero angle, so each key left out changes
    // nothing.
    double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, axis[3] = {0, 1, 0}, angle = 0;
    // Fills out[0..n) from a list key. A missing key or a wrong count leaves the defaults
    // untouched. Each element goes through parseRealText, and the lastAngle flag marks the final
    // element of the rotate list.
    auto vec = [&](const Item& x, double* out, size_t n, bool lastAngle, const char* what) {
        if (!x.node) return;
        std::vector<Item> e = ctx.elements(x, what);
        if (e.size() != n) return error(x, std::string(what) + " needs " + std::to_string(n) + " values");
        for (size_t i = 0; i < n; ++i) {
            std::string text, err;
            float f;
            if (!scalarText(ctx, e[i], text, what) ||
                !parseRealText(text, 4, lastAngle && i == n - 1, f, err, nullptr)) {
                // err can be empty when scalarText has already reported the problem itself.
                if (!err.empty()) error(e[i], err);
                ok = false;
                continue;
            }
            out[i] = f;
        }
    };
    vec(pos, t, 3, false, "position");
    vec(scale, s, 3, false, "scale");
    // Rotate is [axis x, y, z, angle]; the default of y axis with angle 0 yields no rotation.
    double ra[4] = {0, 1, 0, 0};
    vec(rot, ra, 4, true, "rotate (axis x, y, z and angle)");
    axis[0] = ra[0], axis[1] = ra[1], axis[2] = ra[2], angle = ra[3];
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A zero-length axis or a zero angle keeps the identity rotation, which also avoids dividing
    // by zero when the axis is normalised.
    if (len > 0 && angle != 0) {
        // Axis-angle rotation (Rodrigues' formula) about the normalised axis. For axis (0, 0, 1)
        // and angle pi/2: c = 0, sn = 1, k = 1, which gives rows [0, -1, 0], [1, 0, 0], [0, 0, 1],
        // so x maps onto y.
        double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len, c = std::cos(angle), sn = std::sin(angle), k = 1 - c;
        double rr[9] = {x * x * k + c,     x * y * k - z * sn, x * z * k + y * sn, y * x * k + z * sn, y * y * k + c,
                        y * z * k - x * sn, z * x * k - y * sn, z * y * k + x * sn, z * z * k + c};
        for (int i = 0; i < 9; ++i) r[i] = rr[i];
    }
    for (int row = 0; row < 3; ++row) {
        // Each column is multiplied by that axis's scale, i.e. M = R times S, so scaling happens
        // before rotation. With scale (2, 1, 1) and no rotation, m[0] = 2. Every value passes
        // through packReal at kModelRealBytes, so it matches what the binary form can hold.
        for (int col = 0; col < 3; ++col) m[static_cast<size_t>(row * 4 + col)] = packReal(r[row * 3 + col] * s[col], kModelRealBytes);
        m[static_cast<size_t>(row * 4 + 3)] = packReal(t[row], kModelRealBytes);
    }
    return true;
}

// Resolves a mesh reference to an id. Text that rawRef accepts is used as a number in 0-65535, and
// its sub part is ignored. Anything else must be a name in earlier, which holds only the shapes
// and groups read before this record in the same model, so forward references fail.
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

// Sets bit only when the key is present and reads as true; an absent key or false leaves flags as
// they were.
void ProjectReader::flagBit(const Item& rec, const char* key, uint32_t bit, uint32_t& flags) {
    Item x = ctx.child(rec, key);
    bool b = false;
    if (x.node && readBool(ctx, x, b, key) && b) flags |= bit;
    else if (x.node && !b) {}
}

// Each placement key that is present and within 0-255 stores its byte and sets its presence bit.
// Deforms stop before colour, matching the binary deform layout.
void ProjectReader::optionalBytes(const Item& rec, MeshRecord& m, bool deform) {
    for (const PlacementByte& x : kPlacementBytes) {
        Item item = ctx.child(rec, x.key);
        if (!item.node) continue;
        if (readIntAs(ctx, item, 0, 255, m.*x.byte, x.key)) m.flags |= x.bit;
        else ok = false;
    }
    if (deform) return;
    Item colour = ctx.child(rec, "colour");
    if (!colour.node) return;
    // Scalar form (#rrggbbaa): all four channels are given, so all four colour bits are set.
    if (colour.node.IsScalar()) {
        std::array<uint8_t, 4> c;
        if (!readColour(ctx, colour, c.data(), false, "colour")) return void(ok = false);
        m.colour = c;
        m.flags |= kColourBits;
        return;
    }
    std::vector<Item> e = ctx.elements(colour, "colour");
    if (e.size() != 4) return error(colour, "colour is #rrggbbaa or a list of four bytes (~ for a channel left alone)");
    // List form: a ~ (null) channel is skipped and keeps its bit clear. This relies on the R, G,
    // B, A bits being consecutive, as SHAPE_COLOUR_R << i shows. For [255, ~, ~, 128], only the R
    // and A bits are set.
    for (size_t i = 0; i < 4; ++i) {
        if (e[i].node.IsNull()) continue;
        if (readIntAs(ctx, e[i], 0, 255, m.colour[i], "colour byte")) m.flags |= SHAPE_COLOUR_R << i;
        else ok = false;
    }
}

// Bits from flags_extra are ORed in after the keyed fields, so they can add to any bit, including
// bits that other keys already set.
void ProjectReader::extraFlags(const Item& rec, MeshRecord& m) {
    Item x = ctx.child(rec, "flags_extra");
    uint32_t extra = 0;
    if (x.node && readIntAs(ctx, x, 0, 0xFFFFFFFFll, extra, "flags_extra")) m.flags |= extra;
}

void ProjectReader::readShape(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    // The six boolean keys fill bits 0-5 in the listed order; shapeFlags treats 0x3F as those same
    // six bits.
    readMatrix(rec, m.matrix);
    const char* bools[6] = {"wireframe", "flip_normals", "flip_u", "flip_v", "swap_uv", "depth_pass"};
    for (int b = 0; b < 6; ++b) flagBit(rec, bools[b], 1u << b, m.flags);
    Item blend = ctx.child(rec, "blend");
    if (blend.node) {
        std::vector<Item> e = ctx.elements(blend, "blend");
        int src = 0, dst = 0;
        // Blend must be exactly [source, destination]; readEnum limits the source index to 15 and
        // the destination to 7.
        if (e.size() != 2) error(blend, "blend is [source, destination]");
        else if (readEnum(ctx, e[0], kBlendSourceNames, 15, src, "blend source") &&
                 readEnum(ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
            m.flags |= (static_cast<uint32_t>(src) << kBlendSourceShift) | (static_cast<uint32_t>(dst) << kBlendDestShift);
        else ok = false;
    } else {
        // The writer leaves blend out when the source is kDefaultBlend and the destination is 0,
        // so this default reads back the same.
        m.flags |= kDefaultBlend << kBlendSourceShift;  // [one, zero]: drawn opaque
    }
    Item tex = ctx.child(rec, "texture");
    if (tex.node) {
        uint8_t sub = 0;
        if (textureRef(tex, m.textureId, sub, "texture")) {
            // An oversized sub-id is reported, then masked to its low bits, so the flag word never
            // spills into neighbouring fields.
            if (sub > kSubIdMask) error(tex, "texture '" + tex.node.Scalar() + "' has sub-id " + std::to_string(sub) + "; a mesh can use sub-ids 0-7 only");
            m.flags |= SHAPE_TEXTURE | ((sub & kSubIdMask) << kTextureSubIdShift);
        }
    }
    Item env = ctx.child(rec, "env_map");
    if (env.node) {
        uint8_t sub = 0;
        if (textureRef(env, m.envMapId, sub, "env_map")) {
            if (sub > kSubIdMask) error(env, "texture '" + env.node.Scalar() + "' has sub-id " + std::to_string(sub) + "; a mesh can use sub-ids 0-7 only");
            m.flags |= SHAPE_ENV_MAP | ((sub & kSubIdMask) << kEnvMapSubIdShift);
        }
    }
    Item shading = ctx.child(rec, "shading");
    uint32_t sh = 0;
    // Shading 0-3 goes into its own field of the flag word; 0 writes nothing back out.
    if (shading.node && readIntAs(ctx, shading, 0, 3, sh, "shading")) m.flags |= sh << kShadingOverrideShift;
    optionalBytes(rec, m, false);
    Item cull = ctx.child(rec, "cull");
    int render = 0;
    if (cull.node && readEnum(ctx, cull, kCullNames, 255, render, "cull")) m.renderByte = static_cast<uint8_t>(render);
    extraFlags(rec, m);
    ShapeParamSpec spec = shapeParamSpec(m.kind, v);
    // The parameter bytes are sized for the kind and variant and zero-filled, so any parameter
    // left missing stays 0 while the byte length still matches readShapeTail.
    m.shapeParams.assign(static_cast<size_t>(shapeParamBytes(m.kind, v)), 0);
    // A loft's two parameters are mesh ids, stored as 16 bits each, low byte first. Id 300 becomes
    // 0x2C, 0x01. A missing one is reported and left at 0.
    if (m.kind == MESH_LOFT && spec.count == 2) {
        for (int i = 0; i < 2; ++i) {
            Item x = ctx.child(rec, spec.names[i]);
            uint16_t id = 0;
            if (!x.node) error(rec, std::string("a loft needs its ") + spec.names[i]);
            else meshRef(x, earlier, id, i == 0 ? "loft path" : "loft section");
            m.shapeParams[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(id & 0xFF);
            m.shapeParams[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(id >> 8);
        }
        return;
    }
    // Every other parameter is one byte, except an arc's second parameter, which is 16 bits with
    // the low byte first: 1000 becomes 0xE8, 0x03. `at` tracks the byte position, since it can run
    // ahead of i.
    size_t at = 0;
    for (int i = 0; i < spec.count; ++i) {
        Item x = ctx.child(rec, spec.names[i]);
        bool wide = m.kind == MESH_ARC && i == 1;
        int64_t value = 0;
        if (x.node && !readInt(ctx, x, 0, wide ? 65535 : 255, value, spec.names[i])) ok = false;
        if (!x.node) error(rec, std::string("a ") + kMeshKindNames.nameOf(m.kind) + " needs " + spec.names[i]);
        m.shapeParams[at++] = static_cast<uint8_t>(value & 0xFF);
        if (wide) m.shapeParams[at++] = static_cast<uint8_t>(value >> 8);
    }
}

// Reads every model in order. A model's id defaults to its position, and its meshes are read with
// a fresh name map, so mesh references never reach across models. A model whose name cannot be
// read is skipped completely.
void ProjectReader::readModels() {
    std::vector<Item> items = ctx.gather("models", "models");
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        ModelProgram model;
        model.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "id", "meshes"}, "a model");
        if (!nameOf(it, model.name, "model" + std::to_string(i), "model name")) continue;
        model.id = static_cast<uint8_t>(i);
        // The id key is optional; when present it must be 0-255.
        if (ctx.child(it, "id").node && !readIntAs(ctx, ctx.child(it, "id"), 0, 255, model.id, "model id")) ok = false;
        if (define(models, model.name, it, "model")) models[model.name] = {model.id, model.where};
        std::map<std::string, uint16_t> earlier;
        std::vector<Item> meshes = ctx.elements(ctx.child(it, "meshes"), "meshes");
        for (size_t j = 0; j < meshes.size(); ++j) {
            MeshRecord m;
            // A record that readMesh rejects is dropped, but later records still get auto ids from
            // their own position j.
            if (readMesh(meshes[j], m, j, earlier)) model.records.push_back(std::move(m));
        }
        p.models.push_back(std::move(model));
    }
}

// Returns false, so the record is dropped, when it is not a mapping, has no readable kind or has
// no name. Other field errors are reported but the record is kept.
bool ProjectReader::readMesh(const Item& rec, MeshRecord& m, size_t index, std::map<std::string, uint16_t>& earlier) {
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
    // Modifier kinds span the range MOD_SUBDIVIDE_LINEAR..MOD_RELAX.
    bool modifierKind = m.kind >= MOD_SUBDIVIDE_LINEAR && m.kind <= MOD_RELAX;
    // marlin reads these kinds as plain shape records (empty meshes); only the number says so.
    if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || modifierKind) && kindItem.node.Scalar() == kMeshKindNames.nameOf(m.kind))
        error(kindItem, std::string("mesh kind '") + kMeshKindNames.nameOf(m.kind) + "' does not exist in marlin");
    // Auto ids start at 1 (record index + 1). The writer leaves out id lines that equal this
    // value.
    uint16_t autoId = static_cast<uint16_t>(index + 1);
    m.id = autoId;
    Item id = ctx.child(rec, "id");
    if (id.node && !readIntAs(ctx, id, 0, 65535, m.id, "mesh id")) ok = false;
    switch (layout) {
    case RecordLayout::ExplicitShape:
    case RecordLayout::Shape: readShapeRecord(rec, m, earlier); break;
    case RecordLayout::Group: readGroup(rec, m, earlier); break;
    case RecordLayout::TextureDeform: readDeform(rec, m, earlier); break;
    case RecordLayout::Repeat: readRepeat(rec, m, earlier); break;
    }
    // Only shapes and groups enter the name map, so deforms and repeats can never be referenced.
    // On a duplicate name the later record replaces the earlier id in the map.
    if (layout == RecordLayout::Shape || layout == RecordLayout::ExplicitShape || layout == RecordLayout::Group) {
        if (earlier.count(m.name)) error(rec, "duplicate mesh name '" + m.name + "' in this model");
        earlier[m.name] = m.id;
    }
    return true;
}

// The allowed keys are the shared shape keys plus this kind's parameter names, plus vertices and
// faces for explicit meshes. Geometry is read before the shared shape fields.
void ProjectReader::readShapeRecord(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    RecordLayout layout = recordLayout(m.kind, v);
    std::vector<const char*> keys = {"name", "kind", "id", "matrix", "position", "scale", "rotate", "texture",
                                     "env_map", "wireframe", "flip_normals", "flip_u", "flip_v", "swap_uv",
                                     "depth_pass", "blend", "shading", "repeat_u", "repeat_v", "offset_u",
                                     "offset_v", "colour", "cull", "flags_extra"};
    ShapeParamSpec spec = shapeParamSpec(m.kind, v);
    for (int i = 0; i < spec.count; ++i) keys.push_back(spec.names[i]);
    if (layout == RecordLayout::ExplicitShape) {
        keys.push_back("vertices");
        keys.push_back("faces");
    }
    checkKeyList(rec, keys, "this mesh record");
    if (layout == RecordLayout::ExplicitShape) readGeometry(rec, m);
    readShape(rec, m, earlier);
}

void ProjectReader::readGroup(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    // An unresolved member is reported by meshRef and left out of the list.
    checkKeyList(rec, {"name", "kind", "id", "matrix", "position", "scale", "rotate", "members"}, "a group");
    readMatrix(rec, m.matrix);
    for (const Item& x : ctx.elements(ctx.child(rec, "members"), "members")) {
        uint16_t member;
        if (meshRef(x, earlier, member, "group member")) m.members.push_back(member);
    }
    // The limit comes from the one-byte member count of the binary form.
    if (m.members.size() > 255) error(rec, "a group has at most 255 members");
}

void ProjectReader::readDeform(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    checkKeyList(rec, {"name", "kind", "target", "texture", "type", "channel", "select", "selection", "last_rule",
                       "values", "flip_u", "flip_v", "swap_uv", "repeat_u", "repeat_v", "offset_u", "offset_v",
                       "flags_extra"},
                 "a texture deform");
    // Deforms have no id of their own; the id readMesh assigned is reset to 0.
    m.id = 0;
    readTarget(rec, m, earlier);
    flagBit(rec, "flip_u", SHAPE_FLIP_U, m.flags);
    flagBit(rec, "flip_v", SHAPE_FLIP_V, m.flags);
    flagBit(rec, "swap_uv", SHAPE_SWAP_UV, m.flags);
    optionalBytes(rec, m, true);
    extraFlags(rec, m);
    Item tex = ctx.child(rec, "texture");
    uint8_t sub = 0;
    if (!tex.node) error(rec, "a texture deform needs its texture");
    else if (textureRef(tex, m.textureId, sub, "texture")) {
        if (sub > kSubIdMask) error(tex, "a texture deform can use sub-ids 0-7 only");
        // Only the sub-id bits are set. A deform always carries a texture byte, so SHAPE_TEXTURE
        // is not used for it.
        m.flags |= (sub & kSubIdMask) << kTextureSubIdShift;
    }
    int value = 0;
    Item type = ctx.child(rec, "type");
    if (!type.node) error(rec, "a texture deform needs its type (scale, rotate or translate)");
    else if (readEnum(ctx, type, kDeformTypeNames, 255, value, "deform type")) m.deformType = static_cast<uint8_t>(value);
    Item channel = ctx.child(rec, "channel");
    // The channel is optional; without it, deformChannel keeps the value MeshRecord starts with.
    if (channel.node && readEnum(ctx, channel, kDeformChannelNames, 255, value, "deform channel")) m.deformChannel = static_cast<uint8_t>(value);
    readDeformSelection(rec, m);
    readDeformValues(rec, m);
}

// The deform's vertex selection: its mode, the selection it reads and the last rule that counts.
void ProjectReader::readDeformSelection(const Item& rec, MeshRecord& m) {
    // The selection can be a raw number in 0-255 or the name of a selection that has already been
    // defined; anything else is reported.
    int value = 0;
    Item select = ctx.child(rec, "select");
    if (select.node && readEnum(ctx, select, kDeformSelectNames, 255, value, "selection mode")) m.selectMode = static_cast<uint8_t>(value);
    Item selection = ctx.child(rec, "selection");
    if (selection.node) {
        std::string text;
        int64_t raw, sub2;
        if (scalarText(ctx, selection, text, "selection")) {
            if (rawRef(text, raw, sub2) && raw >= 0 && raw <= 255) m.selectionIndex = static_cast<uint8_t>(raw);
            else if (selections.count(text)) m.selectionIndex = static_cast<uint8_t>(selections[text]);
            else error(selection, "unknown selection '" + text + "'");
        }
    }
    Item last = ctx.child(rec, "last_rule");
    // Marlin treats last_rule as unsigned 0-255 with default 0; the others treat it as signed
    // -128..127 with default -1. -1 is stored as the byte 0xFF, and the writer and checker turn it
    // back into -1 by variant.
    int64_t lr = v == Variant::Marlin ? 0 : -1;
    if (last.node && !readInt(ctx, last, v == Variant::Marlin ? 0 : -128, v == Variant::Marlin ? 255 : 127, lr, "last_rule")) ok = false;
    m.lastRule = static_cast<uint8_t>(lr);
}

// As many reals as the deform type takes (a rotation's angle may be written in degrees).
void ProjectReader::readDeformValues(const Item& rec, MeshRecord& m) {
    // A missing values key yields no elements, so it is caught by the same count check.
    Item values = ctx.child(rec, "values");
    std::vector<Item> e = ctx.elements(values, "values");
    size_t want = static_cast<size_t>(deformValueCount(m.deformType));
    if (e.size() != want)
        error(values.node ? values : rec, "this deform type takes " + std::to_string(want) + " values, not " + std::to_string(e.size()));
    // Values beyond the count are ignored. The fourth value of a rotate is the angle.
    for (size_t k = 0; k < e.size() && k < want; ++k) {
        float f;
        if (readReal(ctx, e[k], kModelRealBytes, m.deformType == DEFORM_ROTATE && k == 3, f, "deform value")) m.deformValues.push_back(f);
        else ok = false;
    }
    // Pads with zeros, so the list always holds exactly as many values as the binary reader will
    // read.
    m.deformValues.resize(want, 0.0f);
}

void ProjectReader::readRepeat(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    checkKeyList(rec, {"name", "kind", "target", "repeat"}, "a subdivide or relax record");
    m.id = 0;
    readTarget(rec, m, earlier);
    Item rep = ctx.child(rec, "repeat");
    // The repeat count defaults to 1 and must be 0-255.
    m.repeat = 1;
    if (rep.node && !readIntAs(ctx, rep, 0, 255, m.repeat, "repeat")) ok = false;
}

// Reports each unknown key together with the full list of allowed keys; reading goes on either
// way.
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

// A missing target is reported and targetId keeps its value; otherwise meshRef resolves it against
// earlier records.
void ProjectReader::readTarget(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
    Item target = ctx.child(rec, "target");
    if (!target.node) return error(rec, "a modifier needs its target mesh");
    meshRef(target, earlier, m.targetId, "modifier target");
}

void ProjectReader::readGeometry(const Item& rec, MeshRecord& m) {
    for (const Item& x : ctx.elements(ctx.child(rec, "vertices"), "vertices")) {
        std::vector<Item> e = ctx.elements(x, "vertex");
        // A malformed vertex is reported and skipped, so later vertices move down one index.
        if (e.size() != 8) {
            error(x, "a vertex is [x, y, z, nx, ny, nz, u, v] (normal and texture bytes are -127..127, / 127)");
            continue;
        }
        Vertex vert;
        float* xyz[3] = {&vert.x, &vert.y, &vert.z};
        for (int i = 0; i < 3; ++i)
            if (!readReal(ctx, e[static_cast<size_t>(i)], kModelRealBytes, false, *xyz[i], "vertex position")) ok = false;
        int8_t* bytes[5] = {&vert.nx, &vert.ny, &vert.nz, &vert.u, &vert.v};
        for (int i = 0; i < 5; ++i)
            if (!readIntAs(ctx, e[static_cast<size_t>(3 + i)], -128, 127, *bytes[i], "vertex normal or texture byte")) ok = false;
        m.vertices.push_back(vert);
    }
    for (const Item& x : ctx.elements(ctx.child(rec, "faces"), "faces")) {
        std::vector<Item> e = ctx.elements(x, "face");
        if (e.size() != 3) {
            error(x, "a face is [a, b, c], three vertex indices");
            continue;
        }
        // Face indices are only range-checked here as int16; checkRecord compares them with the
        // vertex count.
        std::array<int16_t, 3> f{};
        for (int i = 0; i < 3; ++i)
            if (!readIntAs(ctx, e[static_cast<size_t>(i)], -32768, 32767, f[static_cast<size_t>(i)], "face index")) ok = false;
        m.faces.push_back(f);
    }
    // The same 32767 limit that the signed 16-bit counts of the binary form impose.
    if (m.vertices.size() > 32767 || m.faces.size() > 32767) error(rec, "an explicit mesh has at most 32767 vertices and faces");
}

std::string ProjectWriter::matrix(const std::array<float, 12>& m) {
    std::string s = "[";
    // All twelve elements are written on one line, in row order.
    for (size_t i = 0; i < 12; ++i) s += (i ? ", " : "") + real(m[i], kModelRealBytes);
    return s + "]";
}

void ProjectWriter::flagBools(const std::string& indent, uint32_t flags, std::initializer_list<std::pair<uint32_t, const char*>> bits) {
    // Writes only set bits; a clear bit writes nothing, which the reader takes as false.
    for (auto [bit, name] : bits)
        if (flags & bit) line(indent, std::string(name) + ": true");
}

void ProjectWriter::optional(const std::string& indent, const MeshRecord& m, bool deform) {
    for (const PlacementByte& x : kPlacementBytes)
        if (m.flags & x.bit) line(indent, std::string(x.key) + ": " + std::to_string(m.*x.byte));
    if (deform) return;
    // Dividing by SHAPE_COLOUR_R shifts the four colour bits down to a 0-15 mask. R and A set
    // gives 9, printed as [r, ~, ~, a]; 15 prints the #rrggbbaa form.
    uint32_t colourBits = (m.flags & kColourBits) / SHAPE_COLOUR_R;
    if (colourBits == 15) line(indent, "colour: " + q(formatColour(m.colour.data(), 4)));
    else if (colourBits) {
        std::string s = "colour: [";
        for (size_t i = 0; i < 4; ++i) s += std::string(i ? ", " : "") + ((colourBits >> i) & 1 ? std::to_string(m.colour[i]) : "~");
        line(indent, s + "]");
    }
}

void ProjectWriter::models() {
    if (p.models.empty()) return;
    line("", "models:");
    for (size_t i = 0; i < p.models.size(); ++i) {
        const ModelProgram& model = p.models[i];
        line("  ", "- name: " + q(model.name));
        // The id is written only when it differs from the position the reader would default to.
        if (model.id != i) line("    ", "id: " + std::to_string(model.id));
        if (model.records.empty()) continue;
        line("    ", "meshes:");
        // Maps each id to the first name that used it, so references print as names instead of raw
        // ids.
        std::map<int, std::string> earlier;  // id -> first name with it
        for (size_t j = 0; j < model.records.size(); ++j) mesh(model.records[j], j, earlier);
    }
}

std::string ProjectWriter::meshRef(const std::map<int, std::string>& earlier, int id) {
    auto f = earlier.find(id);
    // An unknown id is printed in raw form as "#<id>".
    return f != earlier.end() ? q(f->second) : q("#" + std::to_string(id));
}

void ProjectWriter::mesh(const MeshRecord& m, size_t index, std::map<int, std::string>& earlier) {
    const std::string in = "        ";
    const char* kind = kMeshKindNames.nameOf(m.kind);
    // Under marlin, explicit kinds and kinds above MOD_TEXTURE_DEFORM are printed as numbers;
    // readMesh reports those kinds only when they are given by name.
    if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || m.kind > MOD_TEXTURE_DEFORM)) kind = nullptr;
    line("      ", "- name: " + q(m.name));
    line(in, "kind: " + (kind ? std::string(kind) : std::to_string(m.kind)));
    RecordLayout layout = recordLayout(m.kind, v);
    bool hasId = layout == RecordLayout::Shape || layout == RecordLayout::ExplicitShape || layout == RecordLayout::Group;
    // Matches the index + 1 auto id in readMesh, so only explicit ids appear.
    if (hasId && m.id != index + 1) line(in, "id: " + std::to_string(m.id));
    switch (layout) {
    case RecordLayout::ExplicitShape:
    case RecordLayout::Shape:
        matrixLine(in, m.matrix);
        if (layout == RecordLayout::ExplicitShape) geometry(in, m);
        shapeFlags(in, m);
        shapeParams(in, m, earlier);
        break;
    case RecordLayout::Group: {
        matrixLine(in, m.matrix);
        std::string s = "members: [";
        for (size_t k = 0; k < m.members.size(); ++k) s += (k ? ", " : "") + meshRef(earlier, m.members[k]);
        line(in, s + "]");
        break;
    }
    case RecordLayout::TextureDeform: deform(in, m, earlier); break;
    case RecordLayout::Repeat:
        line(in, "target: " + meshRef(earlier, m.targetId));
        line(in, "repeat: " + std::to_string(m.repeat));
        break;
    }
    // The name is added only after the record's own fields are written, so a record cannot
    // reference itself. For duplicate ids the first name stays.
    if (hasId && !earlier.count(m.id)) earlier[m.id] = m.name;
}

// The identity matrix is left out.
void ProjectWriter::matrixLine(const std::string& in, const std::array<float, 12>& m) {
    static const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Compares bit for bit, so a -0.0 element counts as different from the identity and is
    // written.
    if (std::memcmp(m.data(), identity.data(), sizeof identity) != 0) line(in, "matrix: " + matrix(m));
}

void ProjectWriter::geometry(const std::string& in, const MeshRecord& m) {
    line(in, "vertices:");
    for (const Vertex& x : m.vertices)
        line(in, "  - [" + real(x.x, 2) + ", " + real(x.y, 2) + ", " + real(x.z, 2) + ", " + std::to_string(x.nx) + ", " +
                     std::to_string(x.ny) + ", " + std::to_string(x.nz) + ", " + std::to_string(x.u) + ", " + std::to_string(x.v) + "]");
    line(in, "faces:");
    for (const auto& f : m.faces) line(in, "  - [" + std::to_string(f[0]) + ", " + std::to_string(f[1]) + ", " + std::to_string(f[2]) + "]");
}

// A shape's flag word, render byte and optional bytes; bits no key stands for go to flags_extra.
void ProjectWriter::shapeFlags(const std::string& in, const MeshRecord& m) {
    flagBools(in, m.flags, {{SHAPE_WIREFRAME, "wireframe"}, {SHAPE_FLIP_NORMALS, "flip_normals"}, {SHAPE_FLIP_U, "flip_u"},
                            {SHAPE_FLIP_V, "flip_v"}, {SHAPE_SWAP_UV, "swap_uv"}, {SHAPE_DEPTH_PASS, "depth_pass"}});
    // Blend is omitted at [kDefaultBlend, 0], the default readShape applies when blend is missing.
    // An unnamed source is printed as its number.
    uint32_t src = (m.flags >> kBlendSourceShift) & kBlendSourceMask, dst = (m.flags >> kBlendDestShift) & kBlendDestMask;
    if (src != kDefaultBlend || dst != 0) {
        const char* sn = kBlendSourceNames.nameOf(static_cast<int>(src));
        line(in, "blend: [" + (sn ? std::string(sn) : std::to_string(src)) + ", " + kBlendDestNames.nameOf(static_cast<int>(dst)) + "]");
    }
    if (m.flags & SHAPE_TEXTURE) line(in, "texture: " + textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
    if (m.flags & SHAPE_ENV_MAP) line(in, "env_map: " + textureRef(m.envMapId, (m.flags >> kEnvMapSubIdShift) & kSubIdMask));
    uint32_t shading = (m.flags >> kShadingOverrideShift) & kShadingOverrideMask;
    if (shading) line(in, "shading: " + std::to_string(shading));
    optional(in, m, false);
    if (m.renderByte) {
        const char* c = kCullNames.nameOf(m.renderByte);
        line(in, "cull: " + (c ? std::string(c) : std::to_string(m.renderByte)));
    }
    // Bits that some key already writes: the six booleans, blend, texture and env flags with their
    // sub-ids, shading, and the top byte (placement and colour bits, written by optional).
    uint32_t known = 0x3Fu | (kBlendSourceMask << kBlendSourceShift) | (kBlendDestMask << kBlendDestShift) | SHAPE_TEXTURE |
                     (kSubIdMask << kTextureSubIdShift) | SHAPE_ENV_MAP | (kSubIdMask << kEnvMapSubIdShift) |
                     (kShadingOverrideMask << kShadingOverrideShift) | 0xFF000000u;
    // Sub-id bits without their texture are carried as extra bits.
    uint32_t extra = m.flags & ~known;
    // Sub-id bits with their texture bit clear would otherwise be lost, because no texture line is
    // written for them.
    if (!(m.flags & SHAPE_TEXTURE)) extra |= m.flags & (kSubIdMask << kTextureSubIdShift);
    if (!(m.flags & SHAPE_ENV_MAP)) extra |= m.flags & (kSubIdMask << kEnvMapSubIdShift);
    // readShape ORs these bits back in through extraFlags, so they survive the round trip.
    if (extra) line(in, "flags_extra: " + std::to_string(extra));
}

// The kind's parameters: bytes (an arc's sweep is 16 bits), or a loft's path and section meshes.
void ProjectWriter::shapeParams(const std::string& in, const MeshRecord& m, const std::map<int, std::string>& earlier) {
    ShapeParamSpec spec = shapeParamSpec(m.kind, v);
    // Mirrors readShape: a loft's two parameters are rebuilt into 16-bit ids, low byte first, and
    // printed as mesh references.
    if (m.kind == MESH_LOFT && spec.count == 2) {
        line(in, "path: " + meshRef(earlier, m.shapeParams[0] | (m.shapeParams[1] << 8)));
        line(in, "section: " + meshRef(earlier, m.shapeParams[2] | (m.shapeParams[3] << 8)));
        return;
    }
    size_t at = 0;
    for (int k = 0; k < spec.count; ++k) {
        int value = m.shapeParams[at++];
        // An arc's second parameter takes two bytes, so `at` moves ahead of k by one from here on.
        if (m.kind == MESH_ARC && k == 1) value |= m.shapeParams[at++] << 8;
        line(in, std::string(spec.names[k]) + ": " + std::to_string(value));
    }
}

void ProjectWriter::deform(const std::string& in, const MeshRecord& m, const std::map<int, std::string>& earlier) {
    line(in, "target: " + meshRef(earlier, m.targetId));
    // The texture is always written, because a deform always carries one.
    line(in, "texture: " + textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
    const char* type = kDeformTypeNames.nameOf(m.deformType);
    line(in, "type: " + (type ? std::string(type) : std::to_string(m.deformType)));
    const char* ch = kDeformChannelNames.nameOf(m.deformChannel);
    line(in, "channel: " + (ch ? std::string(ch) : std::to_string(m.deformChannel)));
    const char* sel = kDeformSelectNames.nameOf(m.selectMode);
    line(in, "select: " + (sel ? std::string(sel) : std::to_string(m.selectMode)));
    // A selection index past the end of the project's list is printed in raw "#n" form.
    line(in, "selection: " + (m.selectionIndex < p.selections.size() ? q(p.selections[m.selectionIndex].name)
                                                                      : q("#" + std::to_string(m.selectionIndex))));
    // Reverses readDeformSelection: the byte 0xFF prints as 255 under marlin and as -1 otherwise.
    line(in, "last_rule: " + std::to_string(v == Variant::Marlin ? static_cast<int>(m.lastRule) : static_cast<int>(static_cast<int8_t>(m.lastRule))));
    if (!m.deformValues.empty()) {
        std::string s = "values: [";
        for (size_t k = 0; k < m.deformValues.size(); ++k) s += (k ? ", " : "") + real(m.deformValues[k], kModelRealBytes);
        line(in, s + "]");
    }
    flagBools(in, m.flags, {{SHAPE_FLIP_U, "flip_u"}, {SHAPE_FLIP_V, "flip_v"}, {SHAPE_SWAP_UV, "swap_uv"}});
    optional(in, m, true);
    // 0x0F000000 covers only the placement bits (24-27). Colour bits on a deform therefore go out
    // through flags_extra, because optional stops before colour for deforms.
    uint32_t known = SHAPE_FLIP_U | SHAPE_FLIP_V | SHAPE_SWAP_UV | (kSubIdMask << kTextureSubIdShift) | 0x0F000000u;
    if (m.flags & ~known) line(in, "flags_extra: " + std::to_string(m.flags & ~known));
}

// ---- binary ----

void readModelSection(ByteReader& r, Project& p) {
    // Binary layout: a one-byte model count, then for each model an id byte, a 16-bit record count
    // and the records. Names are not stored, so they are made up from positions.
    r.section = "models";
    p.modelsWhere = r.here();
    uint8_t modelCount = r.u8();
    // The loops stop as soon as r.bad is set, keeping whatever was read up to that point.
    for (int i = 0; i < modelCount && !r.bad; ++i) {
        ModelProgram m;
        m.where = r.here();
        m.name = "model" + std::to_string(i);
        m.id = r.u8();
        uint16_t records = r.u16();
        for (int j = 0; j < records && !r.bad; ++j) {
            MeshRecord rec;
            readMeshRecord(r, rec, p.variant);
            // The name is set after reading, because readMeshRecord does not touch it.
            rec.name = "mesh" + std::to_string(j);
            m.records.push_back(std::move(rec));
        }
        p.models.push_back(std::move(m));
    }
}

void writeModelSection(ByteWriter& w, const Project& p) {
    // Mirrors readModelSection; model and mesh names are not written.
    w.u8(static_cast<uint32_t>(p.models.size()));
    for (const ModelProgram& m : p.models) {
        w.u8(m.id);
        w.u16(static_cast<uint32_t>(m.records.size()));
        for (const MeshRecord& rec : m.records) writeMeshRecord(w, rec, p.variant);
    }
}

// ---- checks ----

void ProjectChecker::checkModels() {
    std::set<int> ids;
    for (const ModelProgram& m : p.models) {
        // Only a warning, since lookups by id find the first model that has it.
        if (!ids.insert(m.id).second) d.warning(m.where, "model id " + num(m.id) + " is used twice; objects find the first");
        if (m.records.size() > 65535) d.error(m.where, "a model has at most 65535 mesh records");
        // One entry per record: shapes and groups add their id, other records add 0. This keeps
        // the entries aligned with record order.
        std::vector<std::pair<int, bool>> earlier;  // ids of earlier shape and group slots
        for (const MeshRecord& r : m.records) {
            // Checks against records before this one only, so references to the record itself or
            // to later records are not found.
            checkRecord(r, earlier);
            RecordLayout l = recordLayout(r.kind, v);
            earlier.push_back({l == RecordLayout::Shape || l == RecordLayout::ExplicitShape || l == RecordLayout::Group ? r.id : 0, true});
        }
    }
}

// A linear search by id over the earlier entries.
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
        // Each face index must lie in 0..vertices-1. With three vertices, index 3 or -1 is
        // reported.
        for (const auto& f : r.faces)
            for (int16_t k : f)
                if (k < 0 || static_cast<size_t>(k) >= r.vertices.size())
                    d.error(r.where, "explicit mesh: face index " + num(k) + " is not a vertex (0-" + num(static_cast<int64_t>(r.vertices.size()) - 1) + ")");
        // Explicit meshes go on to the ordinary shape checks below.
        [[fallthrough]];
    case RecordLayout::Shape: {
        // Kinds without a name, and under marlin the explicit and modifier kinds, are read as
        // plain shapes that produce no geometry, so this is only a warning.
        if (!kindName || (v == Variant::Marlin && (r.kind == MESH_EXPLICIT || r.kind > MOD_TEXTURE_DEFORM)))
            d.warning(r.where, "mesh kind " + num(r.kind) + " makes an empty mesh");
        uint32_t src = (r.flags >> kBlendSourceShift) & kBlendSourceMask;
        if (src >= static_cast<uint32_t>(kBlendSourceCount)) d.error(r.where, name + ": blend source index " + num(src) + " is not 0-8");
        if (r.flags & SHAPE_TEXTURE) textureRef(r.where, r.textureId, (r.flags >> kTextureSubIdShift) & kSubIdMask, "texture", false);
        if (r.flags & SHAPE_ENV_MAP) textureRef(r.where, r.envMapId, (r.flags >> kEnvMapSubIdShift) & kSubIdMask, "env_map", false);
        const std::vector<uint8_t>& q = r.shapeParams;
        // Compares a single parameter byte with a minimum, and only when that byte exists, so
        // shorter parameter layouts are skipped.
        auto atLeast = [&](size_t i, int min, const char* what) {
            if (i < q.size() && q[i] < min) d.error(r.where, name + ": " + what + " must be at least " + num(min));
        };
        switch (r.kind) {
        case MESH_SPHERE: atLeast(0, 3, "rings"); atLeast(1, 1, "segments"); break;
        case MESH_CYLINDER: atLeast(0, 1, "segments"); atLeast(1, 1, "steps"); break;
        case MESH_CONE: atLeast(0, 1, "segments"); break;
        case MESH_GRID: atLeast(0, 1, "steps_x"); atLeast(1, 1, "steps_z"); break;
        // For an arc this is parameter byte 0; bytes 1-2 hold the 16-bit sweep.
        case MESH_ARC: atLeast(0, 2, "points"); break;
        case MESH_LINE: atLeast(0, 2, "points"); break;
        case MESH_RING: atLeast(0, 1, "segments"); break;
        case MESH_LOFT:
            // The two loft ids are rebuilt low byte first, as readShape stored them.
            if (q.size() == 4) {
                if (!found(earlier, q[0] | (q[1] << 8))) d.warning(r.where, "loft: the path matches no earlier mesh of this model");
                if (!found(earlier, q[2] | (q[3] << 8))) d.warning(r.where, "loft: the section matches no earlier mesh of this model");
            }
            break;
        default: break;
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
            // Under marlin the stored index is not used; selection 0 is always checked.
            size_t index = v == Variant::Marlin ? 0 : r.selectionIndex;
            if (index >= p.selections.size()) {
                d.error(r.where, "texture_deform: selection " + num(static_cast<int64_t>(index)) + " does not exist (" +
                                     num(static_cast<int64_t>(p.selections.size())) + " selections)");
            } else {
                int rules = static_cast<int>(p.selections[index].rules.size());
                // last_rule is read back by variant as in readDeformSelection. With 3 rules, 3 is
                // reported while 2 and -1 pass.
                int last = v == Variant::Marlin ? r.lastRule : static_cast<int8_t>(r.lastRule);
                if (last >= rules) d.error(r.where, "texture_deform: last_rule " + num(last) + " is not below the selection's " + num(rules) + " rules");
            }
        }
        break;
    }
    case RecordLayout::Repeat:
        // Repeat targets must be below 32768 and belong to a shape or group earlier in the model.
        if (r.targetId >= 32768 || !found(earlier, r.targetId))
            d.error(r.where, name + ": the target must be a mesh earlier in the same model (ids below 32768)");
        break;
    }
}

}  // namespace authoring
