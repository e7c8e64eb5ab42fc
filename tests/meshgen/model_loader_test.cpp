// The model section reader: exact byte consumption per record kind, the optional bytes, groups,
// explicit geometry, modifiers, progress, marlin's layout, and refusal of bad files.
#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "format/variant.h"
#include "meshgen/model.h"
#include "meshgen_fixture.h"
#include "project/progress.h"
#include "support/byte_builder.h"
#include "texgen/texture.h"

namespace {

// Three stored rows of (x, y, z, translation): a quarter turn about z, a stretch, and a move to
// (5, 6, 7). All values are exact in two-byte packed reals and no two elements are equal, so a
// transposed or shifted read changes some element.
const float kPlacedRows[12] = {0.0f, -1.0f, 0.5f, 5.0f, 1.0f, 0.0f, 2.0f, 6.0f, 3.0f, -2.0f, 1.0f, 7.0f};

void expectPlaced(const Mat4& m) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], kPlacedRows[i]) << "element " << i;
    EXPECT_EQ(m[3], 5.0f);  // translation ends each row
    EXPECT_EQ(m[7], 6.0f);
    EXPECT_EQ(m[11], 7.0f);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(m[i], i == 15 ? 1.0f : 0.0f) << "element " << i;
}

// Model section bytes; every writer returns the builder so records read as one chain.
struct ModelSection : ByteBuilder<ModelSection> {
    // PackedReal(2) bytes: the top half of an IEEE single.
    ModelSection& real(float v) { return ByteBuilder::real(v, 2); }
    ModelSection& identity() {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) real(r == k ? 1.0f : 0.0f);
        return *this;
    }
    ModelSection& matrix(const float (&rows)[12]) {
        for (float v : rows) real(v);
        return *this;
    }
    // Id, identity matrix, flags, render byte; the caller adds what follows.
    ModelSection& shapeBody(int id, uint32_t flags, int render = 0) {
        u16(id).identity().u32(flags).u8(render);
        return *this;
    }
    ModelSection& shape(int kind, int id, uint32_t flags, int render = 0) {
        u8(kind);
        return shapeBody(id, flags, render);
    }
};

class ModelLoader : public MeshTest {
protected:
    Model* models = nullptr;
    int32_t count = 0;
    TextureHandle* textures = nullptr;
    MeshBuildSettings settings;  // no display lists: no GL context here
    std::vector<uint32_t> pixels = std::vector<uint32_t>(16, 0xFF0000FF);
    TextureHandle texture{};

    void SetUp() override {
        MeshTest::SetUp();
        texture.id = 3;
        texture.subId = 2;
        texture.size = 4;
        texture.pixels = pixels.data();
        textures = &texture;
    }
    void TearDown() override {
        releaseModels(models, count);
        MeshTest::TearDown();
    }
    // Loads the section and checks that the validator agrees on success and on the offset reached.
    bool load(const std::vector<uint8_t>& bytes, size_t& consumed, PolygonSelection* selections = nullptr,
              int32_t selectionCount = 0) {
        StreamCursor check(bytes.data(), bytes.size());
        bool valid = validateModelSection(check, selectionCount);
        releaseModels(models, count);
        StreamCursor c(bytes.data(), bytes.size());
        count = loadModels(c, models, textures, selections, selectionCount, settings);
        consumed = c.offset();
        EXPECT_EQ(valid, !c.failed()) << c.error;
        if (valid) {
            EXPECT_EQ(check.offset(), c.offset());
        }
        return !c.failed();
    }
};

