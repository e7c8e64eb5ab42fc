// Mesh records, edge bookkeeping, mapping, normals and every shape kind, against hand-worked values.
#include <cmath>

#include "format/variant.h"
#include "meshgen_fixture.h"

namespace {

using MeshCore = MeshTest;
using Shapes = MeshTest;

void expectVec(Vec3 v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST_F(MeshCore, FacesShareEdgesAndTheThirdFaceReplacesFace1) {
    OwnedMesh m;
    for (int i = 0; i < 4; ++i) addVertex(*m, static_cast<float>(i), static_cast<float>(i * i), 0, 0, 0);
    addFace(*m, 0, 1, 2);
    addFace(*m, 2, 1, 3);
    ASSERT_EQ(m->edgeCount, 5);
    const MeshEdge& shared = m->edges[m->faces[0].sideEdges[2]];  // (b, c) = (1, 2)
    EXPECT_EQ(shared.lo, 1);
    EXPECT_EQ(shared.hi, 2);
    EXPECT_EQ(shared.face0, 0);
    EXPECT_EQ(shared.face1, 1);
    EXPECT_EQ(m->faces[1].sideEdges[0], m->faces[0].sideEdges[2]);  // (a, b) = (2, 1) is the same edge
    addFace(*m, 1, 2, 3);
    EXPECT_EQ(m->edges[m->faces[0].sideEdges[2]].face1, 2);
    EXPECT_EQ(m->edges[m->faces[0].sideEdges[2]].face0, 0);

    // Found whatever the order of its ends; the edge lists hold a's edge before b's.
    EXPECT_EQ(findOrAddEdge(*m, 2, 1, 7), m->faces[0].sideEdges[2]);
    EXPECT_EQ(m->edges[m->faces[0].sideEdges[2]].face1, 7);
    EXPECT_EQ(m->vertices[0].edgeListCount, 2);
    EXPECT_EQ(m->vertices[0].edgeIds[0], m->faces[0].sideEdges[0]);
    EXPECT_EQ(m->vertices[0].edgeIds[1], m->faces[0].sideEdges[1]);
    EXPECT_EQ(edgeOtherEnd(*m, 2, m->faces[0].sideEdges[2]), 1);
    EXPECT_EQ(vertexEdgeSlot(*m, 3, m->faces[0].sideEdges[0]), -1);

    int32_t e = findOrAddEdge(*m, 3, 0, 9);
    EXPECT_EQ(e, m->edgeCount - 1);
    EXPECT_EQ(m->edges[e].lo, 0);
    EXPECT_EQ(m->edges[e].hi, 3);
    EXPECT_EQ(m->edges[e].face1, -1);
    EXPECT_EQ(findOrAddEdge(*m, 0, 3, 10), e);
}

TEST_F(MeshCore, AddFaceKeepsTheRawCrossProductAndArraysGrowByTwicePlusTwenty) {
    OwnedMesh m;
    addVertex(*m, 0, 0, 0, 0.25f, 0.75f);
    addVertex(*m, 2, 0, 0, 0, 0);
    addVertex(*m, 0, 0, 3, 0, 0);
    addFace(*m, 0, 1, 2);
    // (P(c) - P(a)) x (P(b) - P(a)) = (0, 0, 3) x (2, 0, 0) = (0, 6, 0), not normalized.
    expectVec(m->faces[0].normal, 0, 6, 0);
    EXPECT_EQ(m->faces[0].baseUV[0][0], 0.25f);
    EXPECT_EQ(m->faces[0].uv[0][1], 0.75f);
    EXPECT_EQ(m->faces[0].shading, 0);
    EXPECT_EQ(m->vertexCapacity, 20);
    for (int i = 0; i < 18; ++i) addVertex(*m, 0, 0, 0, 0, 0);
    EXPECT_EQ(m->vertexCapacity, 60);
    // A vertex's edge list starts with room for six and doubles.
    for (int i = 1; i <= 7; ++i) findOrAddEdge(*m, 0, 2 + i, 0);
    EXPECT_EQ(m->vertices[0].edgeListCount, 9);
    EXPECT_EQ(m->vertices[0].edgeListCapacity, 12);
}

TEST_F(MeshCore, TextureMappingRepeatsOffsetsFlipsAndSwaps) {
    OwnedMesh m;
    addVertex(*m, 0, 0, 0, 0.25f, 0.5f);
    addVertex(*m, 1, 0, 0, 0, 0);
    addVertex(*m, 0, 0, 1, 0, 0);
    addFace(*m, 0, 1, 2);
    m->repeatU = 2;
    m->repeatV = 1;
    m->offsetU = 0.5f;
    m->flipU = true;
    applyTextureMapping(*m);
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][0], -1.0f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][1], 0.5f);
    m->swapUV = true;
    applyTextureMapping(*m);
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][1], -1.0f);
}

