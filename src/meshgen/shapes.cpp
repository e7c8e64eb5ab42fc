/*
 * Builds a mesh's vertices and faces from its kind and parameters. generateShape empties the mesh,
 * except a kestrel explicit mesh kept as loaded, and calls the builder for its kind. It then
 * computes normals and the texture mapping, applies any shading override and builds display lists.
 * The solid builders make unit-sized shapes centred on the origin. Arc and line make only
 * vertices, with one extra beyond each end, which buildLoft reads as path and section.
 */
#include "meshgen/shapes.h"

#include <cmath>

#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/mesh.h"

namespace {

constexpr float kDegreesToRadians = 0.017452778f;  // deliberate, not pi / 180
constexpr float kFullTurn = 6.283f;                // deliberate, not 2 pi

double cosOf(float a) { return std::cos(static_cast<double>(a)); }
double sinOf(float a) { return std::sin(static_cast<double>(a)); }

float ratio(int32_t a, int32_t b) { return static_cast<float>(a) / static_cast<float>(b); }

// Eight corners and six side centres; each side is four triangles fanned around its centre, 24
// faces in all. Face coordinates are given per triangle rather than taken from the shared
// vertices.
void buildCube(Mesh& m) {
    struct CubeVertex {
        float x, y, z, u, v;
    };
    static constexpr CubeVertex kVertices[14] = {
        {-0.5f, -0.5f, -0.5f, 0, 0},  {0.5f, -0.5f, -0.5f, 1, 0},      {0.5f, 0.5f, -0.5f, 1, 1},
        {-0.5f, 0.5f, -0.5f, 0, 1},   {0, 0, -0.5f, 0.5f, 0.5f},       {0.5f, -0.5f, 0.5f, 0, 0},
        {0.5f, 0.5f, 0.5f, 0, 1},     {0.5f, 0, 0, 0.5f, 0.5f},        {-0.5f, 0.5f, 0.5f, 1, 0},
        {-0.5f, -0.5f, 0.5f, 1, 1},   {0, 0, 0.5f, 0.5f, 0.5f},        {-0.5f, 0, 0, 0.5f, 0.5f},
        {0, -0.5f, 0, 0.5f, 0.5f},    {0, 0.5f, 0, 0.5f, 0.5f},
    };
    // Each side: four corners and its centre.
    static constexpr int32_t kSides[6][5] = {
        {0, 1, 2, 3, 4}, {1, 5, 6, 2, 7}, {5, 9, 8, 6, 10}, {9, 0, 3, 8, 11}, {9, 5, 1, 0, 12}, {3, 2, 6, 8, 13},
    };
    for (const CubeVertex& v : kVertices) addVertex(m, v.x, v.y, v.z, v.u, v.v);
    for (const auto& s : kSides) {
        addFaceUV(m, s[0], s[1], s[4], 0, 0, 1, 0, 0.5f, 0.5f);
        addFaceUV(m, s[1], s[2], s[4], 1, 0, 1, 1, 0.5f, 0.5f);
        addFaceUV(m, s[2], s[3], s[4], 1, 1, 0, 1, 0.5f, 0.5f);
        addFaceUV(m, s[3], s[0], s[4], 0, 1, 0, 0, 0.5f, 0.5f);
    }
}

// param1 counts latitude rows including both poles, and param2 the segments around. Vertices are
// the two poles, then R - 2 rings of S. Example R = 4, S = 8: rings at -30 and 30 degrees, 18
// vertices and 32 faces. R = 3 gives one ring and only the pole fans.
void buildSphere(Mesh& m) {
    const int32_t R = m.param1, S = m.param2;
    if (R < 3 || S < 1) return;
    addVertex(m, 0, -0.5f, 0, 0.5f, 0);
    addVertex(m, 0, 0.5f, 0, 0.5f, 0);
    for (int32_t r = 1; r <= R - 2; ++r) {
        float lat = (ratio(r, R - 1) * 180.0f - 90.0f) * kDegreesToRadians;
        for (int32_t j = 0; j < S; ++j) {
            float lon = ratio(j, S) * kFullTurn;
            addVertex(m, static_cast<float>(0.5 * cosOf(lat) * cosOf(lon)), static_cast<float>(0.5 * sinOf(lat)),
                      static_cast<float>(-0.5 * cosOf(lat) * sinOf(lon)), ratio(r, R), ratio(j, S));
        }
    }
    auto ring = [&](int32_t r, int32_t j) { return 2 + (r - 1) * S + j; };
    for (int32_t i = 0; i <= R - 2; ++i) {
        // The last column wraps to ring vertex 0 through jw but keeps v = 1, so the seam's
        // coordinates do not jump back to 0.
        for (int32_t j = 1; j <= S; ++j) {
            int32_t jw = j % S;
            float v0 = ratio(j - 1, S), v1 = ratio(j, S);
            float ui = ratio(i, R), un = ratio(i + 1, R);
            if (i == 0) {
                addFaceShadedUV(m, ring(1, jw), 0, ring(1, j - 1), 2, un, v1, 0, v1, un, v0);
            } else if (i < R - 2) {
                addFaceShadedUV(m, ring(i, j - 1), ring(i + 1, j - 1), ring(i + 1, jw), 2, ui, v0, un, v0, un, v1);
                addFaceShadedUV(m, ring(i, j - 1), ring(i + 1, jw), ring(i, jw), 2, ui, v0, un, v1, ui, v1);
            } else {
                addFaceShadedUV(m, ring(i, j - 1), 1, ring(i, jw), 2, ui, v0, 1, v1, ui, v1);
            }
        }
    }
}

// Two cap centres come first, then H + 1 rings of S vertices. Sides give 2 S H faces, plus 2 S cap
// faces when param3 is non-zero. Example S = 8, H = 1 with caps: 18 vertices and 32 faces.
void buildCylinder(Mesh& m) {
    const int32_t S = m.param1, H = m.param2;
    const bool caps = m.param3 != 0;
    if (S < 1 || H < 1) return;
    addVertex(m, 0, -0.5f, 0, 0.5f, 0.5f);
    addVertex(m, 0, 0.5f, 0, 0.5f, 0.5f);
    for (int32_t k = 0; k <= H; ++k) {
        for (int32_t j = 0; j < S; ++j) {
            float a = ratio(j, S) * 360.0f * kDegreesToRadians;
            addVertex(m, static_cast<float>(0.5 * cosOf(a)), ratio(k, H) - 0.5f, static_cast<float>(-0.5 * sinOf(a)),
                      ratio(j, S), ratio(k, H));
        }
    }
    auto ring = [&](int32_t k, int32_t j) { return 2 + k * S + j; };
    auto capU = [](float t) { return static_cast<float>((sinOf(t) + 1.0) / 2.0); };
    auto capV = [](float t) { return static_cast<float>((cosOf(t) + 1.0) / 2.0); };
    for (int32_t j = 0; j < S; ++j) {
        int32_t jn = (j + 1) % S;
        float t = ratio(j, S) * kFullTurn, tn = ratio(j + 1, S) * kFullTurn;
        if (caps) {
            addFaceUV(m, 0, ring(0, j), ring(0, jn), 0.5f, 0.5f, capU(t), capV(t), capU(tn), capV(tn));
            addFaceUV(m, ring(H, j), 1, ring(H, jn), capU(t), capV(t), 0.5f, 0.5f, capU(tn), capV(tn));
        }
        float u0 = ratio(j, S), u1 = ratio(j + 1, S);
        for (int32_t k = 0; k < H; ++k) {
            float v0 = ratio(k, H), v1 = ratio(k + 1, H);
            addFaceShadedUV(m, ring(k, jn), ring(k, j), ring(k + 1, jn), 2, u1, v0, u0, v0, u1, v1);
            addFaceShadedUV(m, ring(k + 1, jn), ring(k, j), ring(k + 1, j), 2, u1, v1, u0, v0, u0, v1);
        }
    }
}

// Vertex 0 is the apex at y 0.5, vertex 1 the base centre, and the S base ring starts at index 2;
// param2 adds the base fan.
void buildCone(Mesh& m) {
    const int32_t S = m.param1;
    const bool cap = m.param2 != 0;
    if (S < 1) return;
    addVertex(m, 0, 0.5f, 0, 0.5f, 0.5f);
    addVertex(m, 0, -0.5f, 0, 0.5f, 0.5f);
    for (int32_t j = 0; j < S; ++j) {
        float a = ratio(j, S) * 360.0f * kDegreesToRadians;
        addVertex(m, static_cast<float>(0.5 * cosOf(a)), -0.5f, static_cast<float>(-0.5 * sinOf(a)),
                  static_cast<float>(0.5 + 0.5 * cosOf(a)), static_cast<float>(0.5 + 0.5 * sinOf(a)));
    }
    for (int32_t j = 0; j < S; ++j) {
        int32_t jn = (j + 1) % S;
        addFaceShaded(m, 0, jn + 2, j + 2, 2);
        if (cap) addFace(m, 1, j + 2, jn + 2);
    }
}

// A unit square in the y = 0 plane, with (A + 1) by (B + 1) vertices in rows of B + 1 and two
// faces per cell. A = 2, B = 1 gives 6 vertices and 4 faces.
void buildGrid(Mesh& m) {
    const int32_t A = m.param1, B = m.param2;
    if (A < 1 || B < 1) return;
    for (int32_t i = 0; i <= A; ++i)
        for (int32_t k = 0; k <= B; ++k)
            addVertex(m, ratio(i, A) - 0.5f, 0, ratio(k, B) - 0.5f, ratio(i, A), ratio(k, B));
    for (int32_t i = 0; i < A; ++i) {
        for (int32_t k = 0; k < B; ++k) {
            int32_t p = i * (B + 1) + k, q = (i + 1) * (B + 1) + k;
            addFace(m, p, q, q + 1);
            addFace(m, p, q + 1, p + 1);
        }
    }
}

// S + 2 vertices at i = -1 … S. Points 0 … S - 1 span 0 to param2 degrees, and the two extras lie
// one step beyond. Example S = 3, param2 = 90: angles -45, 0, 45, 90 and 135.
void buildArc(Mesh& m) {
    const int32_t S = m.param1;
    if (S < 2) return;
    for (int32_t i = -1; i <= S; ++i) {
        float a = ratio(i, S - 1) * static_cast<float>(m.param2) * kDegreesToRadians;
        addVertex(m, static_cast<float>(0.5 * cosOf(a)), 0, static_cast<float>(0.5 * sinOf(a)), 0, 0);
    }
}

void buildLine(Mesh& m) {
    const int32_t S = m.param1;
    if (S < 2) return;
    for (int32_t i = -1; i <= S; ++i) addVertex(m, 0, 0, ratio(i, S - 1) - 0.5f, 0, 0);
}

// Sweeps the section's points along the path's points, after both are put through their own
// meshes' transforms. Each path point p1 gets a frame from the sum of unit directions from its
// predecessor to itself and to its successor, with N = up × T and W = N × T. Section x and z map
// onto N and W, and y is dropped.
void buildLoft(Mesh& m) {
    m.cullEnabled = false;  // a loft is seen from both sides
    const Mesh* A = m.loftPath;
    const Mesh* B = m.loftSection;
    if (!A || !B) return;
    const int32_t nA = A->vertexCount, nB = B->vertexCount;
    if (nA <= 1 || nB <= 1) return;
    // Closed by the parameter value alone, whatever the referenced mesh's kind.
    const bool closedA = A->param2 == 360, closedB = B->param2 == 360;
    // Only inner points are used, since the first and last vertices are the extras. A closed curve
    // also drops its last inner point, which on a 360 degree arc repeats the first.
    const int32_t P = nA - 2 - (closedA ? 1 : 0);
    const int32_t Q = nB - 2 - (closedB ? 1 : 0);
    if (P < 1 || Q < 1) return;
    // A single cross-section or section point would divide its coordinate by zero; it gets 0.
    auto step = [](int32_t n, int32_t count) { return count > 1 ? ratio(n, count - 1) : 0.0f; };
    for (int32_t i = 1; i <= P; ++i) {
        Vec3 p0 = mat4TransformPoint(A->transform, A->vertices[i - 1].position);
        Vec3 p1 = mat4TransformPoint(A->transform, A->vertices[i].position);
        Vec3 p2 = mat4TransformPoint(A->transform, A->vertices[i + 1].position);
        Vec3 T = normalizeOrZero(vec3Add(normalizeOrZero(vec3Sub(p1, p0)), normalizeOrZero(vec3Sub(p2, p0))));
        Vec3 N = vec3Cross(Vec3{0, 1, 0}, T);
        Vec3 W = vec3Cross(N, T);
        for (int32_t j = 1; j <= Q; ++j) {
            Vec3 q = mat4TransformPoint(B->transform, B->vertices[j].position);
            Vec3 p = vec3Add(p1, vec3Add(vec3Scale(N, q.x), vec3Scale(W, q.z)));
            addVertex(m, p.x, p.y, p.z, step(i - 1, P), step(j - 1, Q));
        }
    }
    // Vertices are stored Q per path point, and a closed direction gets one more segment whose
    // index wraps by modulo. Example: an open path of 5 points and a closed section of 8 give 40
    // vertices, 8 by 4 cells and 64 faces.
    const int32_t P2 = closedA ? P + 1 : P;
    const int32_t Q2 = closedB ? Q + 1 : Q;
    const int32_t stride = Q;
    for (int32_t i = 0; i <= Q2 - 2; ++i) {
        for (int32_t j = 0; j <= P2 - 2; ++j) {
            int32_t i0 = i, i1 = i + 1, j0 = j, j1 = j + 1;
            if (closedB) i0 %= Q, i1 %= Q;
            if (closedA) j0 %= P, j1 %= P;
            float s = ratio(i, Q2 - 1), s1 = ratio(i + 1, Q2 - 1);
            float t = ratio(j, P2 - 1), t1 = ratio(j + 1, P2 - 1);
            addFaceShadedUV(m, i0 + stride * j0, i1 + stride * j0, i1 + stride * j1, 2, s, t, s1, t, s1, t1);
            addFaceShadedUV(m, i0 + stride * j0, i1 + stride * j1, i0 + stride * j1, 2, s, t, s1, t1, s, t1);
        }
    }
}

// S steps of two vertices each, outer at radius 0.5 then inner at r, giving 2 S faces. param2 =
// 255 gives r = 0.5, the outer radius.
void buildRing(Mesh& m) {
    const int32_t S = m.param1;
    if (S < 1) return;
    const float r = static_cast<float>(m.param2) * 0.0019607844f;  // the byte / 510
    for (int32_t i = 0; i < S; ++i) {
        float a = ratio(i, S) * 360.0f * kDegreesToRadians;
        double c = cosOf(a), s = sinOf(a);
        addVertex(m, static_cast<float>(0.5 * c), 0, static_cast<float>(-0.5 * s), ratio(i, S), 0);
        addVertex(m, static_cast<float>(r * c), 0, static_cast<float>(-r * s), ratio(i, S), 1);
    }
    for (int32_t i = 0; i < S; ++i) {
        int32_t o = 2 * (i % S), on = 2 * ((i + 1) % S);
        float u0 = ratio(i, S), u1 = ratio(i + 1, S);
        addFaceShadedUV(m, o, on, on + 1, 1, u0, 0, u1, 0, u1, 1);
        addFaceShadedUV(m, o, on + 1, o + 1, 1, u0, 0, u1, 1, u0, 1);
    }
}

}  // namespace

