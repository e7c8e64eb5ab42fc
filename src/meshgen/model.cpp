/*
 * Parses the model section of a stream into a Model array. readModels reads the model count, then
 * per model a record count and each record. readRecord picks the record's layout and hands it to
 * the shape, group, texture-deform or repeat reader. That reader fills the mesh slot and, when
 * building, generates or modifies geometry. loadModels builds meshes and GL lists, while
 * validateModelSection runs the same parse with building off and frees the result; records refer
 * only to earlier slots, and the first streamFail stops the whole read.
 */
#include "meshgen/model.h"

#include "meshgen/draw.h"

#include <GL/gl.h>

#include <string>

#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/draw.h"
#include "meshgen/modifiers.h"
#include "meshgen/shapes.h"
#include "project/progress.h"
#include "texgen/texture.h"

namespace {

constexpr float kByteToUnit = 0.003921569f;         // 1 / 255 as stored
constexpr float kSignedByteToUnit = 0.007874016f;  // 1 / 127 as stored

// Load state shared by every record reader; textures and selections are null when only validating.
struct ModelReader {
    StreamCursor& c;
    TextureHandle* textures;
    const PolygonSelection* selections;
    int32_t selectionCount;
    bool build;  // false: parse and check only
    MeshBuildSettings settings;
};

std::string recordName(int32_t model, int32_t slot) {
    // Prefix for error messages, e.g. model 3, slot 7 gives "model 3 record 7".
    return "model " + std::to_string(model) + " record " + std::to_string(slot);
}

// findMesh limited to the slots before `slot`: the record's own slot and later ones are not
// loaded yet, so a match there is no mesh at all.
Mesh* findEarlierMesh(Model& model, int32_t id, int32_t slot) {
    Mesh* found = findMesh(model, id);
    // The pointer difference is the match's slot: a match at slot 5 while reading slot 5 gives
    // null.
    return found && found - model.meshes < slot ? found : nullptr;
}

void readOptionalByte(StreamCursor& c, Mesh& m, int bit) {
    uint8_t byte = readU8(c);
    switch (bit) {
    case 24: m.repeatU = byte; break;
    case 25: m.repeatV = byte; break;
    // Offsets come as a byte fraction: 255 gives about 1.0, 128 about 0.502.
    case 26: m.offsetU = static_cast<float>(byte) * kByteToUnit; break;
    case 27: m.offsetV = static_cast<float>(byte) * kByteToUnit; break;
    // Bits 28 and up select colour channels: bit 28 is R, bit 29 G.
    default: m.colour[bit - 28] = byte; break;
    }
}

void readOptionalBytes(StreamCursor& c, Mesh& m, uint32_t flags, int bitCount) {
    // Only set bits have a byte in the stream, read in ascending bit order, so the stream holds
    // one byte per set bit in the range.
    for (int bit = kFirstOptionalBit; bit < kFirstOptionalBit + bitCount; ++bit)
        if (flags & (1u << bit)) readOptionalByte(c, m, bit);
}

bool readExplicitGeometry(ModelReader& r, Mesh& m, const std::string& where) {
    StreamCursor& c = r.c;
    int32_t vertexCount = readS16(c);
    if (vertexCount < 0) return streamFail(c, where + ": negative explicit vertex count");
    // The count is checked against the bytes left before the loop, so a damaged count fails at
    // once instead of reading past the end.
    if (c.remaining() < static_cast<size_t>(vertexCount) * kExplicitVertexBytes)
        return streamFail(c, where + ": explicit vertices run past the end of the stream");
    for (int32_t i = 0; i < vertexCount; ++i) {
        float x = readPackedReal(c, kModelRealBytes);
        float y = readPackedReal(c, kModelRealBytes);
        float z = readPackedReal(c, kModelRealBytes);
        float values[5];
        // Five signed bytes: a stored normal (x, y, z), then u and v, each scaled so 127 gives 1.0
        // and −127 gives −1.0.
        for (float& v : values) v = static_cast<float>(readS8(c)) * kSignedByteToUnit;
        // Without building, the bytes are still consumed so the cursor stays aligned.
        if (!r.build) continue;
        int32_t index = addVertex(m, x, y, z, values[3], values[4]);
        m.vertices[index].normal = m.vertices[index].normalSum = Vec3{values[0], values[1], values[2]};
    }
    int32_t faceCount = readS16(c);
    if (faceCount < 0) return streamFail(c, where + ": negative explicit face count");
    if (c.remaining() < static_cast<size_t>(faceCount) * kExplicitFaceBytes)
        return streamFail(c, where + ": explicit faces run past the end of the stream");
    for (int32_t i = 0; i < faceCount; ++i) {
        int32_t corner[3];
        for (int32_t& k : corner) {
            k = readS16(c);
            // Corners are checked even when not building, so validation rejects a face index
            // outside the vertex count.
            if (k < 0 || k >= vertexCount)
                return streamFail(c, where + ": explicit face " + std::to_string(i) + " uses vertex " +
                                         std::to_string(k) + " of " + std::to_string(vertexCount));
        }
        // addFace copies the corners' coordinates from the vertices, as the stored faces want.
        if (r.build) addFaceShaded(m, corner[0], corner[1], corner[2], 2);
    }
    return true;
}

bool readShapeRecord(ModelReader& r, Model& model, int32_t slot, Mesh& m, const std::string& where) {
    StreamCursor& c = r.c;
    m.id = readU16(c);
    readMatrix3x4(c, kModelRealBytes, m.transform);
    uint32_t flags = readU32(c);
    uint8_t render = readU8(c);
    m.wireframe = flags & SHAPE_WIREFRAME;
    m.flipNormals = flags & SHAPE_FLIP_NORMALS;
    m.flipU = flags & SHAPE_FLIP_U;
    m.flipV = flags & SHAPE_FLIP_V;
    m.swapUV = flags & SHAPE_SWAP_UV;
    m.depthPass = flags & SHAPE_DEPTH_PASS;
    // The source index must be below kBlendSourceCount before it indexes the factor table.
    uint32_t source = (flags >> kBlendSourceShift) & kBlendSourceMask;
    if (source >= kBlendSourceCount)
        return streamFail(c, where + ": blend source index " + std::to_string(source) + " is above 8");
    m.blendSrc = kBlendSourceFactors[source];
    m.blendDst = kBlendDestFactors[(flags >> kBlendDestShift) & kBlendDestMask];
    m.textureOn = flags & SHAPE_TEXTURE;
    m.envMapOn = flags & SHAPE_ENV_MAP;
    m.shadingOverride = static_cast<int32_t>((flags >> kShadingOverrideShift) & kShadingOverrideMask);
    m.cullEnabled = render & RENDER_CULL;
    m.cullFront = render & RENDER_CULL_FRONT;
    readOptionalBytes(c, m, flags, kOptionalBitCount);
    if (m.textureOn)
        m.texture = findTexture(readU8(c), static_cast<int32_t>((flags >> kTextureSubIdShift) & kSubIdMask), r.textures);
    if (m.envMapOn)
        m.envMap = findTexture(readU8(c), static_cast<int32_t>((flags >> kEnvMapSubIdShift) & kSubIdMask), r.textures);
    const bool marlin = isMarlin();
    switch (m.kind) {
    case MESH_SPHERE:
    case MESH_CONE:
    case MESH_GRID:
    case MESH_RING:
        m.param1 = readU8(c);
        m.param2 = readU8(c);
        break;
    case MESH_CYLINDER:
        m.param1 = readU8(c);
        m.param2 = readU8(c);
        m.param3 = readU8(c);
        break;
    case MESH_ARC:
        m.param1 = readU8(c);
        m.param2 = readU16(c);
        break;
    case MESH_LINE: m.param1 = readU8(c); break;
    case MESH_LOFT:
        // marlin loft records carry no parameters here.
        if (marlin) break;
        m.param1 = readU16(c);
        m.param2 = readU16(c);
        m.loftPath = findEarlierMesh(model, m.param1, slot);
        m.loftSection = findEarlierMesh(model, m.param2, slot);
        break;
    default: break;
    }
    // Generation waits until every field read succeeded, so no shape is built from a short record.
    if (c.failed()) return false;
    if (r.build) generateShape(m);
    return true;
}

bool readGroupRecord(ModelReader& r, Model& model, int32_t slot, Mesh& m) {
    StreamCursor& c = r.c;
    m.id = readU16(c);
    readMatrix3x4(c, kModelRealBytes, m.transform);
    m.param1 = readU8(c);
    // Value-initialised, so an unresolved member stays null, which drawMesh skips.
    m.memberIds = new int32_t[m.param1]();
    m.members = new Mesh*[m.param1]();
    for (int32_t k = 0; k < m.param1; ++k) {
        m.memberIds[k] = readU16(c);
        m.members[k] = findEarlierMesh(model, m.memberIds[k], slot);
    }
    return !c.failed();
}

bool readTextureDeform(ModelReader& r, Model& model, int32_t slot, Mesh& m, const std::string& where) {
    StreamCursor& c = r.c;
    const bool marlin = isMarlin();
    uint32_t flags = readU32(c);
    m.flipU = flags & SHAPE_FLIP_U;
    m.flipV = flags & SHAPE_FLIP_V;
    m.swapUV = flags & SHAPE_SWAP_UV;
    readOptionalBytes(c, m, flags, kDeformOptionalBitCount);
    m.targetId = readU16(c);
    m.deformType = readS8(c);
    m.deformChannel = readS8(c);
    uint8_t textureId = readU8(c);
    m.texture = findTexture(textureId, static_cast<int32_t>((flags >> kTextureSubIdShift) & kSubIdMask), r.textures);
    m.param1 = readU8(c);
    uint8_t selectionIndex = readU8(c);
    m.param2 = marlin ? 0 : selectionIndex;  // marlin carries the byte but always uses selection 0
    m.param3 = marlin ? static_cast<int32_t>(readU8(c)) : static_cast<int32_t>(readS8(c));
    float values[4] = {};
    // Only the values this deform type uses are read; the rest stay 0.
    for (int k = 0; k < deformValueCount(m.deformType); ++k) values[k] = readPackedReal(c, kModelRealBytes);
    if (c.failed()) return false;
    if (m.deformChannel < 0 || m.deformChannel >= kDeformChannelCount)
        return streamFail(c, where + ": deform channel " + std::to_string(m.deformChannel) + " is not 0-4");
    // Select-all needs no selection; any other mode needs param2 below selectionCount.
    if (m.param1 != DEFORM_SELECT_ALL && m.param2 >= r.selectionCount)
        return streamFail(c, where + ": selection " + std::to_string(m.param2) + " does not exist (" +
                                 std::to_string(r.selectionCount) + " selections)");
    switch (m.deformType) {
    // The values become the record's deform matrix, e.g. scale values 2, 1, 1 give a matrix
    // doubling x; an unknown type leaves the Mat4 default.
    case DEFORM_SCALE: mat4Scaling(values[0], values[1], values[2], m.transform); break;
    case DEFORM_ROTATE: mat4AxisAngle(Vec3{values[0], values[1], values[2]}, values[3], m.transform); break;
    case DEFORM_TRANSLATE: mat4Translation(values[0], values[1], values[2], m.transform); break;
    default: m.transform = Mat4{}; break;
    }
    // Applied only when building and when the target lies in an earlier slot; otherwise the record
    // is parsed but has no effect.
    if (r.build && findEarlierMesh(model, m.targetId, slot))
        applyTextureDeform(m, model, r.selections, r.selectionCount);
    return true;
}

bool readRepeatRecord(ModelReader& r, Model& model, int32_t slot, Mesh& m, const std::string& where) {
    StreamCursor& c = r.c;
    m.targetId = readS16(c);
    m.param2 = readU8(c);
    if (c.failed()) return false;
    Mesh* target = findEarlierMesh(model, m.targetId, slot);
    // A missing or later target leaves the record without effect rather than failing.
    if (!r.build || !target) return true;
    for (int32_t k = 0; k < m.param2; ++k) {
        if (m.kind == MOD_RELAX) {
            relax(*target);
            continue;
        }
        // Refuses a subdivision once the face count is above a quarter of kMaxSubdividedFaces;
        // passes already run stay applied.
        if (target->faceCount > kMaxSubdividedFaces / 4)
            return streamFail(c, where + ": subdividing mesh " + std::to_string(m.targetId) + " again would pass " +
                                     std::to_string(kMaxSubdividedFaces) + " faces");
        subdivide(*target, m.kind == MOD_SUBDIVIDE_LINEAR);
    }
    return true;
}

bool readRecord(ModelReader& r, Model& model, int32_t slot) {
    StreamCursor& c = r.c;
    Mesh& m = model.meshes[slot];
    const std::string where = recordName(model.id, slot);
    m.kind = readU8(c);
    // Names are made before the body is read, so a record that later fails still owns lists that
    // releaseModels deletes.
    if (r.build && r.settings.createDisplayLists) {
        m.triangleList = glGenLists(1);
        m.edgeLineList = glGenLists(1);
    }
    const RecordLayout layout = recordLayout(m.kind, currentVariant());
    // Explicit geometry comes first in the record, before the defaults and fields below.
    if (layout == RecordLayout::ExplicitShape && !readExplicitGeometry(r, m, where)) return false;
    // Defaults that the optional bytes may override: full-intensity colour, repeat 1, no offset.
    for (uint8_t& channel : m.colour) channel = 255;
    m.repeatU = m.repeatV = 1;
    m.offsetU = m.offsetV = 0.0f;
    switch (layout) {
    case RecordLayout::Group: return readGroupRecord(r, model, slot, m);
    case RecordLayout::TextureDeform: return readTextureDeform(r, model, slot, m, where);
    case RecordLayout::Repeat: return readRepeatRecord(r, model, slot, m, where);
    default: return readShapeRecord(r, model, slot, m, where);
    }
}

int32_t readModels(ModelReader& r, Model*& models) {
    StreamCursor& c = r.c;
    const int32_t count = readU8(c);
    // Allocated for the full count even if reading stops early; the count is returned so
    // releaseModels also covers unread, zeroed models.
    models = new Model[count]();
    for (int32_t i = 0; i < count; ++i) {
        if (c.failed()) break;
        Model& model = models[i];
        model.id = readU8(c);
        int32_t records = readU16(c);
        // Every record takes at least three bytes; a count beyond that is a damaged stream, not a
        // reason to allocate.
        if (static_cast<size_t>(records) > c.remaining()) {
            streamFail(c, "model " + std::to_string(model.id) + " has " + std::to_string(records) +
                              " records but the stream ends first");
            break;
        }
        model.meshes = new Mesh[records]();
        model.meshCount = records;
        if (r.build && r.settings.createDisplayLists) {
            // The two pass lists take consecutive names from one glGenLists call.
            model.passLists[0] = glGenLists(2);
            model.passLists[1] = model.passLists[0] + 1;
        }
        for (int32_t j = 0; j < records; ++j)
            if (c.failed() || !readRecord(r, model, j)) break;
        if (c.failed()) break;
        if (!r.build) continue;
        if (isMarlin()) compilePassLists(model);
        // Progress runs from 0.8 towards 0.9 over the models, e.g. model 2 of 4 reports 0.85.
        reportLoadProgress(r.settings.progress, static_cast<float>(i) / static_cast<float>(count) * 0.1f + 0.8f);
    }
    return count;
}

// marlin draws each mesh in its own colour: no object colour is multiplied in.
constexpr uint8_t kOwnColour[4] = {255, 255, 255, 255};

}  // namespace