TEST_F(MeshCore, FlippedNormalsNegateRenderAndVertexNormalsOnly) {
    OwnedMesh m;
    makeShape(*m, MESH_GRID, 1, 1);
    addVertex(*m, 5, 5, 5, 0, 0);  // used by no face
    m->flipNormals = true;
    computeNormals(*m);
    // Grid face (0, 2, 3): (P3 - P0) x (P2 - P0) = (1, 0, 1) x (1, 0, 0) = (0, 1, 0).
    expectVec(m->faces[0].normal, 0, 1, 0);
    expectVec(m->faces[0].renderNormal, 0, -1, 0);
    expectVec(m->vertices[0].normal, 0, -1, 0);
    expectVec(m->vertices[4].normal, 0, 0, 0);  // isolated: zero, not NaN
}

TEST_F(MeshCore, FindMeshReturnsTheFirstMatchAndNullOtherwise) {
    Mesh meshes[3] = {};
    meshes[0].id = 4;
    meshes[1].id = 9;
    meshes[2].id = 9;
    Model model{1, meshes, 3, {0, 0}};
    EXPECT_EQ(findMesh(model, 9), &meshes[1]);
    EXPECT_EQ(findMesh(model, 5), nullptr);
}

struct ShapeCase {
    const char* name;
    int kind, p1, p2, p3;
    int vertices, faces;
};

