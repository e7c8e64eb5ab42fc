// Mesh modifiers: butterfly weights, subdivision, relaxing, texel sampling and texture deforms,
// against hand-worked values.
#include <cmath>

#include "format/variant.h"
#include "meshgen/selection.h"
#include "meshgen_fixture.h"
#include "texgen/texture.h"

namespace {

using Modifiers = MeshTest;

void expectVec(Vec3 v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// A texture whose every texel is `pixel`, or (with columns) whose texel holds its column number.
struct TestTexture {
    std::vector<uint32_t> pixels;
    TextureHandle handle;
    TestTexture(int size, uint32_t pixel, bool columns = false) : pixels(static_cast<size_t>(size * size), pixel) {
        if (columns)
            for (int i = 0; i < size * size; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint32_t>(i % size);
        handle.pixels = pixels.data();
        handle.size = size;
    }
};

TEST_F(Modifiers, ButterflyWeightRows) {
    const auto& w = butterflyWeights.weights;
    EXPECT_EQ(w[2][0], 0.0f);
    EXPECT_FLOAT_EQ(w[3][0], 0.41666666f);
    EXPECT_FLOAT_EQ(w[3][2], -0.083333336f);
    const float row4[4] = {0.375f, 0, -0.125f, 0};
    const float row6[6] = {0.5f, 0.0625f, -0.0625f, 0, -0.0625f, 0.0625f};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(w[4][j], row4[j]);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(w[6][j], row6[j]);
    // Row 5, entry 1: (0.25 + cos(6.283 / 5) + 0.5 cos(12.566 / 5)) / 5.
    EXPECT_FLOAT_EQ(w[5][1], static_cast<float>((0.25 + std::cos(1.2566) + 0.5 * std::cos(2.5132)) / 5));
    EXPECT_FLOAT_EQ(w[256][0], static_cast<float>(1.75 / 256));
}

// Rows 5 to 256 (row 6 apart) to the last bit: the turns are the single-precision values of 6.283
// and 12.566, written here as the doubles they are, and the rest is double until the store. With
// the double constants 6.283 and 12.566 about one weight in nine differs in its last bit.
TEST_F(Modifiers, ButterflyWeightsUseTheSinglePrecisionTurns) {
    const double turn = 6.28299999237060546875, doubleTurn = 12.5659999847412109375;
    for (int K = 5; K <= 256; ++K) {
        if (K == 6) continue;
        for (int j = 0; j < K; ++j) {
            const float expected = static_cast<float>((0.25 + std::cos(turn * j / K) + 0.5 * std::cos(doubleTurn * j / K)) / K);
            ASSERT_EQ(butterflyWeights.weights[K][j], expected) << K << " " << j;
        }
    }
}

TEST_F(Modifiers, LinearSubdivisionOfATriangle) {
    OwnedMesh m;
    addVertex(*m, 0, 0, 0, 0, 0);
    addVertex(*m, 2, 0, 0, 1, 0);
    addVertex(*m, 0, 0, 2, 0, 1);
    addFaceShaded(*m, 0, 1, 2, 1);
    m->repeatU = m->repeatV = 1;
    subdivide(*m, true);
    EXPECT_EQ(m->vertexCount, 6);
    EXPECT_EQ(m->faceCount, 4);
    EXPECT_EQ(m->edgeCount, 9);
    // Edges (0, 1), (0, 2), (1, 2) get new vertices from the last edge to the first: 3 on (1, 2),
    // 4 on (0, 2), 5 on (0, 1).
    expectVec(m->vertices[3].position, 1, 0, 1);
    expectVec(m->vertices[4].position, 0, 0, 1);
    expectVec(m->vertices[5].position, 1, 0, 0);
    // The centre keeps index 0 as (mab, mbc, mac); the corners follow as (a, mab, mac),
    // (b, mbc, mab), (c, mac, mbc).
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{5, 3, 4}));
    EXPECT_EQ(faceCorners(*m, 1), (std::vector<int32_t>{0, 5, 4}));
    EXPECT_EQ(faceCorners(*m, 2), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(faceCorners(*m, 3), (std::vector<int32_t>{2, 4, 3}));
    for (int f = 0; f < 4; ++f) EXPECT_EQ(m->faces[f].shading, 1);
    // Corner coordinates are the means of the parent's.
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][0], 0.5f);  // tab
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][0], 0.5f);  // tbc
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][1], 0.5f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[2][1], 0.5f);  // tca
    // Every face's edges exist and every edge is in both its vertices' lists.
    for (int e = 0; e < m->edgeCount; ++e) {
        EXPECT_GE(vertexEdgeSlot(*m, m->edges[e].lo, e), 0);
        EXPECT_GE(vertexEdgeSlot(*m, m->edges[e].hi, e), 0);
    }
    EXPECT_EQ(m->edges[m->faces[0].sideEdges[0]].face0, 2);  // (mab, mbc) was made by corner face b
}