void generateShape(Mesh& mesh) {
    const bool marlin = isMarlin();
    // Only kestrel keeps an explicit mesh's loaded geometry, and it skips normals and mapping for
    // it. In marlin every kind starts empty, and arc, line and loft stay empty.
    const bool explicitMesh = !marlin && mesh.kind == MESH_EXPLICIT;
    if (!explicitMesh) {
        mesh.vertexCount = 0;
        mesh.faceCount = 0;
    }
    switch (mesh.kind) {
    case MESH_CUBE: buildCube(mesh); break;
    case MESH_SPHERE: buildSphere(mesh); break;
    case MESH_CYLINDER: buildCylinder(mesh); break;
    case MESH_CONE: buildCone(mesh); break;
    case MESH_GRID: buildGrid(mesh); break;
    case MESH_RING: buildRing(mesh); break;
    case MESH_ARC:
        if (!marlin) buildArc(mesh);
        break;
    case MESH_LINE:
        if (!marlin) buildLine(mesh);
        break;
    case MESH_LOFT:
        if (!marlin) buildLoft(mesh);
        break;
    default: break;
    }
    if (!explicitMesh) {
        computeNormals(mesh);
        applyTextureMapping(mesh);
    }
    // The override is applied after normals and mapping, and also to an explicit mesh's faces.
    if (!marlin && mesh.shadingOverride != 0)
        for (int32_t f = 0; f < mesh.faceCount; ++f) mesh.faces[f].shading = static_cast<uint8_t>(mesh.shadingOverride);
    buildDisplayLists(mesh);
}