TEST_F(Shapes, VertexAndFaceCounts) {
    const ShapeCase cases[] = {
        {"cube", MESH_CUBE, 0, 0, 0, 14, 24},
        {"sphere 3x4", MESH_SPHERE, 3, 4, 0, 6, 8},
        {"sphere 12x12", MESH_SPHERE, 12, 12, 0, 122, 240},
        {"cylinder 10x1 capped", MESH_CYLINDER, 10, 1, 1, 22, 40},
        {"cylinder 6x3 open", MESH_CYLINDER, 6, 3, 0, 26, 36},
        {"cone 8 open", MESH_CONE, 8, 0, 0, 10, 8},
        {"cone 8 capped", MESH_CONE, 8, 1, 0, 10, 16},
        {"grid 1x1", MESH_GRID, 1, 1, 0, 4, 2},
        {"grid 3x2", MESH_GRID, 3, 2, 0, 12, 12},
        {"arc 5 x 360", MESH_ARC, 5, 360, 0, 7, 0},
        {"line 4", MESH_LINE, 4, 0, 0, 6, 0},
        {"ring 6", MESH_RING, 6, 100, 0, 12, 12},
        // Every byte parameter at 255, and the flags at 255 (any value but 0 is on): sphere
        // 2 + (R - 2) S vertices and 2 S (R - 2) faces; cylinder 2 + S (H + 1) vertices, 2 S H
        // sides and 2 S caps; cone S + 2 vertices, S or 2 S faces; grid (A + 1)(B + 1) vertices
        // and 2 A B faces; arc and line S + 2 points; ring 2 S of each.
        {"sphere 255x1", MESH_SPHERE, 255, 1, 0, 255, 506},
        {"sphere 3x255", MESH_SPHERE, 3, 255, 0, 257, 510},
        {"cylinder 255x1 caps 255", MESH_CYLINDER, 255, 1, 255, 512, 1020},
        {"cylinder 1x255 caps 2", MESH_CYLINDER, 1, 255, 2, 258, 512},
        {"cone 255 cap 255", MESH_CONE, 255, 255, 0, 257, 510},
        {"cone 3 cap 2", MESH_CONE, 3, 2, 0, 5, 6},
        {"grid 255x1", MESH_GRID, 255, 1, 0, 512, 510},
        {"grid 1x255", MESH_GRID, 1, 255, 0, 512, 510},
        {"arc 255 x 65535", MESH_ARC, 255, 65535, 0, 257, 0},
        {"line 255", MESH_LINE, 255, 0, 0, 257, 0},
        {"ring 255 inner 255", MESH_RING, 255, 255, 0, 510, 510},
        {"kind 8", 8, 3, 3, 3, 0, 0},
        {"kind 9", 9, 3, 3, 3, 0, 0},
        {"kind 50", 50, 3, 3, 3, 0, 0},
        // Below the minimums: empty instead of a division by zero or a missing vertex.
        {"sphere R 2", MESH_SPHERE, 2, 4, 0, 0, 0},
        {"sphere S 0", MESH_SPHERE, 5, 0, 0, 0, 0},
        {"cylinder H 0", MESH_CYLINDER, 4, 0, 1, 0, 0},
        {"cone S 0", MESH_CONE, 0, 1, 0, 0, 0},
        {"grid A 0", MESH_GRID, 0, 3, 0, 0, 0},
        {"arc S 1", MESH_ARC, 1, 90, 0, 0, 0},
        {"line S 1", MESH_LINE, 1, 0, 0, 0, 0},
        {"ring S 0", MESH_RING, 0, 10, 0, 0, 0},
        {"sphere R 0", MESH_SPHERE, 0, 4, 0, 0, 0},
        {"cylinder S 0", MESH_CYLINDER, 0, 2, 1, 0, 0},
        {"grid B 0", MESH_GRID, 3, 0, 0, 0, 0},
        {"arc S 0", MESH_ARC, 0, 90, 0, 0, 0},
        {"line S 0", MESH_LINE, 0, 0, 0, 0, 0},
    };
    for (const ShapeCase& c : cases) {
        OwnedMesh m;
        makeShape(*m, c.kind, c.p1, c.p2, c.p3);
        EXPECT_EQ(m->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(m->faceCount, c.faces) << c.name;
    }
}

TEST_F(Shapes, CubeSidesAreFourTrianglesAroundTheCentre) {
    OwnedMesh m;
    makeShape(*m, MESH_CUBE);
    EXPECT_EQ(m->edgeCount, 36);
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(faceCorners(*m, 7), (std::vector<int32_t>{2, 1, 7}));  // side x = 0.5, triangle (p3, p0, C)
    EXPECT_EQ(faceCorners(*m, 23), (std::vector<int32_t>{8, 3, 13}));
    EXPECT_EQ(m->faces[5].uv[1][0], 1.0f);  // (p1, p2, C) of side x = 0.5: corner b at (1, 1)
    EXPECT_EQ(m->faces[5].uv[1][1], 1.0f);
    // Every side's outward normal: the first face of side z = -0.5 points to -z.
    expectVec(m->faces[0].normal, 0, 0, -1);
    expectVec(m->faces[20].normal, 0, 1, 0);
}

TEST_F(Shapes, GridFacesAndCoordinates) {
    OwnedMesh m;
    makeShape(*m, MESH_GRID, 1, 1);
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(faceCorners(*m, 1), (std::vector<int32_t>{0, 3, 1}));
    expectVec(m->vertices[1].position, -0.5f, 0, 0.5f);
    expectVec(m->vertices[2].position, 0.5f, 0, -0.5f);
    EXPECT_EQ(m->faces[0].uv[1][0], 1.0f);  // vertex 2 has (u, v) = (1, 0)
    EXPECT_EQ(m->faces[0].uv[1][1], 0.0f);
    // The shared diagonal (0, 3).
    EXPECT_EQ(m->faces[0].sideEdges[1], m->faces[1].sideEdges[0]);
    EXPECT_EQ(m->edges[m->faces[0].sideEdges[1]].face1, 1);
}

TEST_F(Shapes, SphereRingsPolesAndSeamCoordinates) {
    OwnedMesh m;
    makeShape(*m, MESH_SPHERE, 3, 4);
    expectVec(m->vertices[0].position, 0, -0.5f, 0);
    expectVec(m->vertices[1].position, 0, 0.5f, 0);
    // The one ring is the equator: lat 0, lon j / 4 of 6.283.
    expectVec(m->vertices[2].position, 0.5f, 0, 0);
    expectVec(m->vertices[3].position, 0, 0, -0.5f, 1e-3f);
    // South face j = 1: (ring[1], 0, ring[0]) with u (1/3, 0, 1/3) and v (1/4, 1/4, 0).
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{3, 0, 2}));
    EXPECT_FLOAT_EQ(m->faces[0].uv[0][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][0], 0.0f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[2][1], 0.0f);
    // The last south face wraps to ring[0] but its coordinate runs to v = 1.
    EXPECT_EQ(faceCorners(*m, 3), (std::vector<int32_t>{2, 0, 5}));
    EXPECT_FLOAT_EQ(m->faces[3].uv[0][1], 1.0f);
    // North faces: (ring[j - 1], 1, ring[jw]).
    EXPECT_EQ(faceCorners(*m, 4), (std::vector<int32_t>{2, 1, 3}));
    for (int f = 0; f < m->faceCount; ++f) EXPECT_EQ(m->faces[f].shading, 2);
    // Closed: every edge has two faces.
    for (int e = 0; e < m->edgeCount; ++e) EXPECT_GE(m->edges[e].face1, 0);
}