TEST_F(Modifiers, SubdividedCubeCountsAndShading) {
    for (bool linear : {true, false}) {
        OwnedMesh m;
        makeShape(*m, MESH_CUBE);
        subdivide(*m, linear);
        EXPECT_EQ(m->vertexCount, 50);
        EXPECT_EQ(m->faceCount, 96);
        EXPECT_EQ(m->edgeCount, 144);
        for (int f = 0; f < m->faceCount; ++f) ASSERT_EQ(m->faces[f].shading, linear ? 0 : 2);
    }
}

TEST_F(Modifiers, ButterflyPointOfTwoRegularEndsIsTheEightPointStencil) {
    // In a 4 x 4 grid the interior vertices have valence 6. The edge from (2, 2) to (2, 3)
    // (vertices 12 and 13) has its opposite vertices at (3, 3) and (1, 2) and its wings at (3, 2),
    // (3, 4), (1, 1) and (1, 3). Lifting one vertex by 0.1 lifts the new point by 0.1 times its
    // weight: 1/8 for an opposite vertex, -1/16 for a wing, 1/2 for an end, 0 for anything else.
    struct Case {
        int lifted;
        float weight;
    };
    const Case cases[] = {{18, 0.125f}, {7, 0.125f}, {17, -0.0625f}, {19, -0.0625f}, {6, -0.0625f},
                          {8, -0.0625f}, {12, 0.5f}, {13, 0.5f}, {11, 0.0f}, {24, 0.0f}};
    for (const Case& c : cases) {
        OwnedMesh m;
        makeShape(*m, MESH_GRID, 4, 4);
        m->vertices[c.lifted].position.y = 0.1f;
        computeNormals(*m);
        const int32_t before = m->vertexCount;
        subdivide(*m, false);
        bool found = false;
        for (int32_t v = before; v < m->vertexCount; ++v) {
            Vec3 p = m->vertices[v].position;
            if (std::fabs(p.x) < 1e-6f && std::fabs(p.z - 0.125f) < 1e-6f) {
                EXPECT_NEAR(p.y, 0.1f * c.weight, 1e-6f) << "lifted " << c.lifted;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.lifted;
    }
}

TEST_F(Modifiers, ExtraordinaryEndsUseTheirValenceRow) {
    // Both ends of every edge of a single triangle have valence 2: zero weights, centre 3/4 each,
    // halved: the new point is 3/8 of the sum of the ends.
    OwnedMesh m;
    addVertex(*m, 0, 0, 0, 0, 0);
    addVertex(*m, 2, 0, 0, 0, 0);
    addVertex(*m, 0, 0, 2, 0, 0);
    addFace(*m, 0, 1, 2);
    computeNormals(*m);
    subdivide(*m, false);
    expectVec(m->vertices[3].position, 0.75f, 0, 0.75f);
    expectVec(m->vertices[5].position, 0.75f, 0, 0);
}

TEST_F(Modifiers, RelaxOfAUnitGrid) {
    OwnedMesh m;
    makeShape(*m, MESH_GRID, 1, 1);
    relax(*m);
    expectVec(m->vertices[0].position, -0.1f, 0, -0.1f);
    expectVec(m->vertices[1].position, -0.25f, 0, 0.25f);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(m->vertices[v].position.y, 0.0f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][0], 1.0f);  // coordinates unchanged
}

TEST_F(Modifiers, SampleTexelWrapsBothWays) {
    TestTexture t(256, 0, true);
    EXPECT_EQ(sampleTexel(t.handle, -0.25f, 0), 192u);
    EXPECT_EQ(sampleTexel(t.handle, 0.5f, 0), 128u);
    EXPECT_EQ(sampleTexel(t.handle, 1.25f, -3.5f), 64u);
    EXPECT_EQ(sampleTexel(t.handle, -1.0f, 0), 0u);
    EXPECT_EQ(sampleTexel(t.handle, 1e30f, NAN), 0u);  // beyond the integer range: texel 0
    // Row from v: texel x + n y.
    TestTexture rows(4, 0);
    rows.pixels[2 + 4 * 3] = 77;
    EXPECT_EQ(sampleTexel(rows.handle, 0.5f, -0.25f), 77u);
}

struct DeformModel {
    Mesh meshes[2] = {};
    Model model{1, meshes, 2, {0, 0}};
    Mesh& target = meshes[0];
    Mesh& record = meshes[1];
    DeformModel(int gridSteps, const TextureHandle& texture, int type, float a, float b, float c) {
        target.id = 5;
        makeShape(target, MESH_GRID, gridSteps, gridSteps);
        record.kind = MOD_TEXTURE_DEFORM;
        record.id = 0;
        record.targetId = 5;
        record.texture = const_cast<TextureHandle*>(&texture);
        record.repeatU = record.repeatV = 1;
        record.deformType = static_cast<int8_t>(type);
        record.deformChannel = DEFORM_CHANNEL_R;
        if (type == DEFORM_TRANSLATE) mat4Translation(a, b, c, record.transform);
        if (type == DEFORM_SCALE) mat4Scaling(a, b, c, record.transform);
    }
    ~DeformModel() { releaseMeshArrays(target); }
};

TEST_F(Modifiers, TranslateDeformByRedChannel) {
    TestTexture red(4, 0xFF0000FF), black(4, 0xFF000000);
    DeformModel full(1, red.handle, DEFORM_TRANSLATE, 0, 1, 0);
    applyTextureDeform(full.record, full.model, nullptr, 0);
    for (int v = 0; v < 4; ++v) EXPECT_NEAR(full.target.vertices[v].position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(full.target.vertices[0].sampledColour[0], 1.0f, 1e-6f);
    EXPECT_NEAR(full.target.vertices[0].sampledColour[3], 1.0f, 1e-6f);
    EXPECT_EQ(full.target.vertices[0].sampledColour[1], 0.0f);

    DeformModel none(1, black.handle, DEFORM_TRANSLATE, 0, 1, 0);
    applyTextureDeform(none.record, none.model, nullptr, 0);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(none.target.vertices[v].position.y, 0.0f);

    // Mean of R, G, B of a red texel: a third of the way.
    DeformModel mean(1, red.handle, DEFORM_TRANSLATE, 0, 3, 0);
    mean.record.deformChannel = DEFORM_CHANNEL_MEAN;
    applyTextureDeform(mean.record, mean.model, nullptr, 0);
    EXPECT_NEAR(mean.target.vertices[0].position.y, 1.0f, 1e-6f);
}

TEST_F(Modifiers, ScaleDeformUsesTheSampleUnderEachVertex) {
    // Column 2 of the texture is red, the rest black. Grid vertex i * 3 + k has u = i / 2, so only
    // the middle column of vertices (u = 0.5, texel column 2) gets weight 1 and is scaled; u = 1
    // wraps to column 0.
    TestTexture t(4, 0xFF000000);
    for (int y = 0; y < 4; ++y) t.pixels[static_cast<size_t>(2 + 4 * y)] = 0xFF0000FF;
    DeformModel d(2, t.handle, DEFORM_SCALE, 1, 1, 3);
    applyTextureDeform(d.record, d.model, nullptr, 0);
    for (int v = 0; v < 9; ++v) {
        float z = static_cast<float>(v % 3) * 0.5f - 0.5f;
        EXPECT_NEAR(d.target.vertices[v].position.z, v / 3 == 1 ? 3 * z : z, 1e-6f) << v;
    }
    EXPECT_NEAR(d.target.vertices[4].sampledColour[0], 1.0f, 1e-6f);
    EXPECT_EQ(d.target.vertices[0].sampledColour[0], 0.0f);
}

TEST_F(Modifiers, InteriorModeKeepsTheBorderOfTheSelection) {
    TestTexture red(4, 0xFF0000FF);
    std::vector<SelectionRule> rules = {{RULE_GROW, SEL_ADD, 0, 0, 0}, {RULE_GROW, SEL_ADD, 1, 0, 0}};
    PolygonSelection selection{2, rules.data()};
    for (int mode : {DEFORM_SELECT_TOUCHING, DEFORM_SELECT_INTERIOR}) {
        DeformModel d(2, red.handle, DEFORM_TRANSLATE, 0, 1, 0);
        d.record.param1 = mode;
        d.record.param2 = 0;
        d.record.param3 = -1;
        applyTextureDeform(d.record, d.model, &selection, 1);
        std::vector<int32_t> moved;
        for (int v = 0; v < 9; ++v)
            if (d.target.vertices[v].position.y > 0.5f) moved.push_back(v);
        EXPECT_EQ(moved, (mode == DEFORM_SELECT_INTERIOR ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 1, 3, 4}));
    }
    // marlin reads the mode the other way round and always uses selection 0.
    ScopedVariant marlin(Variant::Marlin);
    TestTexture redMarlin(4, 0xFF0000FF);
    DeformModel d(2, redMarlin.handle, DEFORM_TRANSLATE, 0, 1, 0);
    d.record.param1 = DEFORM_SELECT_INTERIOR;
    d.record.param2 = 0;
    d.record.param3 = 255;
    applyTextureDeform(d.record, d.model, &selection, 1);
    int moved = 0;
    for (int v = 0; v < 9; ++v) moved += d.target.vertices[v].position.y > 0.5f;
    EXPECT_EQ(moved, 4);
}

TEST_F(Modifiers, RotationDeformScalesTheAngleByTheWeight) {
    OwnedMesh m;
    addVertex(*m, 0, 1, 0, 0, 0);
    m->vertices[0].selected = 1;
    m->vertices[0].sampledColour[0] = 0.5f;
    Mat4 r;
    mat4AxisAngle(Vec3{1, 0, 0}, 0.5391f, r);
    deformVertices(DEFORM_ROTATE, DEFORM_CHANNEL_R, r, *m);
    expectVec(m->vertices[0].deformPosition, 0, std::cos(0.26955f), std::sin(0.26955f), 1e-5f);
}

TEST_F(Modifiers, DeformsWithoutTargetTextureOrFacesLeaveVerticesInPlace) {
    TestTexture red(4, 0xFF0000FF);
    DeformModel noTarget(1, red.handle, DEFORM_TRANSLATE, 0, 1, 0);
    noTarget.record.targetId = 99;
    applyTextureDeform(noTarget.record, noTarget.model, nullptr, 0);
    EXPECT_EQ(noTarget.target.vertices[0].position.y, 0.0f);

    DeformModel noTexture(1, red.handle, DEFORM_TRANSLATE, 0, 1, 0);
    noTexture.record.texture = nullptr;
    applyTextureDeform(noTexture.record, noTexture.model, nullptr, 0);
    EXPECT_EQ(noTexture.target.vertices[0].position.y, 0.0f);

    TextureHandle notKept = red.handle;
    notKept.pixels = nullptr;
    DeformModel notKeptDeform(1, notKept, DEFORM_TRANSLATE, 0, 1, 0);
    applyTextureDeform(notKeptDeform.record, notKeptDeform.model, nullptr, 0);
    EXPECT_EQ(notKeptDeform.target.vertices[0].position.y, 0.0f);

    DeformModel lone(1, red.handle, DEFORM_TRANSLATE, 0, 1, 0);
    addVertex(lone.target, 3, 3, 3, 0, 0);  // used by no face
    applyTextureDeform(lone.record, lone.model, nullptr, 0);
    expectVec(lone.target.vertices[4].position, 3, 3, 3);
    EXPECT_NEAR(lone.target.vertices[0].position.y, 1.0f, 1e-6f);

    DeformModel unknownType(1, red.handle, 3, 0, 0, 0);
    unknownType.record.transform = Mat4{};
    applyTextureDeform(unknownType.record, unknownType.model, nullptr, 0);
    expectVec(unknownType.target.vertices[1].position, -0.5f, 0, 0.5f);
}

}  // namespace
