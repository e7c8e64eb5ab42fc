// Shared helpers of the mesh generator tests: meshes built without GL, released after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/model_format.h"
#include "meshgen/mesh.h"
#include "meshgen/modifiers.h"
#include "meshgen/shapes.h"

// A mesh that frees its arrays when it goes out of scope.
struct OwnedMesh {
    Mesh mesh{};
    OwnedMesh() = default;
    OwnedMesh(const OwnedMesh&) = delete;
    OwnedMesh& operator=(const OwnedMesh&) = delete;
    ~OwnedMesh() { releaseMeshArrays(mesh); }
    Mesh* operator->() { return &mesh; }
    Mesh& operator*() { return mesh; }
};

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { buildButterflyWeights(); }
};

// A shape mesh with the loader's defaults (white, repeat 1) built by generateShape.
inline void makeShape(Mesh& m, int kind, int p1 = 0, int p2 = 0, int p3 = 0) {
    m.kind = static_cast<uint8_t>(kind);
    m.param1 = p1;
    m.param2 = p2;
    m.param3 = p3;
    m.repeatU = m.repeatV = 1;
    for (uint8_t& c : m.colour) c = 255;
    mat4Identity(m.transform);
    generateShape(m);
}

inline std::vector<int32_t> faceCorners(const Mesh& m, int32_t f) {
    return {m.faces[f].vertexIds[0], m.faces[f].vertexIds[1], m.faces[f].vertexIds[2]};
}