TEST_F(Shapes, CylinderInterleavesCapsAndSidesBySegment) {
    OwnedMesh m;
    makeShape(*m, MESH_CYLINDER, 10, 1, 1);
    const uint8_t pattern[4] = {0, 0, 2, 2};
    for (int f = 0; f < 40; ++f) EXPECT_EQ(m->faces[f].shading, pattern[f % 4]) << f;
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(faceCorners(*m, 1), (std::vector<int32_t>{12, 1, 13}));
    EXPECT_EQ(faceCorners(*m, 2), (std::vector<int32_t>{3, 2, 13}));
    EXPECT_EQ(faceCorners(*m, 3), (std::vector<int32_t>{13, 2, 12}));
    // Cap coordinate c(0) = ((sin 0 + 1) / 2, (cos 0 + 1) / 2) = (0.5, 1).
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][0], 0.5f);
    EXPECT_FLOAT_EQ(m->faces[0].uv[1][1], 1.0f);
    expectVec(m->vertices[12].position, 0.5f, 0.5f, 0);
}

TEST_F(Shapes, ConeAlternatesSideAndCap) {
    OwnedMesh m;
    makeShape(*m, MESH_CONE, 4, 1);
    EXPECT_EQ(faceCorners(*m, 0), (std::vector<int32_t>{0, 3, 2}));
    EXPECT_EQ(faceCorners(*m, 1), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(faceCorners(*m, 6), (std::vector<int32_t>{0, 2, 5}));
    EXPECT_EQ(m->faces[0].shading, 2);
    EXPECT_EQ(m->faces[1].shading, 0);
    EXPECT_FLOAT_EQ(m->vertices[2].texU, 1.0f);
    EXPECT_FLOAT_EQ(m->vertices[2].texV, 0.5f);
}

TEST_F(Shapes, ArcLineAndRingPoints) {
    OwnedMesh arc;
    makeShape(*arc, MESH_ARC, 5, 360);
    // Points at -90, 0, 90, 180, 270, 360 and 450 degrees.
    const float expected[7][2] = {{0, -0.5f}, {0.5f, 0}, {0, 0.5f}, {-0.5f, 0}, {0, -0.5f}, {0.5f, 0}, {0, 0.5f}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(arc->vertices[i].position.x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(arc->vertices[i].position.z, expected[i][1], 1e-3f) << i;
    }
    OwnedMesh line;
    makeShape(*line, MESH_LINE, 3);
    const float z[5] = {-1, -0.5f, 0, 0.5f, 1};
    for (int i = 0; i < 5; ++i) expectVec(line->vertices[i].position, 0, 0, z[i]);

    // The sweep is a 16-bit count of degrees: 65535 over two points puts point 1 at
    // 65535 * 0.017452778 radians, 15 degrees past 182 turns less the constant's shortfall.
    OwnedMesh wide;
    makeShape(*wide, MESH_ARC, 2, 65535);
    const double far = static_cast<double>(65535.0f * 0.017452778f);
    EXPECT_NEAR(wide->vertices[2].position.x, 0.5 * std::cos(far), 1e-3);
    EXPECT_NEAR(wide->vertices[2].position.z, 0.5 * std::sin(far), 1e-3);
    EXPECT_NEAR(wide->vertices[1].position.x, 0.5f, 1e-6f);  // point 0 at 0 degrees
    // A line of 255 points still runs from -0.5 to 0.5, one step of 1/254 past each end.
    OwnedMesh longLine;
    makeShape(*longLine, MESH_LINE, 255);
    EXPECT_NEAR(longLine->vertices[1].position.z, -0.5f, 1e-6f);
    EXPECT_NEAR(longLine->vertices[255].position.z, 0.5f, 1e-6f);
    EXPECT_NEAR(longLine->vertices[256].position.z, 0.5f + 1.0f / 254, 1e-6f);
    // A grid of 255 steps ends on the far corner.
    OwnedMesh fine;
    makeShape(*fine, MESH_GRID, 255, 1);
    expectVec(fine->vertices[511].position, 0.5f, 0, 0.5f);
    expectVec(fine->vertices[2].position, -0.5f + 1.0f / 255, 0, -0.5f);

    // Inner radius 255 / 510 = 0.5: the inner points reach the outer ones.
    OwnedMesh rim;
    makeShape(*rim, MESH_RING, 4, 255);
    expectVec(rim->vertices[1].position, 0.5f, 0, 0, 1e-6f);
    expectVec(rim->vertices[3].position, 0, 0, -0.5f, 1e-3f);
    // Inner 128: radius 128 / 510 = 0.25098.
    OwnedMesh half;
    makeShape(*half, MESH_RING, 4, 128);
    expectVec(half->vertices[1].position, 128.0f / 510, 0, 0, 1e-6f);

    OwnedMesh disc;
    makeShape(*disc, MESH_RING, 3, 0);
    for (int i = 0; i < 3; ++i) expectVec(disc->vertices[2 * i + 1].position, 0, 0, 0);
    EXPECT_EQ(faceCorners(*disc, 4), (std::vector<int32_t>{4, 0, 1}));  // i = 2 wraps to the first pair
    EXPECT_EQ(disc->faces[4].shading, 1);
    EXPECT_FLOAT_EQ(disc->faces[4].uv[1][0], 1.0f);
}

TEST_F(Shapes, LoftSweepsTheSectionAlongAClosedArc) {
    OwnedMesh path, section, loft;
    makeShape(*path, MESH_ARC, 5, 360);
    makeShape(*section, MESH_LINE, 3);
    loft->loftPath = &*path;
    loft->loftSection = &*section;
    loft->cullEnabled = true;
    makeShape(*loft, MESH_LOFT);
    EXPECT_FALSE(loft->cullEnabled);
    // P = 7 - 2 - 1 = 4 cross-sections of Q = 3 points; 2 x 4 quads as the path wraps.
    ASSERT_EQ(loft->vertexCount, 12);
    ASSERT_EQ(loft->faceCount, 16);
    // Path point 1 at (0.5, 0, 0) with neighbours (0, 0, -0.5) and (0, 0, 0.5): T = normalize(
    // (0.7071, 0, 0.7071) + (0, 0, 1)), N = (0, 1, 0) x T = (0.9239, 0, -0.3827), W = N x T =
    // (0, -1, 0); the section's z of -0.5, 0, 0.5 goes along W.
    expectVec(loft->vertices[0].position, 0.5f, 0.5f, 0, 1e-3f);
    expectVec(loft->vertices[1].position, 0.5f, 0, 0, 1e-3f);
    expectVec(loft->vertices[2].position, 0.5f, -0.5f, 0, 1e-3f);
    // The last quad along the path joins cross-section 3 back to cross-section 0.
    EXPECT_EQ(faceCorners(*loft, 6), (std::vector<int32_t>{9, 10, 1}));
    EXPECT_EQ(faceCorners(*loft, 7), (std::vector<int32_t>{9, 1, 0}));
    EXPECT_FLOAT_EQ(loft->faces[6].uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(loft->faces[6].uv[1][0], 0.5f);

    OwnedMesh missing;
    missing->loftPath = &*path;
    makeShape(*missing, MESH_LOFT);
    EXPECT_EQ(missing->vertexCount, 0);
}

TEST_F(Shapes, LoftTangentAlongYCollapsesTheSection) {
    OwnedMesh path, section, loft;
    makeShape(*path, MESH_LINE, 3);
    // Turn the line's z onto y: the path runs straight up.
    Mat4 m{};
    m[0] = 1;
    m[6] = 1;
    m[9] = -1;
    m[15] = 1;
    path->transform = m;
    makeShape(*section, MESH_LINE, 2);
    loft->loftPath = &*path;
    loft->loftSection = &*section;
    makeShape(*loft, MESH_LOFT);
    ASSERT_EQ(loft->vertexCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(loft->vertices[i].position.x, 0, 1e-6f);
        EXPECT_NEAR(loft->vertices[i].position.z, 0, 1e-6f);
    }
}

TEST_F(Shapes, ShadingOverrideAppliesInKestrelOnly) {
    OwnedMesh m;
    m->shadingOverride = 2;
    makeShape(*m, MESH_CUBE);
    for (int f = 0; f < m->faceCount; ++f) EXPECT_EQ(m->faces[f].shading, 2);

    ScopedVariant marlin(Variant::Marlin);
    OwnedMesh n;
    n->shadingOverride = 2;
    makeShape(*n, MESH_CUBE);
    EXPECT_EQ(n->faces[0].shading, 0);
    EXPECT_EQ(n->vertices[0].edgeListCount, 0);  // marlin keeps no vertex edge lists
    EXPECT_EQ(n->edgeCount, 36);
    OwnedMesh arc;
    makeShape(*arc, MESH_ARC, 5, 90);
    EXPECT_EQ(arc->vertexCount, 0);
}

}  // namespace
