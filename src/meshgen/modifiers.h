// Mesh modifiers: texture deforms, 1-to-4 subdivision (linear or interpolating butterfly) and
// relaxing. Each changes its target in place and leaves it with valid normals, mapped coordinates
// and display lists.
//
// Safe behaviour where the data model is silent: a deform whose target, texture or kept pixel copy
// is missing changes nothing; a vertex used by no face samples colour 0 and stays where it is; a
// vertex of valence above 256 (past the weight table) contributes only its centre term.
#pragma once

#include <cstdint>

#include "math/math.h"

struct Mesh;
struct Model;
struct TextureHandle;
struct PolygonSelection;

constexpr int kButterflyRows = 257;  // valences 0 … 256
constexpr int kButterflyColumns = 256;

// The butterfly weight table: row K holds the weights of the K neighbours of a vertex of valence
// K, ring entry 0 being the other end of the edge being split. Built once at start-up.
struct ButterflyWeights {
    float weights[kButterflyRows][kButterflyColumns];
    bool built;
};

extern ButterflyWeights butterflyWeights;

void buildButterflyWeights();

// Runs a texture-deform record on its target in `model`. selections/selectionCount: the
// project's polygon selections (the record's index must be below the count; out of range changes
// nothing).
void applyTextureDeform(const Mesh& record, Model& model, const PolygonSelection* selections, int32_t selectionCount);
// Sets every vertex's sampledColour to the mean texel under its face corners, mapped with the given
// settings (the mesh's own mapping is restored afterwards).
void sampleVertexColours(Mesh& mesh, const TextureHandle& texture, uint8_t repeatU, uint8_t repeatV, bool flipU,
                         bool flipV, bool swapUV, float offsetU, float offsetV);
// The texel at (u, v), wrapped; bytes R, G, B, A from the lowest.
uint32_t sampleTexel(const TextureHandle& texture, float u, float v);
// Writes every vertex's deformPosition from its sampled colour. everyVertex moves all vertices
// regardless of their selection flags (marlin's "all vertices" mode).
void deformVertices(int32_t deformType, int32_t deformChannel, const Mat4& matrix, Mesh& mesh,
                    bool everyVertex = false);

// One 1-to-4 subdivision: the vertex count grows by the edge count, the face count fourfold.
void subdivide(Mesh& mesh, bool linear);
// One smoothing step: every vertex moves to (2 P + sum of its neighbours) / (valence + 2).
void relax(Mesh& mesh);

// Steps of subdivide.
void sortVertexRings(Mesh& mesh);
void createEdgeVertices(Mesh& mesh, int32_t* newVertexOfEdge, bool linear);
Vec3 butterflyPoint(const Mesh& mesh, int32_t edge);
void butterflyStencil(const Mesh& mesh, int32_t vertex, int32_t startSlot, Vec3& accumulator);
void rebuildFaces(Mesh& mesh, const int32_t* newVertexOfEdge, bool linear);