void compilePassLists(Model& model) {
    // No names means display lists were not created, so there is nothing to compile.
    if (!model.passLists[0]) return;
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t list = model.passLists[pass];
        if (glIsList(list)) glDeleteLists(list, 1);
        glNewList(list, GL_COMPILE);
        // List 0 holds drawing pass 1 (depth-writing meshes) and list 1 pass 0, the order
        // Model.passLists documents.
        drawModel(model, pass == 0 ? 1 : 0, kOwnColour);
        glEndList();
    }
}

int32_t loadModels(StreamCursor& c, Model*& models, TextureHandle* textures, PolygonSelection* selections,
                   int32_t selectionCount, const MeshBuildSettings& settings) {
    ModelReader r{c, textures, selections, selectionCount, true, settings};
    return readModels(r, models);
}

bool validateModelSection(StreamCursor& c, int32_t selectionCount) {
    // With build false no geometry is built and no display list name is made, so releaseModels
    // deletes no lists.
    ModelReader r{c, nullptr, nullptr, selectionCount, false, MeshBuildSettings{}};
    Model* models = nullptr;
    int32_t count = readModels(r, models);
    releaseModels(models, count);
    // Success is judged by the cursor alone.
    return !c.failed();
}

Model* findModel(Model* models, int32_t id, int32_t count) {
    // Linear scan; the first model with a matching id wins.
    for (int32_t i = 0; i < count; ++i)
        if (models[i].id == id) return &models[i];
    return nullptr;
}