TEST_F(ModelLoader, GridWithTextureReadsExactlyItsBytes) {
    ModelSection s;
    s.u8(1).u8(7).u16(1);
    s.u8(MESH_GRID).u16(300).matrix(kPlacedRows);
    s.u32(SHAPE_TEXTURE | (2u << kTextureSubIdShift) | (6u << kBlendSourceShift) | (7u << kBlendDestShift) |
          SHAPE_DEPTH_PASS);
    s.u8(RENDER_CULL | RENDER_CULL_FRONT);
    s.u8(3).u8(2).u8(1);
    s.u8(0xEE);  // the next section
    size_t consumed = 0;
    ASSERT_TRUE(load(s.bytes, consumed));
    EXPECT_EQ(consumed, 4u + 1 + (2 + 24 + 4 + 1 + 1 + 2));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(models[0].id, 7);
    const Mesh& m = models[0].meshes[0];
    EXPECT_EQ(m.id, 300);
    EXPECT_EQ(m.texture, &texture);
    EXPECT_TRUE(m.textureOn);
    EXPECT_EQ(m.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(m.blendDst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(m.depthPass && m.cullEnabled && m.cullFront);
    EXPECT_EQ(m.vertexCount, 6);  // A = 2, B = 1
    expectPlaced(m.transform);
    EXPECT_EQ(m.colour[3], 255);
    EXPECT_EQ(m.repeatU, 1);
}

TEST_F(ModelLoader, OptionalBytesComeInBitOrder) {
    ModelSection s;
    s.u8(1).u8(0).u16(2);
    s.shape(MESH_CUBE, 1, SHAPE_REPEAT_U | SHAPE_COLOUR_G).u8(4).u8(9);
    s.shape(MESH_CUBE, 2, SHAPE_OFFSET_U | SHAPE_OFFSET_V | SHAPE_COLOUR_A | SHAPE_FLIP_V).u8(51).u8(102).u8(17);
    size_t consumed = 0;
    ASSERT_TRUE(load(s.bytes, consumed));
    EXPECT_EQ(consumed, s.bytes.size());
    const Mesh& a = models[0].meshes[0];
    EXPECT_EQ(a.repeatU, 4);
    EXPECT_EQ(a.colour[1], 9);
    EXPECT_EQ(a.colour[0], 255);
    const Mesh& b = models[0].meshes[1];
    EXPECT_FLOAT_EQ(b.offsetU, 0.2f);
    EXPECT_FLOAT_EQ(b.offsetV, 0.4f);
    EXPECT_EQ(b.colour[3], 17);
    // The mapping is applied: corner a of face 0 is vertex 0 with base (0, 0): V = -(0 + 0.4).
    EXPECT_FLOAT_EQ(b.faces[0].uv[0][1], -0.4f);
}

TEST_F(ModelLoader, EveryRecordKindInOneModel) {
    ModelSection s;
    s.u8(2);
    s.u8(1).u16(11);
    s.shape(MESH_SPHERE, 10, 0).u8(4).u8(6);                           // 0
    s.shape(MESH_CYLINDER, 11, 0).u8(5).u8(2).u8(1);                   // 1
    s.shape(MESH_ARC, 12, 0).u8(5).u16(360);                           // 2
    s.shape(MESH_LINE, 13, 0).u8(3);                                   // 3
    s.shape(MESH_LOFT, 14, 0).u16(12).u16(13);                         // 4
    s.shape(8, 15, 0);                                                 // 5: kind 8, empty
    s.u8(MESH_GROUP).u16(16).matrix(kPlacedRows).u8(3).u16(10).u16(99).u16(17);  // 6: 99 and 17 not earlier
    s.u8(MESH_EXPLICIT).u16(3);                                        // 7: explicit triangle
    s.real(0).real(0).real(0).raw({0, 127, 0, 0, 0});
    s.real(1).real(0).real(0).raw({0, 127, 0, 127, 0});
    s.real(0).real(0).real(1).raw({0, 127, 0, 0, 127});
    s.u16(1).u16(0).u16(1).u16(2);
    s.shapeBody(17, SHAPE_REPEAT_U).u8(5);
    s.u8(MOD_SUBDIVIDE_LINEAR).u16(11).u8(1);                         // 8
    s.u8(MOD_RELAX).u16(10).u8(2);                                     // 9
    s.u8(MOD_TEXTURE_DEFORM).u32(2u << kTextureSubIdShift).u16(17).u8(DEFORM_TRANSLATE).u8(DEFORM_CHANNEL_R);
    s.u8(3).u8(DEFORM_SELECT_ALL).u8(0).u8(0xFF).real(0).real(1).real(0);  // 10
    s.u8(2).u16(1).shape(MESH_CONE, 1, 0).u8(6).u8(1);
    size_t consumed = 0;
    ASSERT_TRUE(load(s.bytes, consumed));
    EXPECT_EQ(consumed, s.bytes.size());
    ASSERT_EQ(count, 2);
    Model& m = models[0];
    EXPECT_EQ(m.meshes[0].faceCount, 6 * 2 + 6 * 2 * 1);  // R = 4, S = 6
    EXPECT_EQ(m.meshes[1].faceCount, 30 * 4);              // cylinder 5 x 2 capped, subdivided once
    EXPECT_EQ(m.meshes[4].loftPath, &m.meshes[2]);
    EXPECT_EQ(m.meshes[4].loftSection, &m.meshes[3]);
    EXPECT_EQ(m.meshes[4].vertexCount, 4 * 3);
    EXPECT_EQ(m.meshes[5].vertexCount, 0);
    EXPECT_EQ(m.meshes[6].param1, 3);
    expectPlaced(m.meshes[6].transform);
    EXPECT_EQ(m.meshes[6].members[0], &m.meshes[0]);
    EXPECT_EQ(m.meshes[6].members[1], nullptr);
    EXPECT_EQ(m.meshes[6].members[2], nullptr);
    EXPECT_EQ(m.meshes[6].memberIds[1], 99);
    const Mesh& e = m.meshes[7];
    ASSERT_EQ(e.vertexCount, 3);
    ASSERT_EQ(e.faceCount, 1);
    EXPECT_EQ(e.faces[0].shading, 2);
    // Stored coordinates become the faces' base; the shape step leaves them unmapped, but the
    // deform below restores the mapping afterwards with the mesh's own repeat of 5.
    EXPECT_FLOAT_EQ(e.vertices[1].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(e.faces[0].baseUV[1][0], 1.0f);
    EXPECT_FLOAT_EQ(e.faces[0].baseUV[2][1], 1.0f);
    EXPECT_FLOAT_EQ(e.faces[0].uv[1][0], 5.0f);
    EXPECT_FLOAT_EQ(e.faces[0].uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(e.faces[0].normal.y, 1.0f);  // raw cross product (0, 0, 1) x (1, 0, 0)
    // The explicit mesh was lifted by the red texture (id 3, sub-id 2); the sphere's south pole
    // was relaxed towards its ring.
    EXPECT_NEAR(e.vertices[2].position.y, 1.0f, 1e-5f);
    EXPECT_GT(m.meshes[0].vertices[0].position.y, -0.5f);
    EXPECT_EQ(m.meshes[10].targetId, 17);
    EXPECT_EQ(m.meshes[10].texture, &texture);
    EXPECT_EQ(m.meshes[10].param3, -1);
    EXPECT_EQ(models[1].meshes[0].faceCount, 12);
}

TEST_F(ModelLoader, ModifiersWithoutTargetsAndDeformsOfOtherTypesChangeNothing) {
    ModelSection s;
    s.u8(1).u8(0).u16(4);
    s.shape(MESH_GRID, 1, 0).u8(1).u8(1);
    s.u8(MOD_SUBDIVIDE_SMOOTH).u16(42).u8(2);
    s.u8(MOD_TEXTURE_DEFORM).u32(2u << kTextureSubIdShift).u16(42).u8(DEFORM_TRANSLATE).u8(0).u8(3).u8(0).u8(0).u8(0);
    s.real(0).real(1).real(0);
    s.u8(MOD_TEXTURE_DEFORM).u32(2u << kTextureSubIdShift).u16(1).u8(3).u8(0).u8(3).u8(0).u8(0).u8(0);
    s.u8(0xEE);
    size_t consumed = 0;
    ASSERT_TRUE(load(s.bytes, consumed));
    EXPECT_EQ(consumed, s.bytes.size() - 1);
    const Mesh& grid = models[0].meshes[0];
    EXPECT_EQ(grid.faceCount, 2);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(grid.vertices[v].position.y, 0.0f);
}

std::vector<float> reported;

TEST_F(ModelLoader, ProgressOncePerModelFromPointEight) {
    reported.clear();
    settings.progress = [](float p) { reported.push_back(p); };
    ModelSection s;
    s.u8(4);
    for (int i = 0; i < 4; ++i) s.u8(i).u16(1).shape(MESH_CUBE, 0, 0);
    size_t consumed = 0;
    bool ok = load(s.bytes, consumed);
    ASSERT_TRUE(ok);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[0], 0.8f);
    EXPECT_FLOAT_EQ(reported[1], 0.825f);
    EXPECT_FLOAT_EQ(reported[3], 0.875f);
    EXPECT_EQ(findModel(models, 2, count), &models[2]);
    EXPECT_EQ(findModel(models, 9, count), nullptr);
}

TEST_F(ModelLoader, MarlinLayout) {
    ScopedVariant marlin(Variant::Marlin);
    std::vector<SelectionRule> rules = {{RULE_GROW, SEL_ADD, 0, 0, 0}};
    PolygonSelection selection{1, rules.data()};
    ModelSection s;
    s.u8(1).u8(0).u16(5);
    s.shape(MESH_LOFT, 1, 0);                      // no parameters in marlin
    s.shape(MESH_EXPLICIT, 2, 0);                  // a plain shape record: empty
    s.shape(MOD_RELAX, 3, 0);                      // likewise
    s.shape(MESH_GRID, 4, 0).u8(1).u8(1);
    // Mode 2 evaluates touching vertices of selection 0; the index byte (7) is carried but unused
    // and the last rule byte is unsigned.
    s.u8(MOD_TEXTURE_DEFORM).u32(2u << kTextureSubIdShift).u16(4).u8(DEFORM_TRANSLATE).u8(0).u8(3);
    s.u8(DEFORM_SELECT_INTERIOR).u8(7).u8(200).real(0).real(1).real(0);
    size_t consumed = 0;
    ASSERT_TRUE(load(s.bytes, consumed, &selection, 1));
    EXPECT_EQ(consumed, s.bytes.size());
    const Model& m = models[0];
    EXPECT_EQ(m.meshes[0].vertexCount, 0);
    EXPECT_EQ(m.meshes[1].vertexCount, 0);
    EXPECT_EQ(m.meshes[2].id, 3);
    EXPECT_EQ(m.meshes[4].param3, 200);
    int moved = 0;
    for (int v = 0; v < 4; ++v) moved += m.meshes[3].vertices[v].position.y > 0.5f;
    EXPECT_EQ(moved, 3);  // face 0 (0, 2, 3)
}

TEST_F(ModelLoader, RefusesFilesThatWouldIndexOutOfBounds) {
    struct Case {
        const char* name;
        ModelSection section;
    };
    std::vector<Case> cases;
    {
        ModelSection s;
        s.u8(1).u8(0).u16(1).shape(MESH_CUBE, 0, 9u << kBlendSourceShift);
        cases.push_back({"blend source 9", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(1).u8(MESH_EXPLICIT).u16(1).real(0).real(0).real(0).raw({0, 0, 0, 0, 0});
        s.u16(1).u16(0).u16(0).u16(1).shapeBody(0, 0);  // vertex 1 of 1
        cases.push_back({"explicit face index", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(1).u8(MESH_EXPLICIT).u16(0xFFFF);
        cases.push_back({"negative vertex count", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(2).shape(MESH_GRID, 1, 0).u8(1).u8(1);
        s.u8(MOD_TEXTURE_DEFORM).u32(0).u16(1).u8(DEFORM_TRANSLATE).u8(0).u8(3).u8(1).u8(4).u8(0);
        s.real(0).real(1).real(0);
        cases.push_back({"selection index past the selections", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(2).shape(MESH_GRID, 1, 0).u8(1).u8(1);
        s.u8(MOD_TEXTURE_DEFORM).u32(0).u16(1).u8(DEFORM_TRANSLATE).u8(5).u8(3).u8(0).u8(0).u8(0);
        s.real(0).real(1).real(0);
        cases.push_back({"channel 5", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(3).shape(MESH_SPHERE, 1, 0).u8(4).u8(4);
        cases.push_back({"ends inside a model", s});
    }
    {
        ModelSection s;
        s.u8(1).u8(0).u16(60000);
        cases.push_back({"record count past the end", s});
    }
    for (Case& c : cases) {
        size_t consumed = 0;
        EXPECT_FALSE(load(c.section.bytes, consumed)) << c.name;
    }
}

TEST_F(ModelLoader, RefusesARunawaySubdivision) {
    ModelSection s;
    s.u8(1).u8(0).u16(2).shape(MESH_CUBE, 1, 0).u8(MOD_SUBDIVIDE_LINEAR).u16(1).u8(255);
    StreamCursor c(s.bytes.data(), s.bytes.size());
    count = loadModels(c, models, textures, nullptr, 0, MeshBuildSettings{});
    EXPECT_TRUE(c.failed());
    EXPECT_LE(models[0].meshes[0].faceCount, kMaxSubdividedFaces);
}

}  // namespace
