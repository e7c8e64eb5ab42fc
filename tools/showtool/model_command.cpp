// showtool model: runs a stream's texture, selection and model sections and writes one model's
// meshes as a Wavefront OBJ file, for inspection in any 3D viewer and for tests. Needs no GL.
//
//   showtool model FILE --model NAME|ID -o OUT.obj [--variant kestrel|marlin]
//
// FILE is a binary ProjectStream or an authoring source (.yaml/.yml, compiled first; its variant
// line chooses the variant). --model takes a model id (a number) or a model name: the source's
// names, or for a binary the generated names model0, model1, … by position.
//
// The file is a faithful dump of the records: one group per mesh slot in array order (modifier
// and group slots too, empty), each mesh's vertices once in its own order, its faces in face order
// with their corners (a, b, c), per corner the drawn texture coordinate and the drawn normal (the
// vertex normal on smooth faces, the face's render normal otherwise). The mesh transform is
// written as a comment and not applied.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/model.h"
#include "meshgen/modifiers.h"
#include "texgen/texture.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "model";

void writeMesh(FILE* out, const Mesh& m, int32_t slot, int32_t& vertexBase, int32_t& cornerBase) {
    std::fprintf(out, "\ng slot%d_id%d\n", slot, m.id);
    std::fprintf(out, "# kind %d, %d vertices, %d faces, %d edges\n", m.kind, m.vertexCount, m.faceCount, m.edgeCount);
    std::fprintf(out, "# transform (row-major, not applied):");
    for (float x : m.transform.m) std::fprintf(out, " %.9g", x);
    std::fprintf(out, "\n");
    if (m.kind == MESH_GROUP) {
        std::fprintf(out, "# members:");
        for (int32_t k = 0; k < m.param1; ++k)
            std::fprintf(out, " %d%s", m.memberIds[k], m.members[k] ? "" : "(missing)");
        std::fprintf(out, "\n");
    }
    if (m.kind >= kFirstModifierKind) std::fprintf(out, "# modifier of mesh %d\n", m.targetId);
    for (int32_t i = 0; i < m.vertexCount; ++i) {
        const Vec3& p = m.vertices[i].position;
        std::fprintf(out, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
    for (int32_t f = 0; f < m.faceCount; ++f)
        for (int k = 0; k < 3; ++k) std::fprintf(out, "vt %.9g %.9g\n", m.faces[f].uv[k][0], m.faces[f].uv[k][1]);
    for (int32_t f = 0; f < m.faceCount; ++f) {
        const MeshFace& face = m.faces[f];
        for (int k = 0; k < 3; ++k) {
            const Vec3& n = face.shading == 2 ? m.vertices[face.vertexIds[k]].normal : face.renderNormal;
            std::fprintf(out, "vn %.9g %.9g %.9g\n", n.x, n.y, n.z);
        }
    }
    for (int32_t f = 0; f < m.faceCount; ++f) {
        const MeshFace& face = m.faces[f];
        std::fprintf(out, "f");
        for (int k = 0; k < 3; ++k) {
            int32_t corner = cornerBase + 3 * f + k + 1;
            std::fprintf(out, " %d/%d/%d", vertexBase + face.vertexIds[k] + 1, corner, corner);
        }
        std::fprintf(out, "\n");
    }
    vertexBase += m.vertexCount;
    cornerBase += 3 * m.faceCount;
}

bool writeObj(const std::string& path, const Model& model, const std::string& source, Variant variant,
              std::string& error) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(out, "# showtool model: model %d of %s (%s), %d mesh slots\n", model.id, source.c_str(),
                 variantName(variant), model.meshCount);
    int32_t vertexBase = 0, cornerBase = 0;
    for (int32_t j = 0; j < model.meshCount; ++j) writeMesh(out, model.meshes[j], j, vertexBase, cornerBase);
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

// The model's position among the stream's models for a name, or -1.
int32_t modelIndexByName(const std::string& file, bool isSource, const std::vector<uint8_t>& bytes, Variant variant,
                         const std::string& name, std::string& error) {
    authoring::Diagnostics d;
    authoring::Source source;
    bool read = isSource ? authoring::readSourceFile(file, source, d)
                         : authoring::readProjectBinary(bytes, variant, source.project, d);
    if (!read) {
        error = d.text();
        return -1;
    }
    for (size_t i = 0; i < source.project.models.size(); ++i)
        if (source.project.models[i].name == name) return static_cast<int32_t>(i);
    std::string names;
    for (const authoring::ModelProgram& m : source.project.models) names += (names.empty() ? "" : ", ") + m.name;
    error = "no model is named " + name + (names.empty() ? "; the stream has no models" : " (models: " + names + ")") +
            (isSource ? "" : "; a binary stream keeps no names, so its models are called by position, or give --model ID");
    return -1;
}

}  // namespace

int runModelCommand(int argc, char** argv) {
    ShowSource source;
    std::string output, modelArg;
    CommandLine line{kCommand, "usage: showtool model (FILE | SHOW_DIR) --model NAME|ID -o OUT.obj [--variant kestrel|marlin]"};
    line.takesShow = false;
    line.takesQuality = false;
    line.reads = authoring::StreamPart::UpToModels;
    line.options = {
        {"--model", "NAME|ID", "a name or an id", storeText(modelArg), true},
        {"-o", "OUT.obj", "an output file", storeText(output), true},
    };
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;
    const std::string& input = source.path;
    const std::vector<uint8_t>& bytes = source.bytes;
    const Variant variant = source.variant;

    int32_t id = -1, index = -1;
    if (!parseInt(modelArg.c_str(), 0, 255, id)) {
        std::string error;
        index = modelIndexByName(source.directory ? source.directory->description.mainSource : input, source.compiled, bytes, variant, modelArg, error);
        if (index < 0) return toolError(kCommand, error);
    }

    selectVariant(variant);
    prepareTextureWorkspace();
    if (variant != Variant::Marlin) buildButterflyWeights();

    StreamCursor c(bytes.data(), bytes.size());
    TextureHandle* textures = nullptr;
    PolygonSelection* selections = nullptr;
    int32_t selectionCount = 0;
    Model* models = nullptr;
    int32_t modelCount = 0;
    const char* section = "texture";
    if (buildTextures(c, TextureBuildSettings{}, textures)) {
        section = "selection";
        selectionCount = loadSelections(c, selections);
        if (!c.failed()) {
            section = "model";
            modelCount = loadModels(c, models, textures, selections, selectionCount, MeshBuildSettings{});
        }
    }
    int status = 0;
    if (c.failed()) {
        status = toolError(kCommand, input + ": malformed " + section + " section at byte " + std::to_string(c.errorOffset) +
                                         ": " + c.error + otherVariantHint(source, InputKind::Project));
    } else {
        Model* model = index >= 0 ? (index < modelCount ? &models[index] : nullptr) : findModel(models, id, modelCount);
        std::string error;
        if (!model) {
            status = toolError(kCommand, input + " has no model " + modelArg + " (" + std::to_string(modelCount) + " models)");
        } else if (!writeObj(output, *model, input, variant, error)) {
            status = toolError(kCommand, error);
        } else {
            int32_t faces = 0;
            for (int32_t j = 0; j < model->meshCount; ++j) faces += model->meshes[j].faceCount;
            std::printf("model %d: %d mesh slots, %d faces written to %s\n", model->id, model->meshCount, faces,
                        output.c_str());
        }
    }
    releaseModels(models, modelCount);
    releaseSelections(selections, selectionCount);
    releaseTextures(textures);
    return status;
}
